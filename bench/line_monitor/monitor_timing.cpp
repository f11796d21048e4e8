// Timing of the monitoring cycle against the simulated modem, and resident memory over 1000
// cycles with the pause shortened. Prints its figures; exit status 1 when a target is missed.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "line_monitor/line_monitor.h"
#include "modem_simulator.h"
#include "monitor_modem.h"
#include "monitor_test_support.h"
#include "platform/process_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Cycle time: from one "adsl" to the next, with the real 3000 ms pause.
bool CycleTime(int cycles) {
    modem_sim::ModemSimulator sim;
    if (!sim.Start()) return false;
    line_monitor_test::SettingsFile settings("timing_cycle", sim.port(), "Nodra> ");
    {
        std::FILE* file = std::fopen(settings.path(), "a");
        std::fprintf(file,
                     "LoginPattern=Login: \nPasswordPattern=Password: \nLogin=admin\n"
                     "Password=admin\n");
        std::fclose(file);
    }
    line_monitor::LineMonitor monitor;
    monitor.SetTelnetParam(settings.path(), nullptr, nullptr, nullptr);
    monitor.StartMonitoring();
    std::vector<Clock::time_point> starts;
    std::size_t seen = 0;
    while (static_cast<int>(starts.size()) < cycles + 1) {
        if (!sim.WaitForLines(seen + 1, std::chrono::seconds(15))) return false;
        const std::vector<std::string> lines = sim.ReceivedLines();
        for (; seen < lines.size(); ++seen) {
            if (lines[seen] == "adsl") starts.push_back(Clock::now());
        }
    }
    monitor.StopMonitoring();
    double worst = 0, total = 0;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        const double ms =
            std::chrono::duration<double, std::milli>(starts[i] - starts[i - 1]).count();
        worst = ms > worst ? ms : worst;
        total += ms;
    }
    const double mean = total / (starts.size() - 1);
    std::printf(
        "cycle time over %d cycles: mean %.2f ms, worst %.2f ms (pause 3000 ms; target "
        "<= 3010 ms)\n",
        cycles, mean, worst);
    return worst <= 3010.0;
}

// Resident memory of a host that monitors 1000 cycles with no pause.
bool MemoryOverCycles(int cycles) {
    line_monitor_test::MonitorModem modem;
    if (!modem.Start()) return false;
    line_monitor_test::SettingsFile settings("timing_memory", modem.port(), modem.kPrompt);
    line_monitor::MonitorWaits waits;
    waits.cyclePauseMs = 0;
    line_monitor::LineMonitor monitor(waits);
    monitor.SetTelnetParam(settings.path(), nullptr, nullptr, nullptr);
    monitor.StartMonitoring();
    MonitorStatus status;
    // Warm-up: the first cycles settle the allocator, the thread stacks and the trace switch.
    line_monitor_test::Eventually(std::chrono::seconds(10), [&] {
        monitor.GetCpeStatus(&status);
        return modem.reports() >= 200;
    });
    platform::ResidentMemoryBytes();  // its own first read allocates
    const long long before = platform::ResidentMemoryBytes();
    const int first = modem.reports();
    const auto started = Clock::now();
    const bool done = line_monitor_test::Eventually(std::chrono::seconds(120), [&] {
        monitor.GetCpeStatus(&status);
        return modem.reports() >= first + cycles;
    });
    const long long after = platform::ResidentMemoryBytes();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    monitor.StopMonitoring();
    std::printf(
        "resident memory over %d cycles: %lld KB before, %lld KB after, growth %lld KB "
        "(target < 64 KB); %.1f cycles/s\n",
        modem.reports() - first, before / 1024, after / 1024, (after - before) / 1024,
        (modem.reports() - first) / seconds);
    return done && after - before < 64 * 1024;
}

}  // namespace

int main(int argc, char** argv) {
    int cycles = 5;
    if (argc > 1) cycles = std::stoi(argv[1]);
    const int memoryCycles = argc > 2 ? std::stoi(argv[2]) : 1000;
    bool ok = MemoryOverCycles(memoryCycles);
    ok = CycleTime(cycles) && ok;
    return ok ? 0 : 1;
}
