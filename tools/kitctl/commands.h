// kitctl's subcommands; each takes the words after its name and returns the exit code.
#pragma once

#include <string>
#include <vector>

#include "line_watch/alarms.h"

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

// Monitoring as `monitor` and the demo run it: shows `cycles` cycles (0: until Ctrl-C).
struct MonitorRequest {
    std::string libDir;
    std::string settingsPath;
    std::string address;  // empty: the settings file's
    std::string login;    // empty: the settings file's
    std::string password;
    bool passwordGiven = false;
    int cycles = 0;
    bool json = false;
    std::string csvPath;
    bool reconnect = true;                           // a session that ends is started again
    std::string historyPath;                         // JSON Lines history, appended to
    std::vector<line_watch::AlarmCondition> alarms;  // parsed from the --alarm expressions
    std::string onAlarm;                // program run for every alarm raised or cleared
    double rateTolerancePercent = 5.0;  // rate changes beyond this are events
    std::string listen;                 // ADDRESS:PORT for /metrics
    std::string metricsFile;            // exposition text rewritten after every cycle
};
int Monitor(const MonitorRequest& request);

// `report`: the summary of a history file on standard output, and the plot into `svgPath`
// when it is not empty.
int Report(const std::string& historyPath, const std::string& svgPath);

}  // namespace kitctl
