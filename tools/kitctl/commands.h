// kitctl's subcommands; each takes the words after its name and returns the exit code.
#pragma once

#include <string>
#include <vector>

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

// Monitoring as `monitor` and the demo run it: shows `cycles` records (0: until Ctrl-C).
struct MonitorRequest {
    std::string libDir;
    std::string settingsPath;
    std::string address;  // empty: the settings file's
    std::string login;    // empty: the settings file's
    std::string password;
    bool passwordGiven = false;
    int cycles = 0;
    int intervalMs = 3000;  // one refresh per monitoring cycle: the cycle's pause
    bool json = false;
    std::string csvPath;
};
int Monitor(const MonitorRequest& request);

}  // namespace kitctl
