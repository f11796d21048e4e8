// A history file read back: the cycles, outages, down periods and gaps that it records.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "line_watch/line_sample.h"

namespace line_watch {

struct ReportPoint {
    TimeMs time = 0;
    bool up = false;
    bool unreadable = false;  // the record's state could not be read: neither up nor down
    double upstream = -1, downstream = -1, attenuation = -1;  // -1: absent
    std::uint64_t hecDelta = 0, crcDelta = 0;
};

struct ReportSpan {
    TimeMs start = 0;
    TimeMs end = 0;
    int result = 0;        // outages: the result code that ended the session
    TimeMs measured = -1;  // outages: the length the watch measured on its steady clock, -1 unknown
};

struct HistoryData {
    std::vector<ReportPoint> cycles;
    std::vector<ReportSpan> outages;  // the modem gave no status
    std::vector<ReportSpan> downs;    // the line was down
    std::vector<ReportSpan> gaps;     // nobody watched (between a stop and the next start)
    std::uint64_t resyncs = 0;
    std::uint64_t badLines = 0;  // lines that are no record (a crash's half line, say)
    TimeMs first = 0, last = 0;  // the earliest and the latest time in the file
    bool any = false;
};

// Reads a history file's records; lines that are not records (a value no writer gives among
// them) are counted and skipped.
HistoryData ReadHistory(std::istream& in);
// The same from a file; false with a message for what is not a regular file, or a read error.
bool ReadHistoryFile(const std::string& path, HistoryData* data, std::string* error);

}  // namespace line_watch
