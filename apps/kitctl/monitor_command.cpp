// `kitctl monitor`: the options made into a watch request, and Tallyr bound for the watch.
#include "commands.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "command_support.h"
#include "line_watch/alarms.h"
#include "line_watch/monitor.h"
#include "platform/paths.h"

namespace kitctl {

int RunMonitor(const Args& args) {
    const std::vector<OptionSpec> accepted{
        kSettings,
        kAddress,
        {"login", "NAME",
         "telnet login name instead of the file's (its password is asked, or "
         "taken from $KITCTL_TELNET_PASSWORD)"},
        {"once", "",
         "one attempt: show the first complete cycle, or end with the result of the failed "
         "connection"},
        {"cycles", "N", "stop after N monitoring cycles (0, the default: until Ctrl-C)"},
        {"json", "", "print one JSON object per cycle (and per event) instead of the table"},
        {"csv", "FILE", "append one row per cycle, with a time stamp, to FILE"},
        {"history", "FILE",
         "append one JSON line per cycle and per event to FILE (for `kitctl report`)"},
        {"no-reconnect", "", "end when the session to the modem ends, with its result code"},
        {"alarm", "EXPR",
         "raise an alarm while EXPR holds, e.g. crc_per_min>50, downstream<2000, "
         "attenuation>55, outage>60s (may be given several times)"},
        {"on-alarm", "PROGRAM",
         "run PROGRAM (no shell) for every alarm raised or cleared: arguments raised|cleared "
         "and the expression; KITCTL_ALARM, KITCTL_ALARM_STATE, KITCTL_ALARM_VALUE, "
         "KITCTL_ALARM_TIME, KITCTL_ALARM_TEXT in its environment; it runs in a group of its "
         "own, ended with it, and its output goes to standard error"},
        {"rate-tolerance", "PCT", "rate changes beyond PCT percent are events (default 5)"},
        {"listen", "[ADDR:]PORT",
         "serve /metrics for Prometheus on PORT of the loopback address, or of ADDR (a dotted "
         "address or localhost); a port in use ends kitctl with 69"},
        {"metrics-file", "FILE",
         "rewrite FILE with the metrics after every cycle (for a textfile collector)"},
        {"interval", "MS", "no longer used: output follows the modem's cycles"},
        kLibDir,
        kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "monitor --settings FILE [options]",
        "Watches the ADSL line and the PPP connections (Tallyr): one table, row or JSON object\n"
        "per completed monitoring cycle, with the error increases per cycle and per minute,\n"
        "and events for resyncs, rate and PPP changes, counter resets, outages and alarms.\n"
        "When the session to the modem ends, monitoring starts again after 1 s, doubling up to\n"
        "30 s, until Ctrl-C or --cycles. Ctrl-C ends within a second.",
        &options);
    if (early >= 0) return early;
    line_watch::MonitorRequest request;
    std::string error;
    int ignoredInterval = 0;
    if (!options.GetInt("cycles", 0, &request.cycles, &error) ||
        !options.GetInt("interval", 0, &ignoredInterval, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitUsage;
    }
    if (request.cycles < 0) {
        std::cerr << "kitctl: --cycles cannot be negative\n";
        return kExitUsage;
    }
    if (options.Has("interval")) {
        std::cerr << "kitctl: note: --interval is no longer used; output follows the modem's "
                     "cycles\n";
    }
    if (options.Has("rate-tolerance")) {
        const std::string text = options.Get("rate-tolerance");
        char* end = nullptr;
        request.rateTolerancePercent = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !(request.rateTolerancePercent >= 0)) {
            std::cerr << "kitctl: --rate-tolerance takes a percentage, not \"" << text << "\"\n";
            return kExitUsage;
        }
    }
    for (const std::string& alarm : options.GetAll("alarm")) {
        line_watch::AlarmCondition condition;
        if (!line_watch::ParseAlarm(alarm, &condition, &error)) {
            std::cerr << "kitctl: " << error << "\n";
            return kExitUsage;
        }
        request.alarms.push_back(condition);
    }
    request.onAlarm = options.Get("on-alarm");
    if (options.Has("on-alarm") && !platform::FileExists(request.onAlarm)) {
        std::cerr << "kitctl: the alarm program " << request.onAlarm
                  << " does not exist (give its path; it is not looked up)\n";
        return kExitNoInput;
    }
    request.listen = options.Get("listen");
    request.metricsFile = options.Get("metrics-file");
    request.historyPath = options.Get("history");
    request.reconnect = !options.Has("no-reconnect");
    // One attempt: a health check ends with the connection's result instead of retrying.
    if (options.Has("once")) {
        request.cycles = 1;
        request.reconnect = false;
    }
    if (!RequireSettings(options, &request.settingsPath)) return kExitNoInput;
    if (!RequireSessionSettings(options, request.settingsPath, false)) return kExitNoInput;
    request.address = options.Get("address");
    request.login = options.Get("login");
    if (!request.login.empty()) {
        if (!ReadSecret("KITCTL_TELNET_PASSWORD", "Telnet password: ", "telnet password", nullptr,
                        true, &request.password)) {
            return kExitUsage;
        }
        request.passwordGiven = true;
    }
    request.json = options.Has("json");
    request.csvPath = options.Get("csv");
    return MonitorThroughTallyr(request, options.Get("lib-dir"));
}

int MonitorThroughTallyr(const line_watch::MonitorRequest& request, const std::string& libDir) {
    LoadedLibrary library;
    TallyrApi api;
    line_watch::TallyrCalls tallyr;
    std::string error;
    if (!library.Load(LibraryFolder(libDir), "Tallyr", &error) || !api.Bind(library, &error) ||
        !library.Get("GetCpeStatusCycle", &tallyr.getCpeStatusCycle, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitLibraryMissing;
    }
    tallyr.setTelnetParam = api.setTelnetParam;
    tallyr.startMonitoring = api.startMonitoring;
    tallyr.stopMonitoring = api.stopMonitoring;
    line_watch::MonitorRequest named = request;
    named.program = "kitctl";
    return line_watch::Monitor(named, tallyr);
}

}  // namespace kitctl
