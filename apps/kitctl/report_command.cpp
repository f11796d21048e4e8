// `kitctl report FILE [--svg OUT]`: a history summed up, and drawn when asked.
#include "commands.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "command_support.h"
#include "line_watch/history_reader.h"
#include "line_watch/report.h"

namespace kitctl {

namespace {

// The summary of a history file on standard output, and the plot into `svgPath` when it is not
// empty.
int Report(const std::string& historyPath, const std::string& svgPath) {
    line_watch::HistoryData data;
    std::string error;
    if (!line_watch::ReadHistoryFile(historyPath, &data, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitNoInput;
    }
    const line_watch::ReportSummary summary = line_watch::Summarize(data);
    std::cout << "History: " << historyPath << "\n"
              << line_watch::SummaryText(summary) << std::flush;
    if (svgPath.empty()) return kExitOk;
    const std::string svg = line_watch::PlotSvg(data, "ADSL line, " + historyPath);
    std::FILE* file = std::fopen(svgPath.c_str(), "wb");
    const bool written =
        file != nullptr && std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
    if (file != nullptr && std::fclose(file) != 0) {
        std::cerr << "kitctl: cannot write " << svgPath << "\n";
        return kExitCantCreate;
    }
    if (!written) {
        std::cerr << "kitctl: cannot write " << svgPath << "\n";
        return kExitCantCreate;
    }
    std::cout << "Plot: " << svgPath << "\n";
    return kExitOk;
}

}  // namespace

int RunReport(const Args& args) {
    const std::vector<OptionSpec> accepted{
        {"svg", "OUT", "also draw the history as an SVG plot into OUT"}, kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "report FILE [--svg OUT]",
        "Sums up a history written by `kitctl monitor --history FILE`: the time covered, the\n"
        "line's up share, resyncs, outages, the rates and the attenuation (min/mean/max) and\n"
        "the errors per hour. --svg draws rates, attenuation and errors over time.",
        &options);
    if (early >= 0) return early;
    if (options.positional().size() != 1) {
        std::cerr << "kitctl: name one history file\n";
        return kExitUsage;
    }
    if (options.Has("svg") && options.Get("svg").empty()) {
        std::cerr << "kitctl: --svg needs a file name\n";
        return kExitUsage;
    }
    return Report(options.positional()[0], options.Get("svg"));
}

}  // namespace kitctl
