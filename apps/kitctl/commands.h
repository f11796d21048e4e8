// kitctl's commands: each takes the words after its name and returns the exit code; the table
// names them for main and its usage text.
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
int RunReport(const Args& args);
int RunSettings(const Args& args);
int RunSim(const Args& args);
int RunDemo(const Args& args);
int RunTrace(const Args& args);

struct Command {
    const char* name;
    const char* summary;  // one line of the usage text
    int (*run)(const Args& args);
};

// Every command, in the order the usage text lists them.
const std::vector<Command>& Commands();

// Monitoring as `monitor` and the demo run it: Tallyr loaded from `libDir` (--lib-dir; empty:
// kitctl's own folder) and its exports looked up, then the watch (line_watch/monitor.h).
int MonitorThroughTallyr(const line_watch::MonitorRequest& request, const std::string& libDir);

}  // namespace kitctl
