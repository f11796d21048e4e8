// The history file read back, beside its writer (history.cpp): the same keys, from
// history_keys.h.
#include "line_watch/history_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

#include <nlohmann/json.hpp>

#include "line_watch/cycle_tracker.h"
#include "line_watch/history_keys.h"
#include "platform/paths.h"

namespace line_watch {

namespace {

// The fields of a history record that the report uses. History records are flat objects, so
// the usual ones are read by a small scanner of their own; anything it does not take (escapes
// in a text it needs, nested values, broken lines) goes through the full JSON parser.
struct Record {
    std::string type, time, adsl, event, start;
    double upstream = -1, downstream = -1, attenuation = -1, result = 0;
    std::uint64_t hecDelta = 0, crcDelta = 0;
    double duration = -1;  // outage_end: seconds as the watch measured them
    bool bad = false;      // a value no writer gives (an increase that is no count)
};

void Take(Record* r, const char* key, std::size_t keyLength, const std::string* text,
          const double* number, bool whole, std::uint64_t count) {
    const std::string name(key, keyLength);
    if (text != nullptr) {
        if (name == history_keys::kType) {
            r->type = *text;
        } else if (name == history_keys::kTime) {
            r->time = *text;
        } else if (name == history_keys::kAdsl) {
            r->adsl = *text;
        } else if (name == history_keys::kEvent) {
            r->event = *text;
        } else if (name == history_keys::kStart) {
            r->start = *text;
        }
    } else if (number != nullptr && std::isfinite(*number)) {
        if (name == history_keys::kUpstream) {
            r->upstream = *number;
        } else if (name == history_keys::kDownstream) {
            r->downstream = *number;
        } else if (name == history_keys::kAttenuation) {
            r->attenuation = *number;
        } else if (name == history_keys::kResult) {
            r->result = *number;
        } else if (name == history_keys::kDuration) {
            r->duration = *number;
        } else if (name == history_keys::kHecDelta || name == history_keys::kCrcDelta) {
            // An increase is a whole count that fits 64 bits; anything else (negative, a
            // fraction, a number beyond 2^64) is not taken for some other count.
            if (!whole) r->bad = true;
            (name == history_keys::kHecDelta ? r->hecDelta : r->crcDelta) = whole ? count : 0;
        }
    }
}

bool ScanFlat(const char* p, const char* end, Record* r) {
    auto blanks = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    };
    // A text without escapes; false for anything else.
    auto text = [&](const char** begin, std::size_t* length) {
        if (p >= end || *p != '"') return false;
        const char* start = ++p;
        while (p < end && *p != '"') {
            if (*p == '\\' || static_cast<unsigned char>(*p) < 0x20) return false;
            ++p;
        }
        if (p >= end) return false;
        *begin = start;
        *length = static_cast<std::size_t>(p - start);
        ++p;
        return true;
    };
    blanks();
    if (p >= end || *p != '{') return false;
    ++p;
    blanks();
    if (p < end && *p == '}') return false;
    for (;;) {
        blanks();
        const char* key = nullptr;
        std::size_t keyLength = 0;
        if (!text(&key, &keyLength)) return false;
        blanks();
        if (p >= end || *p != ':') return false;
        ++p;
        blanks();
        if (p >= end) return false;
        if (*p == '"') {
            const char* value = nullptr;
            std::size_t length = 0;
            if (!text(&value, &length)) return false;
            const std::string v(value, length);
            Take(r, key, keyLength, &v, nullptr, false, 0);
        } else if (*p == '-' || (*p >= '0' && *p <= '9')) {
            const char* start = p;
            bool whole = *p != '-';
            std::uint64_t count = 0;
            while (p < end && ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.' ||
                               *p == 'e' || *p == 'E')) {
                if (*p >= '0' && *p <= '9') {
                    const auto digit = static_cast<std::uint64_t>(*p - '0');
                    // A count beyond 64 bits is no count (it must not wrap round to a small one).
                    if (count > (UINT64_MAX - digit) / 10) whole = false;
                    count = count * 10 + digit;
                } else {
                    whole = false;
                }
                ++p;
            }
            if (p - start > 24) return false;
            const std::string digits(start, static_cast<std::size_t>(p - start));
            char* stop = nullptr;
            const double number = std::strtod(digits.c_str(), &stop);
            if (stop != digits.c_str() + digits.size()) return false;
            Take(r, key, keyLength, nullptr, &number, whole, count);
        } else if (end - p >= 4 && std::string(p, 4) == "null") {
            p += 4;
        } else if (end - p >= 4 && std::string(p, 4) == "true") {
            p += 4;
        } else if (end - p >= 5 && std::string(p, 5) == "false") {
            p += 5;
        } else {
            return false;
        }
        blanks();
        if (p < end && *p == ',') {
            ++p;
            continue;
        }
        if (p < end && *p == '}') {
            ++p;
            blanks();
            return p == end;
        }
        return false;
    }
}

bool ParseRecord(const char* begin, const char* end, Record* r) {
    if (ScanFlat(begin, end, r)) return true;
    *r = Record();
    const nlohmann::json record = nlohmann::json::parse(begin, end, nullptr, false);
    if (record.is_discarded() || !record.is_object()) return false;
    r->bad = false;
    for (auto it = record.begin(); it != record.end(); ++it) {
        const std::string& key = it.key();
        if (it->is_string()) {
            const std::string value = it->get<std::string>();
            Take(r, key.data(), key.size(), &value, nullptr, false, 0);
        } else if (it->is_number()) {
            const double value = it->get<double>();
            const bool whole = it->is_number_unsigned();
            Take(r, key.data(), key.size(), nullptr, &value, whole,
                 whole ? it->get<std::uint64_t>() : 0);
        }
    }
    return true;
}

}  // namespace

HistoryData ReadHistory(std::istream& in) {
    HistoryData data;
    std::string line;
    bool watching = false;    // a start was seen and no stop since
    TimeMs stoppedAt = -1;    // time of the last stop, for the gap to the next start
    TimeMs downSince = -1;    // the line is down since then
    TimeMs outageSince = -1;  // an outage runs since then
    int outageResult = 0;
    auto see = [&](TimeMs time) {
        // A clock set back while watching gives times that go back: the history covers from
        // its earliest time to its latest.
        data.first = data.any ? std::min(data.first, time) : time;
        data.last = data.any ? std::max(data.last, time) : time;
        data.any = true;
    };
    auto closeDown = [&](TimeMs time) {
        if (downSince >= 0) data.downs.push_back(ReportSpan{downSince, time, 0});
        downSince = -1;
    };
    auto closeOutage = [&](TimeMs time, TimeMs measured = -1) {
        if (outageSince >= 0) {
            data.outages.push_back(ReportSpan{outageSince, time, outageResult, measured});
        }
        outageSince = -1;
    };
    while (std::getline(in, line)) {
        if (line.empty() || (line.size() == 1 && line[0] == '\r')) continue;
        Record record;
        if (!ParseRecord(line.data(), line.data() + line.size(), &record)) {
            ++data.badLines;
            continue;
        }
        const std::string& type = record.type;
        const TimeMs time = ParseIsoTime(record.time);
        if (time < 0 || type.empty() || record.bad) {
            ++data.badLines;
            continue;
        }
        if (type == history_keys::kCycleRecord) {
            see(time);
            ReportPoint p;
            p.time = time;
            p.up = record.adsl == history_keys::kAdslUp;
            p.unreadable = record.adsl == history_keys::kAdslUnreadable;
            p.upstream = record.upstream;
            p.downstream = record.downstream;
            p.attenuation = record.attenuation;
            p.hecDelta = record.hecDelta;
            p.crcDelta = record.crcDelta;
            closeOutage(time);
            if (!p.up && !p.unreadable && downSince < 0) downSince = time;
            if (p.up) closeDown(time);
            data.cycles.push_back(p);
        } else if (type == history_keys::kEventRecord) {
            see(time);
            const std::string& event = record.event;
            if (event == kLineDown) {
                ++data.resyncs;
            } else if (event == kOutageBegin) {
                if (outageSince < 0) {
                    outageSince = time;
                    outageResult = static_cast<int>(record.result);
                }
            } else if (event == kOutageEnd) {
                const TimeMs start = ParseIsoTime(record.start);
                const bool known = !data.outages.empty() && data.outages.back().start == start;
                if (outageSince < 0 && start >= 0 && !known) outageSince = start;
                outageResult = static_cast<int>(record.result);
                closeOutage(time, record.duration >= 0 && record.duration < 1e15
                                      ? static_cast<TimeMs>(record.duration * 1000.0 + 0.5)
                                      : -1);
            }
        } else if (type == history_keys::kStartRecord) {
            // A start after records without a stop: the watch before it ended without one
            // (a crash); the gap runs from its last record.
            const TimeMs gapFrom =
                stoppedAt >= 0 ? stoppedAt : (watching && data.any ? data.last : -1);
            if (gapFrom >= 0 && time > gapFrom) {
                closeOutage(gapFrom);
                closeDown(gapFrom);
                data.gaps.push_back(ReportSpan{gapFrom, time, 0});
            }
            see(time);
            watching = true;
            stoppedAt = -1;
        } else if (type == history_keys::kStopRecord) {
            see(time);
            closeOutage(time);
            closeDown(time);
            watching = false;
            stoppedAt = time;
        } else {
            ++data.badLines;
        }
    }
    closeOutage(data.last);
    closeDown(data.last);
    return data;
}

bool ReadHistoryFile(const std::string& path, HistoryData* data, std::string* error) {
    // A folder, a device or a pipe is no history: a folder would read as an empty one, a pipe
    // could wait for ever.
    if (!platform::FileExists(path)) {
        *error = "cannot read " + path + " (no such file, or not a regular file)";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    *data = ReadHistory(in);
    if (in.bad()) {
        *error = "reading " + path + " failed";
        return false;
    }
    return true;
}

}  // namespace line_watch
