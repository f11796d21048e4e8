// `kitctl report FILE [--svg OUT]`.
#include <cstdio>
#include <iostream>

#include "commands.h"
#include "line_watch/report.h"
#include "messages.h"

namespace kitctl {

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

}  // namespace kitctl
