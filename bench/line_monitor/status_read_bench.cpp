// Cost of GetCpeStatus on a host thread while the monitoring thread publishes every cycle.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "line_monitor/line_monitor.h"
#include "monitor_modem.h"
#include "monitor_test_support.h"

namespace {

// The settings file needs the modem's port and the monitor needs its waits, so both are pointers,
// filled in once those are known.
struct Running {
    line_monitor_test::MonitorModem modem;
    std::unique_ptr<line_monitor_test::SettingsFile> settings;
    std::unique_ptr<line_monitor::LineMonitor> monitor;
};

// Monitoring with no pause between cycles, so publishing competes with the reads.
Running& Monitor() {
    // With four benchmark threads the first caller builds the object while the others wait for it.
    // It is never deleted, so monitoring goes on until the process ends.
    static Running* running = [] {
        auto* r = new Running;
        r->modem.Start();
        r->settings.reset(
            new line_monitor_test::SettingsFile("bench_status", r->modem.port(), r->modem.kPrompt));
        line_monitor::MonitorWaits waits;
        waits.cyclePauseMs = 0;
        r->monitor.reset(new line_monitor::LineMonitor(waits));
        r->monitor->SetTelnetParam(r->settings->path(), nullptr, nullptr, nullptr);
        r->monitor->StartMonitoring();
        // Waits, for 5 s at most, until the modem has counted a third report, so that the reads
        // start with the cycles already running.
        line_monitor_test::Eventually(std::chrono::seconds(5),
                                      [r] { return r->modem.reports() > 2; });
        return r;
    }();
    return *running;
}

void BM_GetCpeStatusWhilePublishing(benchmark::State& state) {
    // The first call starts the modem and the monitoring, which keeps that cost outside the timed
    // loop.
    line_monitor::LineMonitor& monitor = *Monitor().monitor;
    MonitorStatus status;
    for (auto _ : state) {
        benchmark::DoNotOptimize(monitor.GetCpeStatus(&status));
        benchmark::ClobberMemory();
    }
    state.counters["cycles"] = Monitor().modem.reports();
}
BENCHMARK(BM_GetCpeStatusWhilePublishing)->Threads(1)->Threads(4)->UseRealTime();

// The baseline: this monitor is never started, so no monitoring thread competes with the reads.
void BM_GetCpeStatusIdle(benchmark::State& state) {
    line_monitor::LineMonitor monitor;
    MonitorStatus status;
    for (auto _ : state) benchmark::DoNotOptimize(monitor.GetCpeStatus(&status));
}
BENCHMARK(BM_GetCpeStatusIdle);

}  // namespace

BENCHMARK_MAIN();
