// `kitctl monitor`: watches the line through Tallyr, one output per completed monitoring cycle,
// and starts monitoring again, with a growing pause, whenever the session to the modem ends.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "commands.h"
#include "kit_libraries.h"
#include "line_watch/alarms.h"
#include "line_watch/cycle_tracker.h"
#include "line_watch/history.h"
#include "line_watch/line_sample.h"
#include "line_watch/live_view.h"
#include "line_watch/metrics.h"
#include "line_watch/status_view.h"
#include "messages.h"
#include "platform/console.h"
#include "platform/profile.h"

namespace kitctl {

namespace {

constexpr int kPollMs = 100;            // how often the published record is looked at
constexpr int kFirstRetryMs = 1000;     // pause before the first new start after an end
constexpr int kLongestRetryMs = 30000;  // the pause doubles up to this
constexpr int kInterruptStopMs = 900;   // Ctrl-C: longest wait for the session's end

std::string ModemAddress(const MonitorRequest& request) {
    if (!request.address.empty()) return request.address;
    char address[64] = {0};
    platform::ReadProfileString("Telnet", "IpAddress", "", address, sizeof address,
                                request.settingsPath.c_str());
    return address;
}

// `steady` is the steady clock's time (line_watch::SteadyMs).
line_watch::AlarmInputs InputsOf(const line_watch::CycleTracker& tracker,
                                 line_watch::TimeMs steady) {
    line_watch::AlarmInputs in;
    if (tracker.hasLast()) {
        const line_watch::LineSample& s = tracker.last();
        const line_watch::CycleFigures& f = tracker.lastFigures();
        in.haveCycle = true;
        in.hasUpstream = s.hasUpstream && s.adslUp;
        in.hasDownstream = s.hasDownstream && s.adslUp;
        in.hasAttenuation = s.hasAttenuation;
        in.upstream = s.upstream;
        in.downstream = s.downstream;
        in.attenuation = s.attenuation;
        in.hecPerMin = static_cast<double>(f.hecPerMin);
        in.crcPerMin = static_cast<double>(f.crcPerMin);
        in.hecDelta = static_cast<double>(f.hecDelta);
        in.crcDelta = static_cast<double>(f.crcDelta);
        // An unreadable record leaves the line's state as it was last read.
        in.lineDown = tracker.lineKnownUp() ? 0 : 1;
    }
    in.outagesPerHour = static_cast<double>(tracker.outagesLastHour(steady));
    in.resyncsPerHour = static_cast<double>(tracker.resyncsLastHour(steady));
    in.flapping = tracker.flapping() ? 1 : 0;
    in.outageSeconds =
        tracker.inOutage() ? static_cast<double>(steady - tracker.outageSteadyStart()) / 1000.0 : 0;
    return in;
}

// Everything the watch writes to, so that one call hands an event or a cycle to all of them.
class WatchOutputs {
  public:
    WatchOutputs(const MonitorRequest& request, bool live) : request_(request), live_(live) {}

    // kExitOk, or the exit code with a message in *error.
    int Open(std::string* error) {
        if (!request_.csvPath.empty()) {
            std::ifstream existing(request_.csvPath);
            const bool fresh = !existing || existing.peek() == std::ifstream::traits_type::eof();
            csv_.open(request_.csvPath, std::ios::app);
            if (!csv_) {
                *error = "cannot write " + request_.csvPath;
                return kExitCantCreate;
            }
            if (fresh) csv_ << line_watch::StatusCsvHeader() << "\n" << std::flush;
        }
        if (!request_.historyPath.empty() && !history_.Open(request_.historyPath, error)) {
            return kExitCantCreate;
        }
        // The metrics file is written once before the first cycle (nothing known yet), so
        // that a file that cannot be made is refused at the start, as the CSV and history are.
        if (!request_.metricsFile.empty() &&
            !line_watch::WriteMetricsFile(request_.metricsFile, line_watch::LineMetrics{}, error)) {
            return kExitCantCreate;
        }
        if (!request_.listen.empty()) {
            std::string host;
            int port = 0;
            if (!line_watch::ParseListenAddress(request_.listen, &host, &port, error))
                return kExitUsage;
            server_ = line_watch::StartMetricsServer(host, port, error);
            // A build without a server is asked for something it does not offer; a port that
            // cannot be taken is a service that is not available.
            if (!server_)
                return line_watch::MetricsServerAvailable() ? kExitUnavailable : kExitUsage;
        }
        return kExitOk;
    }

    void History(const nlohmann::ordered_json& record) {
        if (history_.isOpen() && !history_.Append(record) && !historyFailed_) {
            historyFailed_ = true;
            std::cerr << "kitctl: writing the history file " << request_.historyPath << " failed\n";
        }
    }

    void Event(const line_watch::WatchEvent& event) {
        History(line_watch::EventRecord(event));
        live_state_.recent.push_back(event);
        while (live_state_.recent.size() > 5) live_state_.recent.pop_front();
        if (request_.json) {
            std::cout << line_watch::OneLine(line_watch::EventRecord(event)) << "\n" << std::flush;
        } else if (!live_) {
            std::cout << "event: " << line_watch::EventLine(event) << "\n" << std::flush;
        }
    }

    void Cycle(const MonitorStatus& status, const line_watch::LineSample& sample,
               const line_watch::CycleFigures& figures) {
        History(line_watch::CycleRecord(sample, figures));
        const std::string stamp = line_watch::IsoTime(sample.time).substr(0, 19) + "Z";
        if (csv_.is_open()) csv_ << line_watch::StatusCsvRow(status, stamp) << "\n" << std::flush;
        live_state_.haveCycle = true;
        live_state_.status = status;
        live_state_.sample = sample;
        live_state_.figures = figures;
        if (request_.json) {
            std::cout << line_watch::OneLine(line_watch::CycleRecord(sample, figures)) << "\n"
                      << std::flush;
        } else if (!live_) {
            std::cout << line_watch::CycleTable(status, sample, figures) << std::flush;
        }
    }

    void Metrics(const line_watch::LineMetrics& metrics) {
        if (server_) server_->Update(metrics);
        std::string error;
        if (!request_.metricsFile.empty() &&
            !line_watch::WriteMetricsFile(request_.metricsFile, metrics, &error) &&
            !metricsFailed_) {
            metricsFailed_ = true;
            std::cerr << "kitctl: " << error << "\n";
        }
    }

    // The live table, drawn again from the top of the screen; `steady` is the steady clock.
    void Redraw(const line_watch::CycleTracker& tracker, line_watch::TimeMs steady,
                const std::string& retry, int raisedAlarms) {
        if (!live_) return;
        live_state_.outage = tracker.inOutage();
        live_state_.outageStart = tracker.outageSteadyStart();
        live_state_.now = steady;
        live_state_.retryText = retry;
        live_state_.raisedAlarms = raisedAlarms;
        std::cout << "\x1b[H\x1b[2J" << line_watch::LiveTable(live_state_) << std::flush;
    }

  private:
    const MonitorRequest& request_;
    bool live_;
    std::ofstream csv_;
    line_watch::HistoryFile history_;
    bool historyFailed_ = false;
    bool metricsFailed_ = false;
    std::unique_ptr<line_watch::MetricsServer> server_;
    line_watch::LiveState live_state_;
};

}  // namespace

int Monitor(const MonitorRequest& request) {
    LoadedLibrary tallyr;
    TallyrApi api;
    GetCpeStatusCycleFn getCpeStatusCycle = nullptr;
    std::string error;
    if (!tallyr.Load(LibraryFolder(request.libDir), "Tallyr", &error) ||
        !api.Bind(tallyr, &error) || !tallyr.Get("GetCpeStatusCycle", &getCpeStatusCycle, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitLibraryMissing;
    }
    std::vector<line_watch::AlarmCondition> conditions;
    for (const std::string& text : request.alarms) {
        line_watch::AlarmCondition condition;
        if (!line_watch::ParseAlarm(text, &condition, &error)) {
            std::cerr << "kitctl: " << error << "\n";
            return kExitUsage;
        }
        conditions.push_back(condition);
    }
    const int set = api.setTelnetParam(request.settingsPath.c_str(),
                                       request.address.empty() ? nullptr : request.address.c_str(),
                                       request.login.empty() ? nullptr : request.login.c_str(),
                                       request.passwordGiven ? request.password.c_str() : nullptr);
    if (set == TALLYR_NO_SETTINGS_FILE) {
        std::cerr << "kitctl: " << TallyrResultText(set) << ": " << request.settingsPath << "\n";
        return ExitCodeForResult(set);
    }
    if (set == TALLYR_ADDRESS_INVALID) {
        std::cerr << "kitctl: note: the modem address is not a dotted address; it is looked up "
                     "as a host name\n";
    }
    const bool live = platform::StdoutIsTerminal() && !request.json;
    WatchOutputs out(request, live);
    const int opened = out.Open(&error);
    if (opened != kExitOk) {
        std::cerr << "kitctl: " << error << "\n";
        return opened;
    }
    const std::string modem = ModemAddress(request);
    line_watch::TrackerOptions trackerOptions;
    trackerOptions.rateTolerance = request.rateTolerancePercent / 100.0;
    line_watch::CycleTracker tracker(trackerOptions);
    line_watch::AlarmSet alarms(conditions);
    line_watch::AlarmProgram program(request.onAlarm);
    line_watch::LineMetrics metrics;

    platform::InstallInterruptHandler();
    out.History(line_watch::StartRecord(line_watch::NowMs(), modem));
    if (live) std::cerr << "kitctl: watching the modem at " << modem << "\n";

    auto handle = [&](std::vector<line_watch::WatchEvent>& events) {
        for (const line_watch::WatchEvent& event : events) {
            out.Event(event);
            if ((event.kind == line_watch::kAlarmRaised ||
                 event.kind == line_watch::kAlarmCleared) &&
                !program.empty() && !program.Run(event, &error)) {
                std::cerr << "kitctl: " << error << "\n";
            }
        }
        events.clear();
    };

    int started = api.startMonitoring();
    if (started != 0 && !request.reconnect) {
        std::cerr << "kitctl: monitoring did not start: " << TallyrResultText(started) << "\n";
        return ExitCodeForResult(started);
    }
    bool sessionRunning = started == 0;
    unsigned long lastSessionCycle = 0;
    // Pauses are scheduled and lengths measured on the steady clock (`now` below): a wall clock
    // set back an hour would otherwise hold the next attempt and the outage alarm for that hour.
    // The wall clock gives the time stamps alone.
    line_watch::RetryDelay retryDelay(kFirstRetryMs, kLongestRetryMs);
    line_watch::TimeMs retryAt = 0;
    int shown = 0;
    int exitCode = kExitOk;
    std::string stopReason = "cycles done";
    std::vector<line_watch::WatchEvent> events;
    std::vector<std::string> failures;
    line_watch::TimeMs lastRedraw = 0;

    auto sessionEnded = [&](int result, line_watch::TimeMs now) {
        tracker.OnSessionEnded(line_watch::NowMs(), now, result, &events);
        const int retryMs = retryDelay.OnSessionEnded();
        retryAt = now + retryMs;
        // The live table shows the outage itself; elsewhere a line on the error stream does.
        if (!live) {
            std::cerr << "kitctl: " << TallyrResultText(result) << "; monitoring starts again in "
                      << retryMs / 1000 << " s\n";
        }
        metrics.sessionUp = false;
        metrics.outages = tracker.outages();
        alarms.Evaluate(InputsOf(tracker, now), line_watch::NowMs(), &events);
        handle(events);
        out.Metrics(metrics);
    };
    if (!sessionRunning) sessionEnded(started, line_watch::SteadyMs());

    for (;;) {
        if (platform::InterruptRequested()) {
            exitCode = kExitInterrupted;
            stopReason = "interrupted";
            break;
        }
        const line_watch::TimeMs now = line_watch::SteadyMs();
        const line_watch::TimeMs wallNow = line_watch::NowMs();
        if (sessionRunning) {
            MonitorStatus status{};
            unsigned long cycle = 0;
            const int result = getCpeStatusCycle(&status, &cycle);
            if (result == TALLYR_OK && cycle > lastSessionCycle) {
                lastSessionCycle = cycle;
                line_watch::LineSample sample =
                    line_watch::SampleFromStatus(status, cycle, wallNow, now);
                const line_watch::CycleFigures figures = tracker.OnCycle(&sample, &events);
                retryDelay.OnCycle(tracker.flapping());
                alarms.Evaluate(InputsOf(tracker, now), wallNow, &events);
                // The cycle's events come first: they tell what led to the figures below them.
                handle(events);
                out.Cycle(status, sample, figures);
                metrics.haveCycle = tracker.lineKnown();
                metrics.sessionUp = true;
                metrics.lineUp = tracker.lineKnownUp();
                // A rate the modem still shows while the line is down is no rate of the line.
                metrics.hasUpstream = sample.hasUpstream && sample.adslUp;
                metrics.hasDownstream = sample.hasDownstream && sample.adslUp;
                metrics.hasAttenuation = sample.hasAttenuation;
                metrics.upstreamBytes = sample.upstream * 1000 / 8;
                metrics.downstreamBytes = sample.downstream * 1000 / 8;
                metrics.attenuationDb = sample.attenuation;
                metrics.pppoaState = sample.pppoaState;
                metrics.pppoeState = sample.pppoeState;
                metrics.hecTotal = figures.hecTotal;
                metrics.crcTotal = figures.crcTotal;
                metrics.cycles = tracker.cycles();
                metrics.resyncs = tracker.resyncs();
                metrics.outages = tracker.outages();
                if (sample.adslUp) {
                    metrics.lastGoodCycleSeconds = static_cast<double>(wallNow) / 1000.0;
                }
                out.Metrics(metrics);
                out.Redraw(tracker, now, "", alarms.raisedCount());
                lastRedraw = now;
                ++shown;
                if (request.cycles > 0 && shown >= request.cycles) break;
            } else if (result != TALLYR_OK && result != TALLYR_STATUS_BUSY) {
                sessionRunning = false;
                if (!request.reconnect) {
                    std::cerr << "kitctl: " << TallyrResultText(result) << "\n";
                    exitCode = ExitCodeForResult(result);
                    stopReason = "session ended";
                    break;
                }
                sessionEnded(result, now);
                out.Redraw(tracker, now, "", alarms.raisedCount());
            }
        } else if (now >= retryAt) {
            lastSessionCycle = 0;
            started = api.startMonitoring();
            if (started == 0) {
                sessionRunning = true;
            } else {
                sessionEnded(started, now);
            }
        }
        if (tracker.inOutage() || tracker.flapping()) {
            tracker.CheckFlap(wallNow, now, &events);
            alarms.Evaluate(InputsOf(tracker, now), wallNow, &events);
            handle(events);
            if (tracker.inOutage() && now - lastRedraw >= 1000) {
                const std::string retry =
                    sessionRunning
                        ? "connecting"
                        : "trying again in " +
                              std::to_string(std::max<line_watch::TimeMs>(0, retryAt - now) / 1000 +
                                             1) +
                              " s";
                out.Redraw(tracker, now, retry, alarms.raisedCount());
                lastRedraw = now;
            }
        }
        program.Reap(&failures);
        for (const std::string& failure : failures) std::cerr << "kitctl: " << failure << "\n";
        failures.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    out.History(line_watch::StopRecord(line_watch::NowMs(), stopReason));
    program.Finish(exitCode == kExitInterrupted ? 0 : 5000);

    // The session ends on a thread of its own, so that Ctrl-C is answered within a second even
    // when the library takes longer; a second Ctrl-C does not wait at all.
    auto done = std::make_shared<std::atomic<bool>>(false);
    StopMonitoringFn stop = api.stopMonitoring;
    std::thread stopper([stop, done] {
        if (stop() != 0) std::cerr << "kitctl: the monitoring thread did not end in time\n";
        done->store(true);
    });
    const int interruptsBefore = platform::InterruptCount();
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(exitCode == kExitInterrupted ? kInterruptStopMs : 30000);
    while (!done->load() && std::chrono::steady_clock::now() < deadline) {
        if (platform::InterruptCount() > interruptsBefore || platform::InterruptCount() >= 2) {
            exitCode = kExitInterrupted;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (exitCode == kExitInterrupted) std::cerr << "kitctl: monitoring stopped\n";
    if (!done->load()) {
        // The library's thread still runs: it must not be unloaded under it, so the process
        // ends here, its files already flushed.
        std::cout << std::flush;
        std::cerr << std::flush;
        std::_Exit(exitCode == kExitOk ? kExitInternal : exitCode);
    }
    stopper.join();
    return exitCode;
}

}  // namespace kitctl
