// `kitctl report`: a history file read back, summed up and drawn.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "watch/line_sample.h"

namespace kitctl {
namespace watch {

struct ReportPoint {
    TimeMs time = 0;
    bool up = false;
    double upstream = -1, downstream = -1, attenuation = -1;  // -1: absent
    std::uint64_t hecDelta = 0, crcDelta = 0;
};

struct ReportSpan {
    TimeMs start = 0;
    TimeMs end = 0;
    int result = 0;  // outages: the result code that ended the session
};

struct HistoryData {
    std::vector<ReportPoint> cycles;
    std::vector<ReportSpan> outages;  // the modem gave no status
    std::vector<ReportSpan> downs;    // the line was down
    std::vector<ReportSpan> gaps;     // nobody watched (between a stop and the next start)
    std::uint64_t resyncs = 0;
    std::uint64_t badLines = 0;  // lines that are no record (a crash's half line, say)
    TimeMs first = 0, last = 0;
    bool any = false;
};

// Reads a history file's records; lines that are not records are counted and skipped.
HistoryData ReadHistory(std::istream& in);
bool ReadHistoryFile(const std::string& path, HistoryData* data, std::string* error);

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
    std::uint64_t resyncs = 0;
    std::uint64_t outages = 0;
    TimeMs outageMs = 0, longestOutageMs = 0;
    Range upstream, downstream, attenuation;
    std::uint64_t hec = 0, crc = 0;
    double hecPerHour = 0, crcPerHour = 0;
    std::uint64_t badLines = 0;
};

ReportSummary Summarize(const HistoryData& data);
std::string SummaryText(const ReportSummary& summary);

// The plot: rates and attenuation over time, error increases as bars, outages, down periods and
// gaps shaded, with axes, units and a legend. `title` heads it.
std::string PlotSvg(const HistoryData& data, const std::string& title);

}  // namespace watch
}  // namespace kitctl
