// `kitctl report`: a history summed up as text.
#include "line_watch/report.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace line_watch {

namespace {

// The largest unit that fits picks the form, and smaller units are cut off, not rounded: 90061000
// ms gives "1 d 01:01:01", 3725000 ms gives "1 h 02 min". Only below a minute do the milliseconds
// count, as a tenth of a second.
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

// At most 47 characters come back; snprintf cuts a longer number instead of writing past the
// buffer.
std::string Fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

// A negative `measured` means there is no measurement, while 0 counts as one. Without it, a start
// of 5000 and an end of 3000 give 0, not -2000.
TimeMs SpanLength(const ReportSpan& span) {
    if (span.measured >= 0) return span.measured;
    return std::max<TimeMs>(0, span.end - span.start);
}

// The test comes before the addition because an unsigned sum would wrap silently; UINT64_MAX - b
// cannot wrap.
std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

void Range::Add(double value) {
    // The first value sets both ends. Compared with the initial 0 instead, the minimum of 8000 and
    // 7600 would come out as 0.
    if (count == 0) {
        min = max = value;
    } else {
        min = std::min(min, value);
        max = std::max(max, value);
    }
    sum += value;
    ++count;
}

ReportSummary Summarize(const HistoryData& data) {
    ReportSummary s;
    s.first = data.first;
    s.last = data.last;
    // The gaps must be summed before watchedMs is worked out from them.
    for (const ReportSpan& gap : data.gaps) s.gapMs += SpanLength(gap);
    s.watchedMs = std::max<TimeMs>(0, data.last - data.first - s.gapMs);
    s.resyncs = data.resyncs;
    s.outages = data.outages.size();
    for (const ReportSpan& outage : data.outages) {
        s.outageMs += SpanLength(outage);
        s.longestOutageMs = std::max(s.longestOutageMs, SpanLength(outage));
    }
    for (const ReportPoint& p : data.cycles) {
        ++s.cycles;
        // Errors and unreadable cycles are counted before the test for an up line, so cycles
        // without one still add theirs; the ranges below take up cycles alone.
        s.hec = SaturatingSum(s.hec, p.hecDelta);
        s.crc = SaturatingSum(s.crc, p.crcDelta);
        if (p.unreadable) ++s.unreadableCycles;
        if (!p.up) continue;
        ++s.upCycles;
        // A negative reading stands for no value and stays out of the range, so that it cannot
        // pull down the minimum or the mean.
        if (p.upstream >= 0) s.upstream.Add(p.upstream);
        if (p.downstream >= 0) s.downstream.Add(p.downstream);
        if (p.attenuation >= 0) s.attenuation.Add(p.attenuation);
    }
    const double hours = static_cast<double>(s.watchedMs) / 3600000.0;
    // With no watched time the hourly figures stay 0 instead of dividing by zero. 240 CRC errors
    // in 10 covered hours with 2 hours of gaps make 240 / 8 = 30 per hour.
    if (hours > 0) {
        s.hecPerHour = static_cast<double>(s.hec) / hours;
        s.crcPerHour = static_cast<double>(s.crc) / hours;
    }
    s.badLines = data.badLines;
    return s;
}

std::string SummaryText(const ReportSummary& s) {
    // A history with outages but no cycles still gets the full text, with "-" for its ranges.
    if (s.cycles == 0 && s.outages == 0) {
        std::string text = "No monitoring cycles in this history.\n";
        if (s.badLines > 0) {
            text +=
                "Skipped:          " + std::to_string(s.badLines) + " lines that are no record\n";
        }
        return text;
    }
    auto range = [](const Range& r, const char* unit, int decimals) {
        // An empty range shows "-", since its zeros would read as measured values.
        if (r.count == 0) return std::string("-");
        return "min " + Fixed(r.min, decimals) + ", mean " + Fixed(r.mean(), decimals) + ", max " +
               Fixed(r.max, decimals) + " " + unit;
    };
    std::string text;
    // Each label is padded to 18 characters, so that the values line up in one column.
    text += "Covered:          " + IsoTime(s.first) + " to " + IsoTime(s.last) + " (" +
            Duration(s.last - s.first) + ")\n";
    text +=
        "Watched:          " + Duration(s.watchedMs) + ", " + std::to_string(s.cycles) + " cycles";
    if (s.gapMs > 0) text += "; not watched for " + Duration(s.gapMs);
    text += "\n";
    // Of the cycles whose state could be read.
    const std::uint64_t readable = s.cycles - s.unreadableCycles;
    // With 100 cycles, 4 of them unreadable and 72 up, the share is 72 / 96 = 75.00 %. If no cycle
    // was readable, it is 0.
    const double share =
        readable == 0 ? 0 : 100.0 * static_cast<double>(s.upCycles) / static_cast<double>(readable);
    text += "Line up:          " + Fixed(share, 2) + " % of the cycles";
    if (s.unreadableCycles > 0) {
        text += " (" + std::to_string(s.unreadableCycles) + " unreadable left out)";
    }
    text += "\n";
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

}  // namespace line_watch
