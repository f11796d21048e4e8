// The watch: one output per completed monitoring cycle of Tallyr, and monitoring started again,
// with a growing pause, whenever the session to the modem ends; WatchStep decides, this does.
#include "line_watch/monitor.h"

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

#include "line_watch/alarms.h"
#include "line_watch/cycle_tracker.h"
#include "line_watch/exit_codes.h"
#include "line_watch/history.h"
#include "line_watch/line_sample.h"
#include "line_watch/live_view.h"
#include "line_watch/metrics.h"
#include "line_watch/status_view.h"
#include "line_watch/tallyr_results.h"
#include "line_watch/watch_step.h"
#include "platform/console.h"
#include "platform/profile.h"

namespace line_watch {

namespace {

constexpr int kInterruptStopMs = 900;  // Ctrl-C: longest wait for the session's end

// What begins each message on the error stream: the program's name ("kitctl: ").
std::string Prefix(const MonitorRequest& request) {
    return request.program.empty() ? "" : request.program + ": ";
}

std::string ModemAddress(const MonitorRequest& request) {
    if (!request.address.empty()) return request.address;
    char address[64] = {0};
    platform::ReadProfileString("Telnet", "IpAddress", "", address, sizeof address,
                                request.settingsPath.c_str());
    return address;
}

// Everything the watch writes to, so that one call hands an event or a cycle to all of them.
class WatchOutputs {
  public:
    WatchOutputs(const MonitorRequest& request, bool live, AlarmProgram* program)
        : request_(request), live_(live), program_(program) {}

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
            if (fresh) csv_ << StatusCsvHeader() << "\n" << std::flush;
        }
        if (!request_.historyPath.empty() && !history_.Open(request_.historyPath, error)) {
            return kExitCantCreate;
        }
        // The metrics file is written once before the first cycle (nothing known yet), so
        // that a file that cannot be made is refused at the start, as the CSV and history are.
        if (!request_.metricsFile.empty() &&
            !WriteMetricsFile(request_.metricsFile, LineMetrics{}, error)) {
            return kExitCantCreate;
        }
        if (!request_.listen.empty()) {
            std::string host;
            int port = 0;
            if (!ParseListenAddress(request_.listen, &host, &port, error)) return kExitUsage;
            server_ = StartMetricsServer(host, port, error);
            // A build without a server is asked for something it does not offer; a port that
            // cannot be taken is a service that is not available.
            if (!server_) return MetricsServerAvailable() ? kExitUnavailable : kExitUsage;
        }
        return kExitOk;
    }

    // One thing the step gave, to where it goes.
    void Publish(const WatchOutput& output) {
        switch (output.kind) {
            case WatchOutput::Kind::kEvent:
                Event(output.event);
                break;
            case WatchOutput::Kind::kCycle:
                Cycle(output.status, output.sample, output.figures);
                break;
            case WatchOutput::Kind::kMetrics:
                Metrics(output.metrics);
                break;
            case WatchOutput::Kind::kSessionEnded:
                // The live table shows the outage itself; elsewhere a line on the error stream
                // does.
                if (!live_) {
                    std::cerr << Prefix(request_) << TallyrResultText(output.result)
                              << "; monitoring starts again in " << output.retryMs / 1000 << " s\n";
                }
                break;
            case WatchOutput::Kind::kRedraw:
                Redraw(output);
                break;
        }
    }

    void History(const nlohmann::ordered_json& record) {
        if (history_.isOpen() && !history_.Append(record) && !historyFailed_) {
            historyFailed_ = true;
            std::cerr << Prefix(request_) << "writing the history file " << request_.historyPath
                      << " failed\n";
        }
    }

    // An event to every output; an alarm's to the alarm program too.
    void Event(const WatchEvent& event) {
        History(EventRecord(event));
        live_state_.recent.push_back(event);
        while (live_state_.recent.size() > 5) live_state_.recent.pop_front();
        if (request_.json) {
            std::cout << OneLine(EventRecord(event)) << "\n" << std::flush;
        } else if (!live_) {
            std::cout << "event: " << EventLine(event) << "\n" << std::flush;
        }
        std::string error;
        if ((event.kind == kAlarmRaised || event.kind == kAlarmCleared) && !program_->empty() &&
            !program_->Run(event, &error)) {
            std::cerr << Prefix(request_) << error << "\n";
        }
    }

    void Cycle(const MonitorStatus& status, const LineSample& sample, const CycleFigures& figures) {
        History(CycleRecord(sample, figures));
        const std::string stamp = IsoTime(sample.time).substr(0, 19) + "Z";
        if (csv_.is_open()) csv_ << StatusCsvRow(status, stamp) << "\n" << std::flush;
        live_state_.haveCycle = true;
        live_state_.status = status;
        live_state_.sample = sample;
        live_state_.figures = figures;
        if (request_.json) {
            std::cout << OneLine(CycleRecord(sample, figures)) << "\n" << std::flush;
        } else if (!live_) {
            std::cout << CycleTable(status, sample, figures) << std::flush;
        }
    }

    void Metrics(const LineMetrics& metrics) {
        if (server_) server_->Update(metrics);
        std::string error;
        if (!request_.metricsFile.empty() &&
            !WriteMetricsFile(request_.metricsFile, metrics, &error) && !metricsFailed_) {
            metricsFailed_ = true;
            std::cerr << Prefix(request_) << error << "\n";
        }
    }

    // The live table, drawn again from the top of the screen.
    void Redraw(const WatchOutput& redraw) {
        if (!live_) return;
        live_state_.outage = redraw.outage;
        live_state_.outageStart = redraw.outageStart;
        live_state_.now = redraw.now;
        live_state_.retryText = redraw.retryText;
        live_state_.raisedAlarms = redraw.raisedAlarms;
        std::cout << "\x1b[H\x1b[2J" << LiveTable(live_state_) << std::flush;
    }

  private:
    const MonitorRequest& request_;
    bool live_;
    AlarmProgram* program_;
    std::ofstream csv_;
    HistoryFile history_;
    bool historyFailed_ = false;
    bool metricsFailed_ = false;
    std::unique_ptr<MetricsServer> server_;
    LiveState live_state_;
};

// Stops Tallyr's session and gives the exit code. The session ends on a thread of its own, so
// that Ctrl-C is answered within a second even when the library takes longer; a second Ctrl-C
// does not wait at all.
int EndSession(StopMonitoringFn stop, const std::string& prefix, int exitCode) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread stopper([stop, done, prefix] {
        if (stop() != 0) std::cerr << prefix << "the monitoring thread did not end in time\n";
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
    if (exitCode == kExitInterrupted) std::cerr << prefix << "monitoring stopped\n";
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

}  // namespace

int Monitor(const MonitorRequest& request, const TallyrCalls& tallyr) {
    std::string error;
    const int set = tallyr.setTelnetParam(
        request.settingsPath.c_str(), request.address.empty() ? nullptr : request.address.c_str(),
        request.login.empty() ? nullptr : request.login.c_str(),
        request.passwordGiven ? request.password.c_str() : nullptr);
    if (set == TALLYR_NO_SETTINGS_FILE) {
        std::cerr << Prefix(request) << TallyrResultText(set) << ": " << request.settingsPath
                  << "\n";
        return ExitCodeForResult(set);
    }
    if (set == TALLYR_ADDRESS_INVALID) {
        std::cerr << Prefix(request)
                  << "note: the modem address is not a dotted address; it is looked up "
                     "as a host name\n";
    }
    const bool live = platform::StdoutIsTerminal() && !request.json;
    AlarmProgram program(request.onAlarm);
    WatchOutputs out(request, live, &program);
    const int opened = out.Open(&error);
    if (opened != kExitOk) {
        std::cerr << Prefix(request) << error << "\n";
        return opened;
    }
    const std::string modem = ModemAddress(request);
    WatchStepOptions options;
    options.tracker.rateTolerance = request.rateTolerancePercent / 100.0;
    options.alarms = request.alarms;
    options.cycles = request.cycles;
    options.reconnect = request.reconnect;
    WatchStep step(options);

    platform::InstallInterruptHandler();
    out.History(StartRecord(NowMs(), modem));
    if (live) std::cerr << Prefix(request) << "watching the modem at " << modem << "\n";

    // What the step decides is done here: the library called when its action is due, and what
    // it gives published. Pauses are scheduled and lengths measured on the steady clock, so a
    // wall clock set back an hour holds neither the next attempt nor the outage alarm.
    int exitCode = kExitOk;
    std::string stopReason = "cycles done";
    std::vector<std::string> failures;
    WatchDecision decision;  // the first: a start, due at once
    for (;;) {
        if (platform::InterruptRequested()) {
            exitCode = kExitInterrupted;
            stopReason = "interrupted";
            break;
        }
        const TimeMs now = SteadyMs();
        WatchNews news;
        if (now >= decision.at && decision.next == WatchAction::kStart) {
            news.kind = WatchNews::Kind::kStarted;
            news.result = tallyr.startMonitoring();
        } else if (now >= decision.at && decision.next == WatchAction::kPoll) {
            news.kind = WatchNews::Kind::kPolled;
            news.result = tallyr.getCpeStatusCycle(&news.status, &news.cycle);
        }
        decision = step.Step(now, NowMs(), news);
        for (const WatchOutput& output : decision.outputs) out.Publish(output);
        if (decision.next == WatchAction::kStop) {
            if (decision.stop == WatchStop::kNotStarted) {
                std::cerr << Prefix(request)
                          << "monitoring did not start: " << TallyrResultText(decision.result)
                          << "\n";
                return ExitCodeForResult(decision.result);
            }
            if (decision.stop == WatchStop::kSessionEnded) {
                std::cerr << Prefix(request) << TallyrResultText(decision.result) << "\n";
                exitCode = ExitCodeForResult(decision.result);
                stopReason = "session ended";
            }
            break;
        }
        program.Reap(&failures);
        for (const std::string& failure : failures) std::cerr << Prefix(request) << failure << "\n";
        failures.clear();
        // Until the next action is due, but never longer than a poll: Ctrl-C and the alarm
        // programs are looked at as often.
        const TimeMs pollMs = options.waits.pollMs;
        const TimeMs wait = std::min(pollMs, std::max<TimeMs>(0, decision.at - SteadyMs()));
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
    out.History(StopRecord(NowMs(), stopReason));
    program.Finish(exitCode == kExitInterrupted ? 0 : 5000);
    return EndSession(tallyr.stopMonitoring, Prefix(request), exitCode);
}

}  // namespace line_watch
