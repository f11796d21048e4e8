// libFuzzer target: a history file that anyone can edit, read back and summed up as `kitctl
// report` does, with its plot.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_check.h"
#include "line_watch/history_reader.h"
#include "line_watch/report.h"

namespace {

using namespace line_watch;

void CheckSummary(const HistoryData& data) {
    for (const auto* spans : {&data.outages, &data.downs, &data.gaps}) {
        for (const ReportSpan& span : *spans) FUZZ_CHECK(SpanLength(span) >= 0);
    }
    const ReportSummary summary = Summarize(data);
    // No duration is ever negative, whatever times the file claims.
    FUZZ_CHECK(summary.watchedMs >= 0);
    FUZZ_CHECK(summary.gapMs >= 0);
    FUZZ_CHECK(summary.outageMs >= 0);
    FUZZ_CHECK(summary.longestOutageMs >= 0 && summary.longestOutageMs <= summary.outageMs);
    FUZZ_CHECK(summary.upCycles <= summary.cycles);
    FUZZ_CHECK(summary.cycles == data.cycles.size());
    FUZZ_CHECK(summary.badLines == data.badLines);
    for (double rate : {summary.hecPerHour, summary.crcPerHour}) {
        FUZZ_CHECK(std::isfinite(rate) && rate >= 0);
    }
    for (const Range* range : {&summary.upstream, &summary.downstream, &summary.attenuation}) {
        if (range->count == 0) continue;
        FUZZ_CHECK(std::isfinite(range->min) && std::isfinite(range->max));
        FUZZ_CHECK(range->min <= range->max);
    }
    const std::string text = SummaryText(summary);
    FUZZ_CHECK(fuzz::IsTerminalSafe(text));
    FUZZ_CHECK(text.find("nan") == std::string::npos && text.find("inf") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks where the file is cut in two; the rest is the file.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::istringstream in(text);
    const HistoryData history = ReadHistory(in);
    CheckSummary(history);

    // The plot is a well-formed SVG document, whatever the file and the title hold; with a
    // title of its own, no coordinate or figure in it is "nan" or "inf".
    FUZZ_CHECK(fuzz::IsWellFormedXml(PlotSvg(history, text.substr(0, 40))));
    const std::string svg = PlotSvg(history, "Line");
    FUZZ_CHECK(fuzz::IsWellFormedXml(svg));
    FUZZ_CHECK(svg.find("nan") == std::string::npos && svg.find("inf") == std::string::npos);

    // Records are lines of their own: the cycles and the lines that are no record of two
    // halves cut at a line's end add up to those of the whole file.
    const std::size_t cut = text.find('\n', text.size() * data[0] / 256);
    if (cut != std::string::npos) {
        std::istringstream first(text.substr(0, cut + 1));
        std::istringstream second(text.substr(cut + 1));
        const HistoryData a = ReadHistory(first);
        const HistoryData b = ReadHistory(second);
        FUZZ_CHECK(a.cycles.size() + b.cycles.size() == history.cycles.size());
        FUZZ_CHECK(a.badLines + b.badLines == history.badLines);
    }
    return 0;
}
