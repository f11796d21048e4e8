// The watch's records as JSON: the history file (JSON Lines, append only) and --json output.
#include "line_watch/history.h"

#include "line_watch/history_keys.h"
#include "line_watch/modem_text.h"
#include "line_watch/status_view.h"

namespace line_watch {

namespace {

// Gives JSON null for a missing value, so that it can't be mistaken for a measured 0. A value of
// 2000.0 is written as 2000, while 37.5 keeps its fraction.
nlohmann::ordered_json NumberOrNull(bool has, double value) {
    if (!has) return nlohmann::ordered_json();
    // Whole numbers (the rates, mostly) are written without a fraction.
    if (value == static_cast<double>(static_cast<long long>(value)) && value > -1e15 &&
        value < 1e15) {
        return nlohmann::ordered_json(static_cast<long long>(value));
    }
    return nlohmann::ordered_json(value);
}

nlohmann::ordered_json CountOrNull(bool has, std::uint64_t value) {
    return has ? nlohmann::ordered_json(value) : nlohmann::ordered_json();
}

// Starts a record with its type and schema. ordered_json writes keys in the order they were
// inserted, so these two must be set before anything else.
nlohmann::ordered_json Begin(const char* type) {
    nlohmann::ordered_json record;
    record[history_keys::kType] = type;
    record[history_keys::kSchema] = history_keys::kSchemaVersion;
    return record;
}

}  // namespace

// Each cycle record carries the same keys in the same order, whatever the modem left out: missing
// numbers become null instead of dropping their key.
nlohmann::ordered_json CycleRecord(const LineSample& s, const CycleFigures& f) {
    nlohmann::ordered_json record = Begin(history_keys::kCycleRecord);
    record[history_keys::kTime] = IsoTime(s.time);
    record["cycle"] = s.cycle;
    record["session_cycle"] = s.sessionCycle;
    // The up state is tested first, so "unreadable" is written only for a sample that is not
    // marked as up.
    record[history_keys::kAdsl] = s.adslUp       ? history_keys::kAdslUp
                                  : s.unreadable ? history_keys::kAdslUnreadable
                                                 : history_keys::kAdslDown;
    record["mode"] = modem_text::Utf8(s.adslMode);
    record[history_keys::kUpstream] = NumberOrNull(s.hasUpstream, s.upstream);
    record[history_keys::kDownstream] = NumberOrNull(s.hasDownstream, s.downstream);
    record[history_keys::kAttenuation] = NumberOrNull(s.hasAttenuation, s.attenuation);
    record["hec"] = CountOrNull(s.hasHec, s.hec);
    record["crc"] = CountOrNull(s.hasCrc, s.crc);
    record[history_keys::kHecDelta] = f.hecDelta;
    record[history_keys::kCrcDelta] = f.crcDelta;
    record["hec_per_min"] = f.hecPerMin;
    record["crc_per_min"] = f.crcPerMin;
    record["pppoa"] = modem_text::Utf8(s.pppoaState);
    record["pppoe"] = modem_text::Utf8(s.pppoeState);
    // The keys count from 1 while the arrays count from 0: pppoaRestart[0] becomes
    // "pppoa_restart1".
    for (int i = 0; i < 2; ++i) {
        record["pppoa_restart" + std::to_string(i + 1)] = modem_text::Utf8(s.pppoaRestart[i]);
    }
    for (int i = 0; i < 3; ++i) {
        record["pppoa_interface" + std::to_string(i + 1)] = modem_text::Utf8(s.pppoaInterface[i]);
    }
    for (int i = 0; i < 2; ++i) {
        record["pppoe_restart" + std::to_string(i + 1)] = modem_text::Utf8(s.pppoeRestart[i]);
    }
    for (int i = 0; i < 3; ++i) {
        record["pppoe_interface" + std::to_string(i + 1)] = modem_text::Utf8(s.pppoeInterface[i]);
    }
    return record;
}

// Unlike a cycle record, an event record has only the keys that suit its kind; a reader must
// expect the others to be absent, not null.
nlohmann::ordered_json EventRecord(const WatchEvent& e) {
    nlohmann::ordered_json record = Begin(history_keys::kEventRecord);
    record[history_keys::kTime] = IsoTime(e.time);
    record[history_keys::kEvent] = e.kind;
    record["text"] = modem_text::Utf8(e.text);
    if (e.kind == kOutageBegin || e.kind == kOutageEnd) {
        record[history_keys::kStart] = IsoTime(e.start);
        record[history_keys::kResult] = e.result;
    }
    if (e.kind == kOutageEnd) {
        record["end"] = IsoTime(e.end);
        // Written in seconds, so 27000 ms becomes 27.0. It is taken from durationMs, not from end
        // less start, which can differ if the wall clock was set during the outage.
        record[history_keys::kDuration] = static_cast<double>(e.durationMs) / 1000.0;
    }
    if (e.kind == kAlarmRaised || e.kind == kAlarmCleared) {
        record["alarm"] = e.alarm;
        record["value"] = e.value;
    }
    // These kinds fill in value as well: the new rate, the increase of the counter or the number
    // of drops. For other kinds it would be a meaningless 0, so it is left out.
    if (e.kind == kRateChange || e.kind == kCrcIncrease || e.kind == kHecIncrease ||
        e.kind == kFlapBegin) {
        record["value"] = e.value;
    }
    return record;
}

nlohmann::ordered_json StartRecord(TimeMs time, const std::string& modem) {
    nlohmann::ordered_json record = Begin(history_keys::kStartRecord);
    record[history_keys::kTime] = IsoTime(time);
    record["modem"] = modem_text::Utf8(modem);
    return record;
}

nlohmann::ordered_json StopRecord(TimeMs time, const std::string& reason) {
    nlohmann::ordered_json record = Begin(history_keys::kStopRecord);
    record[history_keys::kTime] = IsoTime(time);
    record["reason"] = reason;
    return record;
}

// An indent of -1 puts everything on one line, and line breaks inside strings are escaped. The
// replace handler puts a replacement character where a string is not valid UTF-8; the default
// handler would throw instead.
std::string OneLine(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

HistoryFile::~HistoryFile() {
    Close();
}

// Looks at the path before opening it for appending, since that may create the file. An open
// history is closed first, even if the new path then fails.
bool HistoryFile::Open(const std::string& path, std::string* error) {
    Close();
    // Only a regular file is read back: opening a pipe for reading would wait for a writer
    // that never comes, since this watch is that writer.
    const platform::PathKind kind = platform::KindOfPath(path);
    bool needsLineEnd = false;
    if (kind == platform::PathKind::Regular) {
        if (std::FILE* existing = std::fopen(path.c_str(), "rb")) {
            // Seeking to one byte before the end fails on an empty file, which therefore gets no
            // line end. If the file can't be read at all, this check is skipped and appending is
            // still tried.
            if (std::fseek(existing, -1, SEEK_END) == 0) {
                needsLineEnd = std::fgetc(existing) != '\n';
            }
            std::fclose(existing);
        }
    }
    if (!file_.Open(path)) {
        *error = "cannot append to " + path;
        return false;
    }
    path_ = path;
    // A path with nothing at it yet counts as regular too, because the file made there can be
    // rotated like any other.
    regular_ = kind != platform::PathKind::Other;
    // Has to go out before the first record, which would otherwise be joined to the cut-off line.
    if (needsLineEnd) file_.Append("\n", 1);
    return true;
}

// Returns false when no file is open, when a new file can't be opened at the path, or when the
// write fails. Pipes and devices skip the check for a moved file.
bool HistoryFile::Append(const nlohmann::ordered_json& record) {
    if (!file_.isOpen()) return false;
    // Rotated or deleted under the watch: the records go on in a new file at the path, not
    // into one that nobody sees any more.
    if (regular_ && !file_.StillAt(path_) && !file_.Open(path_)) return false;
    // The line end is joined to the text so that both go out in the single Append call below.
    const std::string line = OneLine(record) + "\n";
    return file_.Append(line.data(), line.size());
}

void HistoryFile::Close() {
    file_.Close();
}

}  // namespace line_watch
