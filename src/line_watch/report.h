// `kitctl report`: a history file (read by history_reader.h) summed up and drawn.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "line_watch/history_reader.h"
#include "line_watch/line_sample.h"

namespace line_watch {

struct Range {
    std::uint64_t count = 0;
    double min = 0, max = 0, sum = 0;
    void Add(double value);
    double mean() const { return count == 0 ? 0 : sum / static_cast<double>(count); }
};

struct ReportSummary {
    TimeMs first = 0, last = 0;
    TimeMs watchedMs = 0;  // covered time less the gaps
    TimeMs gapMs = 0;
    std::uint64_t cycles = 0, upCycles = 0;
    std::uint64_t unreadableCycles = 0;  // neither up nor down: left out of the share
    std::uint64_t resyncs = 0;
    std::uint64_t outages = 0;
    TimeMs outageMs = 0, longestOutageMs = 0;
    Range upstream, downstream, attenuation;
    std::uint64_t hec = 0, crc = 0;
    double hecPerHour = 0, crcPerHour = 0;
    std::uint64_t badLines = 0;
};

// A span's length: an outage's as the watch measured it, else end less start, never negative
// (a clock set back while watching makes times in a history go back).
TimeMs SpanLength(const ReportSpan& span);
// a + b, at most 2^64 - 1: a history may claim any count.
std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b);

ReportSummary Summarize(const HistoryData& data);
std::string SummaryText(const ReportSummary& summary);

// The plot: rates and attenuation over time, error increases as bars, outages, down periods and
// gaps shaded, with axes, units and a legend. `title` heads it.
std::string PlotSvg(const HistoryData& data, const std::string& title);

}  // namespace line_watch
