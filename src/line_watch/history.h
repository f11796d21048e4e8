// The watch's records as JSON: the history file (JSON Lines, append only) and --json output.
#pragma once

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/append_file.h"

#include "line_watch/cycle_tracker.h"
#include "line_watch/line_sample.h"
#include "tallyr.h"

namespace line_watch {

// Texts from the modem go into the records through modem_text::Utf8 (modem_text.h).

// The watch's records: one object per line, "type" first ("start", "cycle", "event" or "stop"),
// then "schema" (history_keys::kSchemaVersion). The history file and --json write the same
// records (--json leaves out start and stop); numbers are JSON numbers, absent values null.
nlohmann::ordered_json CycleRecord(const LineSample& sample, const CycleFigures& figures);
nlohmann::ordered_json EventRecord(const WatchEvent& event);
nlohmann::ordered_json StartRecord(TimeMs time, const std::string& modem);
nlohmann::ordered_json StopRecord(TimeMs time, const std::string& reason);

// One JSON text on one line.
std::string OneLine(const nlohmann::ordered_json& value);

// A history file: opened for appending, never truncated; every record is written with one call
// at the file's end, so a crash loses at most the line being written, and several watches may
// append to one file. A regular file whose last line was cut off by such a crash gets a line end
// first, so the next record starts on a line of its own; anything else (a pipe, a device) is
// written to as it is, never read. A regular file renamed away or deleted while the watch runs
// (a log rotation) is followed by a new file at the same path.
class HistoryFile {
  public:
    HistoryFile() = default;
    ~HistoryFile();
    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;

    bool Open(const std::string& path, std::string* error);
    bool isOpen() const { return file_.isOpen(); }
    bool Append(const nlohmann::ordered_json& record);  // false when the write failed
    void Close();

  private:
    platform::AppendFile file_;
    std::string path_;
    bool regular_ = false;  // a regular file: mended when cut off, followed when rotated
};

}  // namespace line_watch
