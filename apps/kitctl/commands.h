// kitctl's subcommands; each takes the words after its name and returns the exit code.
#pragma once

#include <string>
#include <vector>

#include "line_watch/monitor.h"

namespace kitctl {

using Args = std::vector<std::string>;

int RunAdapters(const Args& args);
int RunDetect(const Args& args);
int RunWan(const Args& args);
int RunWifi(const Args& args);
int RunMonitor(const Args& args);
int RunSim(const Args& args);
int RunDemo(const Args& args);
int RunTrace(const Args& args);
int RunReport(const Args& args);
int RunSettings(const Args& args);

// Monitoring as `monitor` and the demo run it: Tallyr loaded from `libDir` (--lib-dir; empty:
// kitctl's own folder) and its exports looked up, then the watch (line_watch/monitor.h).
int MonitorThroughTallyr(const line_watch::MonitorRequest& request, const std::string& libDir);

// `report`: the summary of a history file on standard output, and the plot into `svgPath`
// when it is not empty.
int Report(const std::string& historyPath, const std::string& svgPath);

}  // namespace kitctl
