// `kitctl report`: a history file read back, summed up and drawn.
#include "watch/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

namespace kitctl {
namespace watch {

namespace {

// The fields of a history record that the report uses. History records are flat objects, so
// the usual ones are read by a small scanner of their own; anything it does not take (escapes
// in a text it needs, nested values, broken lines) goes through the full JSON parser.
struct Record {
    // A text that is absent from the line stays empty. ReadHistory refuses a record without a
    // type, and takes an empty adsl as a line that is not up.
    std::string type, time, adsl, event, start;
    // -1 stands for "no value" in the first three. Summarize and PlotSvg test for >= 0 before they
    // use one, so a missing rate does not pull a mean down.
    double upstream = -1, downstream = -1, attenuation = -1, result = 0;
    std::uint64_t hecDelta = 0, crcDelta = 0;
};

// The one place where both parsers store a field. A caller passes either a text or a number; an
// unknown key, or a value of the wrong kind for its key, is dropped and the default stays. If a
// key comes twice, the later value wins.
void Take(Record* r, const char* key, std::size_t keyLength, const std::string* text,
          const double* number, bool whole, std::uint64_t count) {
    const std::string name(key, keyLength);
    if (text != nullptr) {
        if (name == "type") {
            r->type = *text;
        } else if (name == "time") {
            r->time = *text;
        } else if (name == "adsl") {
            r->adsl = *text;
        } else if (name == "event") {
            r->event = *text;
        } else if (name == "start") {
            r->start = *text;
        }
    } else if (number != nullptr && std::isfinite(*number)) {
        if (name == "upstream") {
            r->upstream = *number;
        } else if (name == "downstream") {
            r->downstream = *number;
        } else if (name == "attenuation") {
            r->attenuation = *number;
        } else if (name == "result") {
            r->result = *number;
        } else if (name == "hec_delta" && whole) {
            // The integer is used here and not the double, which would lose exactness above 2^53.
            // A negative or fractional delta is not whole and leaves the field at 0.
            r->hecDelta = count;
        } else if (name == "crc_delta" && whole) {
            r->crcDelta = count;
        }
    }
}

// Walks the line once and stores fields as it goes. False can therefore come after some fields
// have been set, and the caller must reset the record before it tries another way.
bool ScanFlat(const char* p, const char* end, Record* r) {
    auto blanks = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    };
    // A text without escapes; false for anything else.
    auto text = [&](const char** begin, std::size_t* length) {
        // On success the result points into the line itself, without a copy, and p stands after
        // the closing quote. A backslash gives false, since an escaped text cannot be used as it
        // stands.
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
    // An empty object is left to the full parser, which accepts it. The record then has no type
    // and ReadHistory counts the line as bad.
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
            // whole stays true for plain digits alone. "42" gives count 42 and is whole; "4.2"
            // also gathers 42 in count, but the point clears whole, so Take uses the double.
            bool whole = *p != '-';
            std::uint64_t count = 0;
            while (p < end && ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.' ||
                               *p == 'e' || *p == 'E')) {
                if (*p >= '0' && *p <= '9') {
                    count = count * 10 + static_cast<std::uint64_t>(*p - '0');
                } else {
                    whole = false;
                }
                ++p;
            }
            if (p - start > 24) return false;
            const std::string digits(start, static_cast<std::size_t>(p - start));
            char* stop = nullptr;
            const double number = std::strtod(digits.c_str(), &stop);
            // The loop above gathers any mix of digits, signs, points and exponents. strtod has to
            // use all of it: for "1-2" it stops after the "1", and the line goes to the full
            // parser.
            if (stop != digits.c_str() + digits.size()) return false;
            Take(r, key, keyLength, nullptr, &number, whole, count);
        } else if (end - p >= 4 && std::string(p, 4) == "null") {
            // null, true and false are stepped over without a Take, so a null upstream stays at -1
            // like a missing one.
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
            // Text after the closing brace makes the scan fail, even though the fields were read.
            return p == end;
        }
        return false;
    }
}

// The scanner is tried first and the full parser second. The reset between them clears what a
// failed scan left behind, so a value from the scan cannot mix with those of the parser.
bool ParseRecord(const char* begin, const char* end, Record* r) {
    if (ScanFlat(begin, end, r)) return true;
    *r = Record();
    // The last argument turns exceptions off: a broken line gives a discarded value, which is
    // tested below.
    const nlohmann::json record = nlohmann::json::parse(begin, end, nullptr, false);
    if (record.is_discarded() || !record.is_object()) return false;
    for (auto it = record.begin(); it != record.end(); ++it) {
        const std::string& key = it.key();
        if (it->is_string()) {
            const std::string value = it->get<std::string>();
            Take(r, key.data(), key.size(), &value, nullptr, false, 0);
        } else if (it->is_number()) {
            const double value = it->get<double>();
            // The library holds a non-negative integer as unsigned, so this agrees with what the
            // scanner calls whole. Nested values, booleans and nulls match neither branch and are
            // skipped.
            const bool whole = it->is_number_unsigned();
            Take(r, key.data(), key.size(), nullptr, &value, whole,
                 whole ? it->get<std::uint64_t>() : 0);
        }
    }
    return true;
}

std::string Duration(TimeMs ms) {
    const long long s = ms / 1000;
    char text[64];
    if (s >= 86400) {
        std::snprintf(text, sizeof text, "%lld d %02lld:%02lld:%02lld", s / 86400, s / 3600 % 24,
                      s / 60 % 60, s % 60);
    } else if (s >= 3600) {
        std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, s / 60 % 60);
    } else if (s >= 60) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    }
    return text;
}

std::string Fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string ShortTime(TimeMs time, bool withSeconds) {
    // "12-15 07:30" or "07:30:05" from "2026-12-15T07:30:05.000Z".
    const std::string iso = IsoTime(time);
    return withSeconds ? iso.substr(11, 8) : iso.substr(5, 5) + " " + iso.substr(11, 5);
}

}  // namespace

// The first value sets both ends, so whatever min and max held before does not count.
void Range::Add(double value) {
    if (count == 0) {
        min = max = value;
    } else {
        min = std::min(min, value);
        max = std::max(max, value);
    }
    sum += value;
    ++count;
}

// One pass over the lines, with at most one down period and one outage open at a time. A span is
// opened by the record that begins it and closed by the first record that shows it is over: a
// cycle, an end event, a stop, a new start after a gap, or the end of the input. Records are taken
// in the order of the file and are not sorted.
HistoryData ReadHistory(std::istream& in) {
    HistoryData data;
    std::string line;
    bool watching = false;    // a start was seen and no stop since
    TimeMs stoppedAt = -1;    // time of the last stop, for the gap to the next start
    TimeMs downSince = -1;    // the line is down since then
    TimeMs outageSince = -1;  // an outage runs since then
    // Set when the outage begins and replaced by the result in its end event. An outage closed in
    // another way keeps the one from its beginning.
    int outageResult = 0;
    // first is the time of the first accepted record, while last is the greatest time so far, so a
    // record that is out of order does not move the end back.
    auto see = [&](TimeMs time) {
        if (!data.any) data.first = time;
        data.any = true;
        data.last = std::max(data.last, time);
    };
    // Does nothing when no period is open, so the branches below can call it without asking.
    // closeOutage works in the same way.
    auto closeDown = [&](TimeMs time) {
        if (downSince >= 0) data.downs.push_back(ReportSpan{downSince, time, 0});
        downSince = -1;
    };
    auto closeOutage = [&](TimeMs time) {
        if (outageSince >= 0) data.outages.push_back(ReportSpan{outageSince, time, outageResult});
        outageSince = -1;
    };
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so an empty line with a CRLF ending arrives as a lone
        // carriage return. It is skipped and not counted as bad.
        if (line.empty() || (line.size() == 1 && line[0] == '\r')) continue;
        Record record;
        if (!ParseRecord(line.data(), line.data() + line.size(), &record)) {
            ++data.badLines;
            continue;
        }
        const std::string& type = record.type;
        const TimeMs time = ParseIsoTime(record.time);
        if (time < 0 || type.empty()) {
            ++data.badLines;
            continue;
        }
        if (type == "cycle") {
            see(time);
            ReportPoint p;
            p.time = time;
            p.up = record.adsl == "UP";
            p.upstream = record.upstream;
            p.downstream = record.downstream;
            p.attenuation = record.attenuation;
            p.hecDelta = record.hecDelta;
            p.crcDelta = record.crcDelta;
            // A cycle shows that the modem answers again, so it ends an open outage even when no
            // outage_end has been read.
            closeOutage(time);
            // The period starts at the first cycle that is not up, and later ones leave the start
            // alone. Cycles UP at 10:00, down at 10:01 and 10:02 and UP at 10:03 give one span
            // from 10:01 to 10:03.
            if (!p.up && downSince < 0) downSince = time;
            if (p.up) closeDown(time);
            data.cycles.push_back(p);
        } else if (type == "event") {
            see(time);
            const std::string& event = record.event;
            if (event == "line_down") {
                // Resyncs are counted from these events, but the down periods come from the
                // cycles, so the two numbers need not agree.
                ++data.resyncs;
            } else if (event == "outage_begin") {
                // A second begin while an outage runs is ignored and keeps the earlier start and
                // result.
                if (outageSince < 0) {
                    outageSince = time;
                    outageResult = static_cast<int>(record.result);
                }
            } else if (event == "outage_end") {
                const TimeMs start = ParseIsoTime(record.start);
                // A cycle may have closed this outage already, before its end event came. The
                // equal start gives that away; without the test the same outage would be listed
                // twice.
                const bool known = !data.outages.empty() && data.outages.back().start == start;
                // With no outage open and none known from this start, the end event alone is
                // enough to restore the span. That is the case of a history that begins in the
                // middle of an outage.
                if (outageSince < 0 && start >= 0 && !known) outageSince = start;
                outageResult = static_cast<int>(record.result);
                closeOutage(time);
            }
        } else if (type == "start") {
            // A start after records without a stop: the watch before it ended without one
            // (a crash); the gap runs from its last record.
            const TimeMs gapFrom =
                stoppedAt >= 0 ? stoppedAt : (watching && data.any ? data.last : -1);
            // Open spans end where the watching ended, so unwatched time counts neither as outage
            // nor as down. With an outage since 07:50, a last record at 08:00 and a start at
            // 09:00, the outage ends at 08:00 and the gap runs from 08:00 to 09:00.
            if (gapFrom >= 0 && time > gapFrom) {
                closeOutage(gapFrom);
                closeDown(gapFrom);
                data.gaps.push_back(ReportSpan{gapFrom, time, 0});
            }
            // This has to come after gapFrom is taken: it moves data.last to the start itself, and
            // the gap after a crash would shrink to nothing.
            see(time);
            watching = true;
            stoppedAt = -1;
        } else if (type == "stop") {
            see(time);
            // What is still open ends with the watch. The stop time is kept, and the next start
            // measures its gap from it.
            closeOutage(time);
            closeDown(time);
            watching = false;
            stoppedAt = time;
        } else {
            ++data.badLines;
        }
    }
    // A history that ends without a stop leaves its spans open; they are closed at the last time
    // seen. With no accepted record there is no open span, and both calls do nothing.
    closeOutage(data.last);
    closeDown(data.last);
    return data;
}

// A file that cannot be opened gives false and leaves *data untouched. Lines that are no records
// do not make the call fail; they are counted in badLines.
bool ReadHistoryFile(const std::string& path, HistoryData* data, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    *data = ReadHistory(in);
    return true;
}

ReportSummary Summarize(const HistoryData& data) {
    ReportSummary s;
    s.first = data.first;
    s.last = data.last;
    for (const ReportSpan& gap : data.gaps) s.gapMs += gap.end - gap.start;
    // Watched time is the covered time less the gaps, held at zero or above. Ten hours covered
    // with a gap of two leave eight, and 400 CRC errors then make 50 per hour.
    s.watchedMs = std::max<TimeMs>(0, data.last - data.first - s.gapMs);
    s.resyncs = data.resyncs;
    s.outages = data.outages.size();
    for (const ReportSpan& outage : data.outages) {
        s.outageMs += outage.end - outage.start;
        s.longestOutageMs = std::max(s.longestOutageMs, outage.end - outage.start);
    }
    for (const ReportPoint& p : data.cycles) {
        ++s.cycles;
        s.hec += p.hecDelta;
        s.crc += p.crcDelta;
        // Errors are summed above for the down cycles too, but rates and attenuation count only
        // while the line is up, so that figures from a dead line do not distort the ranges.
        if (!p.up) continue;
        ++s.upCycles;
        if (p.upstream >= 0) s.upstream.Add(p.upstream);
        if (p.downstream >= 0) s.downstream.Add(p.downstream);
        if (p.attenuation >= 0) s.attenuation.Add(p.attenuation);
    }
    const double hours = static_cast<double>(s.watchedMs) / 3600000.0;
    // A history of one single moment has no watched time. The rates then keep their defaults and a
    // division by zero is avoided.
    if (hours > 0) {
        s.hecPerHour = static_cast<double>(s.hec) / hours;
        s.crcPerHour = static_cast<double>(s.crc) / hours;
    }
    s.badLines = data.badLines;
    return s;
}

std::string SummaryText(const ReportSummary& s) {
    // Outages alone are enough for the full summary, since a watch may have met nothing else. That
    // is why the share further down has to cope with zero cycles.
    if (s.cycles == 0 && s.outages == 0) {
        std::string text = "No monitoring cycles in this history.\n";
        if (s.badLines > 0) {
            text +=
                "Skipped:          " + std::to_string(s.badLines) + " lines that are no record\n";
        }
        return text;
    }
    auto range = [](const Range& r, const char* unit, int decimals) {
        // Without values there is no minimum and no mean to show, so a dash stands in for the
        // whole range.
        if (r.count == 0) return std::string("-");
        return "min " + Fixed(r.min, decimals) + ", mean " + Fixed(r.mean(), decimals) + ", max " +
               Fixed(r.max, decimals) + " " + unit;
    };
    std::string text;
    text += "Covered:          " + IsoTime(s.first) + " to " + IsoTime(s.last) + " (" +
            Duration(s.last - s.first) + ")\n";
    text +=
        "Watched:          " + Duration(s.watchedMs) + ", " + std::to_string(s.cycles) + " cycles";
    if (s.gapMs > 0) text += "; not watched for " + Duration(s.gapMs);
    text += "\n";
    // This is a share of the cycles and not of the time: 1438 of 1440 cycles up give 99.86 %.
    const double share =
        s.cycles == 0 ? 0 : 100.0 * static_cast<double>(s.upCycles) / static_cast<double>(s.cycles);
    text += "Line up:          " + Fixed(share, 2) + " % of the cycles\n";
    text += "Resyncs:          " + std::to_string(s.resyncs) + "\n";
    text += "Outages:          " + std::to_string(s.outages);
    if (s.outages > 0) {
        text += ", " + Duration(s.outageMs) + " in all, longest " + Duration(s.longestOutageMs);
    }
    text += "\n";
    text += "Downstream:       " + range(s.downstream, "kbit/s", 0) + "\n";
    text += "Upstream:         " + range(s.upstream, "kbit/s", 0) + "\n";
    text += "Attenuation:      " + range(s.attenuation, "dB", 1) + "\n";
    text += "Errors per hour:  CRC " + Fixed(s.crcPerHour, 1) + ", HEC " + Fixed(s.hecPerHour, 1) +
            " (" + std::to_string(s.crc) + " and " + std::to_string(s.hec) + " in all)\n";
    if (s.badLines > 0) {
        text += "Skipped:          " + std::to_string(s.badLines) + " lines that are no record\n";
    }
    return text;
}

// Later SVG elements paint over earlier ones, so the order of the steps is the order of the
// layers: background, shaded spans, axes and grid, lines, error bars. The points are first
// gathered into buckets, then the bucket values set the scales, and both are needed before
// anything of the panels can be drawn. An empty history still gives a complete picture with empty
// panels.
std::string PlotSvg(const HistoryData& data, const std::string& title) {
    const int width = 960, height = 660;
    const int left = 78, right = 24, top = 70;
    // 960 - 78 - 24 leaves 858 pixels for the time axis, which the three panels share.
    const int plotW = width - left - right;
    // Three panels: rates, attenuation, errors.
    struct Panel {
        int y, h;
        const char* label;
    };
    // The panels cover y from 70 to 310, 340 to 460 and 490 to 610. The tick labels and the
    // caption of the time axis need the space from there to the height of 660.
    const Panel panels[3] = {{top, 240, "Rate (kbit/s)"},
                             {top + 270, 120, "Attenuation (dB)"},
                             {top + 420, 120, "Errors per bucket"}};
    TimeMs t0 = data.first, t1 = data.last;
    // An empty history, or one with a single time, gets a span of one second, as xOf and the
    // bucket index divide by it.
    if (t1 <= t0) t1 = t0 + 1000;
    const double span = static_cast<double>(t1 - t0);
    auto xOf = [&](TimeMs t) { return left + plotW * static_cast<double>(t - t0) / span; };

    // Buckets of one pixel column or more: means of the rates, sums of the errors.
    const int buckets = std::max(1, plotW / 2);
    // 858 pixels make 429 buckets of two pixels each, so the size of the picture depends on its
    // width and not on the number of cycles. The sums and their counts are kept apart because the
    // mean can be taken only when all points are in.
    struct Bucket {
        double up = 0, down = 0, att = 0;
        int nUp = 0, nDown = 0, nAtt = 0;
        std::uint64_t hec = 0, crc = 0;
    };
    std::vector<Bucket> b(static_cast<std::size_t>(buckets));
    // The attenuation limits start the wrong way round, so that any value replaces both. If they
    // are still crossed after the loop, there was no value.
    double maxRate = 0, minAtt = 1e9, maxAtt = -1e9;
    std::uint64_t maxErr = 0;
    for (const ReportPoint& p : data.cycles) {
        int i = static_cast<int>(static_cast<double>(p.time - t0) / span * buckets);
        // A point at t1 comes out as index 429, one past the end, and is put into bucket 428. The
        // lower bound takes points that lie before data.first.
        i = std::max(0, std::min(buckets - 1, i));
        Bucket& k = b[static_cast<std::size_t>(i)];
        // Rates count only while the line is up; the attenuation below is taken whenever there is
        // one.
        if (p.up && p.upstream >= 0) {
            k.up += p.upstream;
            ++k.nUp;
        }
        if (p.up && p.downstream >= 0) {
            k.down += p.downstream;
            ++k.nDown;
        }
        if (p.attenuation >= 0) {
            k.att += p.attenuation;
            ++k.nAtt;
        }
        k.hec += p.hecDelta;
        k.crc += p.crcDelta;
    }
    // The scales come from the bucket means, because those are what is drawn. A short peak inside
    // a bucket therefore does not stretch the axis.
    for (const Bucket& k : b) {
        if (k.nUp) maxRate = std::max(maxRate, k.up / k.nUp);
        if (k.nDown) maxRate = std::max(maxRate, k.down / k.nDown);
        if (k.nAtt) {
            minAtt = std::min(minAtt, k.att / k.nAtt);
            maxAtt = std::max(maxAtt, k.att / k.nAtt);
        }
        // The larger of the two and not their sum, as the bars stand side by side and are not
        // stacked.
        maxErr = std::max(maxErr, std::max(k.hec, k.crc));
    }
    // Axis tops of four readable steps.
    auto niceTop = [](double value) {
        // One quarter of the axis is rounded up to 1, 2, 2.5, 5 or 10 times a power of ten. For
        // 1050 the quarter is 262.5 and the magnitude 100; 250 is too small, 500 fits, and the top
        // becomes 2000. A value of 0 gives a top of 1, so the divisions by it stay valid.
        const double quarter = value <= 0 ? 0.25 : value / 4;
        const double magnitude = std::pow(10.0, std::floor(std::log10(quarter)));
        for (const double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
            if (quarter <= step * magnitude) return 4 * step * magnitude;
        }
        return 40 * magnitude;
    };
    const double rateTop = niceTop(maxRate * 1.05);
    // Without any attenuation the panel still needs an axis: both limits become 0, and the lines
    // below make it run from -1 to 3.
    if (minAtt > maxAtt) minAtt = maxAtt = 0;
    // Whole decibels on every one of the four grid lines.
    const double attBottom = std::floor(minAtt - 1);
    // With means from 30.5 to 36.2 the bottom is 29 and the top must reach 38. The distance of 9
    // is rounded up to 12, so the top is 41 and the grid lines stand at 29, 32, 35, 38 and 41. The
    // margin of one decibel also keeps top and bottom apart when the line is flat.
    const double attTop = attBottom + 4 * std::ceil((std::ceil(maxAtt + 1) - attBottom) / 4);
    const double errTop = niceTop(static_cast<double>(maxErr));

    std::string svg;
    // Shared by the lambdas below, so its text must be appended before the next snprintf. The
    // title and the point lists can be longer than this and are added to svg directly.
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                  "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"12\">\n",
                  width, height, width, height);
    svg += buf;
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    std::string safeTitle;
    // The title lands between tags and not in an attribute, so quotes can stay as they are.
    // Control bytes are dropped, as most of them are not allowed in XML; the cast keeps bytes from
    // 0x80 up, and with them UTF-8 letters.
    for (const char c : title) {
        if (c == '<') {
            safeTitle += "&lt;";
        } else if (c == '>') {
            safeTitle += "&gt;";
        } else if (c == '&') {
            safeTitle += "&amp;";
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            safeTitle += c;
        }
    }
    svg += "<text x=\"" + std::to_string(left) +
           "\" y=\"24\" font-size=\"16\" font-weight=\"bold\">" + safeTitle + "</text>\n";
    // Legend.
    struct Key {
        const char* label;
        const char* color;
        bool area;
    };
    // The colours are repeated by hand in the calls of shade and series and in the error bars. A
    // change here must be made there too, or the legend no longer fits the picture.
    const Key keys[] = {{"downstream", "#1f77b4", false},  {"upstream", "#2ca02c", false},
                        {"attenuation", "#9467bd", false}, {"CRC errors", "#d62728", true},
                        {"HEC errors", "#ff7f0e", true},   {"outage", "#999999", true},
                        {"line down", "#f4a6a6", true},    {"not watched", "#e8e3c8", true}};
    int kx = left;
    for (const Key& k : keys) {
        if (k.area) {
            std::snprintf(buf, sizeof buf,
                          "<rect x=\"%d\" y=\"38\" width=\"14\" height=\"10\" fill=\"%s\"/>", kx,
                          k.color);
        } else {
            std::snprintf(buf, sizeof buf,
                          "<line x1=\"%d\" y1=\"43\" x2=\"%d\" y2=\"43\" stroke=\"%s\" "
                          "stroke-width=\"2\"/>",
                          kx, kx + 14, k.color);
        }
        svg += buf;
        std::snprintf(buf, sizeof buf, "<text x=\"%d\" y=\"48\">%s</text>\n", kx + 18, k.label);
        svg += buf;
        // The text width is estimated at 7 pixels a character, with 30 for the swatch and the
        // spaces: "downstream" moves the next entry on by 100.
        kx += 30 + static_cast<int>(std::string(k.label).size()) * 7;
    }
    auto shade = [&](const std::vector<ReportSpan>& spans, const char* color, const char* opacity) {
        for (const ReportSpan& s : spans) {
            // At least one pixel wide, so that an outage of seconds still shows in a history of
            // weeks.
            const double x0 = xOf(s.start), x1 = std::max(xOf(s.end), x0 + 1.0);
            for (const Panel& p : panels) {
                std::snprintf(buf, sizeof buf,
                              "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"%s\" "
                              "fill-opacity=\"%s\"/>\n",
                              x0, p.y, x1 - x0, p.h, color, opacity);
                svg += buf;
            }
        }
    };
    // The gaps are opaque and have to come first. The other two let the colour below show through,
    // so an outage inside a down period can still be told from it.
    shade(data.gaps, "#e8e3c8", "1");
    shade(data.downs, "#f4a6a6", "0.7");
    shade(data.outages, "#999999", "0.55");
    // Frames, value axes and grid lines.
    auto axis = [&](const Panel& p, double bottom, double topValue, int decimals) {
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" "
                      "stroke=\"#333\"/>\n",
                      left, p.y, plotW, p.h);
        svg += buf;
        // Five lines make four steps, from the bottom at i = 0 to the top at i = 4. SVG's y grows
        // downwards, hence the subtraction.
        for (int i = 0; i <= 4; ++i) {
            const double v = bottom + (topValue - bottom) * i / 4.0;
            const double y = p.y + p.h - p.h * i / 4.0;
            std::snprintf(buf, sizeof buf,
                          "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                          "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%.*f</text>\n",
                          left, y, left + plotW, y, left - 6, y + 4, decimals, v);
            svg += buf;
        }
        std::snprintf(buf, sizeof buf,
                      "<text transform=\"translate(16,%d) rotate(-90)\" text-anchor=\"middle\">%s"
                      "</text>\n",
                      p.y + p.h / 2, p.label);
        svg += buf;
    };
    axis(panels[0], 0, rateTop, 0);
    axis(panels[1], attBottom, attTop, 1);
    axis(panels[2], 0, errTop, 0);
    // Time axis below the last panel: ticks at whole steps of UTC time, at most eight.
    const TimeMs steps[] = {1000,     2000,     5000,     10000,    15000,     30000,    60000,
                            120000,   300000,   600000,   900000,   1800000,   3600000,  7200000,
                            10800000, 21600000, 43200000, 86400000, 172800000, 604800000};
    TimeMs step = steps[sizeof steps / sizeof steps[0] - 1];
    for (const TimeMs candidate : steps) {
        // The steps rise, so the first that fits is the finest. For 24 hours three-hour steps give
        // 8, one too many, and six-hour steps give 4 and are taken.
        if ((t1 - t0) / candidate <= 7) {
            step = candidate;
            break;
        }
    }
    const bool seconds = step < 60000;
    const bool days = step >= 86400000;
    const Panel& last = panels[2];
    // The first tick is t0 rounded up to a multiple of the step: from 61500 with a step of 5000 it
    // is 65000. No tick falls left of the plot.
    for (TimeMs t = (t0 + step - 1) / step * step; t <= t1; t += step) {
        const double x = xOf(t);
        const std::string label = days ? IsoTime(t).substr(0, 10) : ShortTime(t, seconds);
        // Within 40 pixels of an edge the label is tied to the tick by its start or end, so it
        // does not reach out of the plot.
        const char* anchor = x < left + 40 ? "start" : x > left + plotW - 40 ? "end" : "middle";
        std::snprintf(buf, sizeof buf,
                      "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#333\"/>"
                      "<text x=\"%.1f\" y=\"%d\" text-anchor=\"%s\">%s</text>\n",
                      x, last.y + last.h, x, last.y + last.h + 5, x, last.y + last.h + 19, anchor,
                      label.c_str());
        svg += buf;
    }
    std::snprintf(buf, sizeof buf,
                  "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">Time (UTC)</text>\n",
                  left + plotW / 2, last.y + last.h + 40);
    svg += buf;
    // Lines: one polyline per run of buckets with values.
    auto series = [&](const Panel& p, double bottom, double topValue, const char* color,
                      double Bucket::*sum, int Bucket::*n) {
        // Collects the points of the run being built. flush writes the run out and empties it, so
        // the same variables serve the next one.
        std::string points;
        int count = 0;
        double lastX = 0, lastY = 0;
        auto flush = [&] {
            if (count == 1) {
                // A lone value still shows, as a dot.
                std::snprintf(buf, sizeof buf,
                              "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2\" fill=\"%s\"/>\n", lastX,
                              lastY, color);
                svg += buf;
            } else if (count > 1) {
                svg += std::string("<polyline fill=\"none\" stroke=\"") + color +
                       "\" stroke-width=\"1.5\" points=\"" + points + "\"/>\n";
            }
            points.clear();
            count = 0;
        };
        // The line is broken where an outage, a down period or a gap lies between two values.
        auto broken = [&](TimeMs from, TimeMs to) {
            for (const std::vector<ReportSpan>* spans : {&data.outages, &data.downs, &data.gaps}) {
                for (const ReportSpan& s : *spans) {
                    // The comparisons are strict, so a span that merely touches one of the two
                    // times does not break the line.
                    if (s.start < to && s.end > from) return true;
                }
            }
            return false;
        };
        TimeMs lastTime = 0;
        for (int i = 0; i < buckets; ++i) {
            const Bucket& k = b[static_cast<std::size_t>(i)];
            if (k.*n == 0) continue;
            const TimeMs time = t0 + static_cast<TimeMs>(span * (i + 0.5) / buckets);
            // The test looks from the last bucket with a value to this one. Empty buckets between
            // them do not break the line by themselves, so cycles that are further apart than a
            // bucket stay joined.
            if (count > 0 && broken(lastTime, time)) flush();
            const double v = k.*sum / k.*n;
            lastX = left + plotW * (i + 0.5) / buckets;
            // The bottom of the axis maps to the lower edge of the panel and the top to its upper
            // edge: a rate of 500 on an axis to 2000 lies at 310 - 240 * 0.25 = 250.
            lastY = p.y + p.h - p.h * (v - bottom) / (topValue - bottom);
            std::snprintf(buf, sizeof buf, "%.1f,%.1f ", lastX, lastY);
            points += buf;
            ++count;
            lastTime = time;
        }
        // Writes the last run, which no break has ended.
        flush();
    };
    series(panels[0], 0, rateTop, "#1f77b4", &Bucket::down, &Bucket::nDown);
    series(panels[0], 0, rateTop, "#2ca02c", &Bucket::up, &Bucket::nUp);
    series(panels[1], attBottom, attTop, "#9467bd", &Bucket::att, &Bucket::nAtt);
    // Error bars: CRC and HEC side by side in each bucket.
    const double barW = std::max(1.0, plotW / static_cast<double>(buckets) / 2.0 - 0.5);
    for (int i = 0; i < buckets; ++i) {
        const Bucket& k = b[static_cast<std::size_t>(i)];
        // The left edge of the bucket, where the lines use its middle. With buckets of two pixels
        // barW is 1, so the CRC bar fills the first pixel and the HEC bar the second.
        const double x = left + plotW * static_cast<double>(i) / buckets;
        const std::uint64_t values[2] = {k.crc, k.hec};
        const char* colors[2] = {"#d62728", "#ff7f0e"};
        for (int j = 0; j < 2; ++j) {
            if (values[j] == 0) continue;
            // errTop is at least as large as the biggest count in a bucket, so a bar ends inside
            // the panel.
            const double h = last.h * static_cast<double>(values[j]) / errTop;
            std::snprintf(
                buf, sizeof buf,
                "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>\n",
                x + j * barW, last.y + last.h - h, barW, h, colors[j]);
            svg += buf;
        }
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace watch
}  // namespace kitctl
