// The watch itself: Tallyr's cycles read as they come, published to every output the request
// names, the session started again whenever it ends, until the cycles asked for or Ctrl-C.
#pragma once

#include <string>
#include <vector>

#include "line_watch/alarms.h"
#include "tallyr.h"

namespace line_watch {

// What to watch and where the watch goes; `cycles` cycles (0: until Ctrl-C).
struct MonitorRequest {
    std::string program;  // names the messages on the error stream ("kitctl: ...")
    std::string settingsPath;
    std::string address;  // empty: the settings file's
    std::string login;    // empty: the settings file's
    std::string password;
    bool passwordGiven = false;
    int cycles = 0;
    bool json = false;
    std::string csvPath;
    bool reconnect = true;               // a session that ends is started again
    std::string historyPath;             // JSON Lines history, appended to
    std::vector<AlarmCondition> alarms;  // parsed from the --alarm expressions
    std::string onAlarm;                 // program run for every alarm raised or cleared
    double rateTolerancePercent = 5.0;   // rate changes beyond this are events
    std::string listen;                  // ADDRESS:PORT for /metrics
    std::string metricsFile;             // exposition text rewritten after every cycle
};

// Tallyr's exports, as the host looked them up; Tallyr stays loaded while Monitor runs.
struct TallyrCalls {
    SetTelnetParamFn setTelnetParam = nullptr;
    StartMonitoringFn startMonitoring = nullptr;
    GetCpeStatusCycleFn getCpeStatusCycle = nullptr;
    StopMonitoringFn stopMonitoring = nullptr;
};

// Watches until done and returns the exit code (exit_codes.h). Where Tallyr's thread does not
// end in time, the process ends here instead, its outputs flushed, since Tallyr must not be
// unloaded under its thread.
int Monitor(const MonitorRequest& request, const TallyrCalls& tallyr);

}  // namespace line_watch
