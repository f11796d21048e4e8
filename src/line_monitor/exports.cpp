// The exports of Tallyr: each hands its call to the library's LineMonitor and catches all.
#include "line_monitor/line_monitor.h"
#include "tallyr.h"

namespace {

// Built when the library is loaded, destroyed when it is unloaded.
line_monitor::LineMonitor& Monitor() {
    static line_monitor::LineMonitor monitor;
    return monitor;
}

// Constructs the monitor while the library loads, as its one object, not at the first call.
const bool kMonitorBuilt = (Monitor(), true);

}  // namespace

extern "C" int SetTelnetParam(const char* settingsPath, const char* address, const char* login,
                              const char* password) {
    try {
        return Monitor().SetTelnetParam(settingsPath, address, login, password);
    } catch (...) {
        return TALLYR_NO_SETTINGS_FILE;
    }
}

extern "C" int StartMonitoring(void) {
    try {
        return Monitor().StartMonitoring();
    } catch (...) {
        return TALLYR_ALREADY_RUNNING;
    }
}

extern "C" int GetCpeStatus(MonitorStatus* status) {
    try {
        return Monitor().GetCpeStatus(status);
    } catch (...) {
        return line_monitor::kStatusBusy;
    }
}

extern "C" unsigned char StopMonitoring(void) {
    try {
        return Monitor().StopMonitoring() ? 1 : 0;
    } catch (...) {
        return 1;
    }
}

extern "C" int GetCpeStatusCycle(MonitorStatus* status, unsigned long* cycle) {
    try {
        return Monitor().GetCpeStatusCycle(status, cycle);
    } catch (...) {
        return line_monitor::kStatusBusy;
    }
}
