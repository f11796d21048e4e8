// `kitctl report` over a week of 3-second cycles (201 600 records, with outages, resyncs and
// errors): reading and summing up the history, and drawing its plot. The goal is a report in
// under a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "line_watch/cycle_tracker.h"
#include "line_watch/history.h"
#include "line_watch/line_sample.h"
#include "line_watch/report.h"

namespace {

using namespace line_watch;

// Writes the week's history once, as the watch writes it, and gives its path.
const std::string& WeekHistory() {
    // The lambda runs once, at the first call, and every later call returns the same path. Both
    // benchmarks therefore read one and the same file, and the returned reference stays good until
    // the program exits.
    static const std::string path = [] {
        const std::string file = "kitctl_report_bench_week.jsonl";
        // Clears away what a broken-off run may have left, so that the week starts from no file.
        std::remove(file.c_str());
        HistoryFile history;
        std::string error;
        history.Open(file, &error);
        CycleTracker tracker;
        TimeMs time = ParseIsoTime("2026-12-07T00:00:00Z");
        history.Append(StartRecord(time, "192.168.1.1"));
        std::uint64_t crc = 0, hec = 0;
        std::vector<WatchEvent> events;
        // At 3 s a cycle an hour holds 1200 of them, so 7 * 24 * 1200 gives 201 600.
        for (int i = 0; i < 7 * 24 * 1200; ++i) {
            time += 3000;
            // True at i = 39999, 79999 and so on up to 199999, five times in the week. The session
            // ends 3 s after the previous cycle and this cycle's sample comes 120 s later, so the
            // two samples lie 123 s apart. No event is written here: events is written out and
            // cleared only after OnCycle below.
            if (i % 40000 == 39999) {
                // An outage of about two minutes now and then.
                tracker.OnSessionEnded(time, time, 11, &events);
                time += 120000;
            }
            MonitorStatus status{};
            // Down while i % 25000 is 0 to 20, that is 21 cycles or about 63 s. This includes i =
            // 0, so the history opens with a line that is down.
            const bool up = i % 25000 > 20;  // a short resync now and then
            std::snprintf(status.adslState, sizeof status.adslState, "%s", up ? "UP" : "DOWN");
            // A line that is down shows no rates (a rate beside DOWN is an unreadable record).
            if (up) {
                std::snprintf(status.upstream, sizeof status.upstream, "%d", 1024 - (i / 5000) % 3);
                // Steps down by 32 every 3000 cycles, from 8128 to 7936, and is back at 8128 after
                // 21 000 cycles.
                std::snprintf(status.downstream, sizeof status.downstream, "%d",
                              8128 - (i / 3000) % 7 * 32);
            } else {
                std::snprintf(status.upstream, sizeof status.upstream, "--");
                std::snprintf(status.downstream, sizeof status.downstream, "--");
            }
            std::snprintf(status.attenuation, sizeof status.attenuation, "%.1f",
                          32.5 + (i / 10000) % 3 * 0.5);
            // Both counts are running totals that carry on through outages and resyncs; they never
            // go back to zero.
            crc += (i % 97 == 0) ? 5 : 0;
            hec += (i % 311 == 0) ? 1 : 0;
            std::snprintf(status.crcCounter, sizeof status.crcCounter, "%llu",
                          static_cast<unsigned long long>(crc));
            std::snprintf(status.hecCounter, sizeof status.hecCounter, "%llu",
                          static_cast<unsigned long long>(hec));
            std::snprintf(status.pppoaState, sizeof status.pppoaState, "CONNECTED");
            std::snprintf(status.pppoeState, sizeof status.pppoeState, "NOTCONFIGURED");
            LineSample sample =
                SampleFromStatus(status, static_cast<unsigned long>(i + 1), time, time);
            const CycleFigures figures = tracker.OnCycle(&sample, &events);
            for (const WatchEvent& event : events) history.Append(EventRecord(event));
            // Without this the next cycle would write the same events again.
            events.clear();
            history.Append(CycleRecord(sample, figures));
        }
        history.Append(StopRecord(time, "interrupted"));
        return file;
    }();
    return path;
}

void BM_ReportSummary(benchmark::State& state) {
    // Fetched before the timed loop, so writing the week's file is not part of the measured time.
    const std::string& path = WeekHistory();
    std::size_t cycles = 0;
    for (auto _ : state) {
        HistoryData data;
        std::string error;
        ReadHistoryFile(path, &data, &error);
        const ReportSummary summary = Summarize(data);
        benchmark::DoNotOptimize(SummaryText(summary));
        // Counts the cycle records alone, without the start, stop and event records.
        cycles = data.cycles.size();
    }
    state.counters["records"] = static_cast<double>(cycles);
}
BENCHMARK(BM_ReportSummary)->Unit(benchmark::kMillisecond)->Iterations(3);

// Does the work of BM_ReportSummary and then draws the plot, so the difference between the two
// times is the cost of PlotSvg.
void BM_ReportSummaryAndPlot(benchmark::State& state) {
    const std::string& path = WeekHistory();
    for (auto _ : state) {
        HistoryData data;
        std::string error;
        ReadHistoryFile(path, &data, &error);
        benchmark::DoNotOptimize(SummaryText(Summarize(data)));
        benchmark::DoNotOptimize(PlotSvg(data, "week"));
    }
}
BENCHMARK(BM_ReportSummaryAndPlot)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Written out instead of BENCHMARK_MAIN because the history file has to be removed once the
// benchmarks have run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(WeekHistory().c_str());
    return 0;
}
