// The watch's reconnect and outage logic as one pure step: what the last call to Tallyr gave goes
// in, what to publish and what to do next comes out; it reads no clock and does no I/O.
#pragma once

#include <string>
#include <vector>

#include "line_watch/alarms.h"
#include "line_watch/cycle_tracker.h"
#include "line_watch/line_sample.h"
#include "line_watch/metrics.h"
#include "tallyr.h"

namespace line_watch {

// The watch's own waits; the defaults are the system's.
struct WatchWaits {
    TimeMs pollMs = 100;         // how often the published record is looked at
    int firstRetryMs = 1000;     // pause before the first new start after an end
    int longestRetryMs = 30000;  // the pause doubles up to this
    TimeMs bannerMs = 1000;      // the live view's outage banner is drawn again this often
};

struct WatchStepOptions {
    TrackerOptions tracker;
    std::vector<AlarmCondition> alarms;
    int cycles = 0;         // stop after this many cycles; 0: go on until stopped
    bool reconnect = true;  // a session that ends (or does not start) is started again
    WatchWaits waits;
};

// What the last call to Tallyr gave.
struct WatchNews {
    enum class Kind {
        kNothing,  // no call was due: time went by
        kStarted,  // StartMonitoring was called: `result` is what it returned
        kPolled,   // GetCpeStatusCycle was called: `result`, and the record and cycle it gave
    };
    Kind kind = Kind::kNothing;
    int result = 0;
    MonitorStatus status{};
    unsigned long cycle = 0;
};

// One thing to publish, in the order the step gives them.
struct WatchOutput {
    enum class Kind {
        kEvent,         // `event` for every output (and for the alarm program, an alarm's)
        kCycle,         // `status`, `sample`, `figures`: a cycle for every output
        kMetrics,       // `metrics` for /metrics and the metrics file
        kSessionEnded,  // the session ended with `result`; the next start in `retryMs`
        kRedraw,        // the live view drawn again: `outage` since `outageStart`, at `now`
    };
    Kind kind = Kind::kEvent;
    WatchEvent event;
    MonitorStatus status{};
    LineSample sample;
    CycleFigures figures;
    LineMetrics metrics;
    int result = 0;
    int retryMs = 0;
    bool outage = false;
    TimeMs outageStart = 0;  // steady clock, as `now`
    TimeMs now = 0;
    std::string retryText;  // the banner's "trying again in 4 s"; empty without one
    int raisedAlarms = 0;
};

enum class WatchAction {
    kPoll,   // read the published record (GetCpeStatusCycle)
    kStart,  // start a session (StartMonitoring)
    kStop,   // end the watch
};

enum class WatchStop {
    kNone,
    kCyclesDone,    // as many cycles as asked for were shown
    kSessionEnded,  // the session ended and is not to be started again: `result` says why
    kNotStarted,    // the first start failed and is not to be tried again: `result` says why
};

struct WatchDecision {
    std::vector<WatchOutput> outputs;  // to publish first, in this order
    WatchAction next = WatchAction::kStart;
    TimeMs at = 0;  // steady time from which `next` is due
    WatchStop stop = WatchStop::kNone;
    int result = 0;  // with kSessionEnded and kNotStarted: the library's result
};

// Scheduling and lengths follow `now`, a steady clock; `wall` gives the time stamps alone, so a
// wall clock set back or forward moves no attempt and lengthens no outage. The first action is
// a start, due at once (a WatchDecision as it is made).
class WatchStep {
  public:
    explicit WatchStep(WatchStepOptions options = WatchStepOptions());

    WatchDecision Step(TimeMs now, TimeMs wall, const WatchNews& news);

    const CycleTracker& tracker() const { return tracker_; }

  private:
    void OnStarted(TimeMs now, TimeMs wall, int result, WatchDecision* decision);
    void OnPolled(TimeMs now, TimeMs wall, const WatchNews& news, WatchDecision* decision);
    void OnCycle(TimeMs now, TimeMs wall, const WatchNews& news, WatchDecision* decision);
    void SessionEnded(TimeMs now, TimeMs wall, int result, WatchDecision* decision);
    // While an outage or a flap runs: flaps end, alarms follow the time, the banner counts down.
    void WhileDown(TimeMs now, TimeMs wall, WatchDecision* decision);
    void Publish(std::vector<WatchEvent>* events, WatchDecision* decision);
    void Redraw(TimeMs now, const std::string& retryText, WatchDecision* decision) const;

    WatchStepOptions options_;
    CycleTracker tracker_;
    AlarmSet alarms_;
    RetryDelay retryDelay_;
    LineMetrics metrics_;
    bool started_ = false;         // a start was tried
    bool sessionRunning_ = false;  // cycles may come
    bool stopped_ = false;
    unsigned long lastSessionCycle_ = 0;
    TimeMs retryAt_ = 0;
    bool redrawn_ = false;  // the live view was drawn: lastRedraw_ holds when
    TimeMs lastRedraw_ = 0;
    int shown_ = 0;
};

}  // namespace line_watch
