// The watch's memory between cycles: error increases per cycle and per minute, and the events
// that a change from one cycle to the next, or a lost session, makes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "line_watch/line_sample.h"

namespace line_watch {

// Something worth a line of its own in the history and the live view.
struct WatchEvent {
    std::string kind;  // see the kinds below
    TimeMs time = 0;
    std::string text;  // one line for people
    // outage_end: the outage's span and the result code of the session that ended; outage_begin
    // carries the start and the result alone.
    TimeMs start = 0;
    TimeMs end = 0;
    TimeMs durationMs = 0;  // outage_end: the length on the steady clock (end less start may not
                            // be it when the wall clock was set meanwhile)
    int result = 0;
    // alarm_raised / alarm_cleared: the alarm's expression and the value that tripped it.
    std::string alarm;
    double value = 0;
};

// Event kinds.
constexpr const char* kLineDown = "line_down";          // the ADSL line went down (resync)
constexpr const char* kLineUp = "line_up";              // ... and came back
constexpr const char* kRateChange = "rate_change";      // a rate moved beyond the tolerance
constexpr const char* kPppChange = "ppp_change";        // a PPP profile changed state
constexpr const char* kCounterReset = "counter_reset";  // HEC or CRC went back (modem reboot)
constexpr const char* kOutageBegin = "outage_begin";    // the session to the modem ended
constexpr const char* kOutageEnd = "outage_end";        // cycles come again
constexpr const char* kUnreadable = "line_unreadable";  // a record whose state and rates disagree
constexpr const char* kFlapBegin = "flap_begin";        // drops came too often (see below)
constexpr const char* kFlapEnd = "flap_end";            // ... and have calmed down
constexpr const char* kCrcIncrease = "crc_increase";    // the CRC counter went up this cycle
constexpr const char* kHecIncrease = "hec_increase";    // the HEC counter went up this cycle
constexpr const char* kAlarmRaised = "alarm_raised";
constexpr const char* kAlarmCleared = "alarm_cleared";

// What one cycle adds to the picture.
struct CycleFigures {
    std::uint64_t hecDelta = 0;  // increase since the cycle before (never negative)
    std::uint64_t crcDelta = 0;
    std::uint64_t hecPerMin = 0;  // increase within the last 60 s, this cycle included
    std::uint64_t crcPerMin = 0;
    std::uint64_t hecTotal = 0;  // increases since the watch began
    std::uint64_t crcTotal = 0;
};

struct TrackerOptions {
    double rateTolerance = 0.05;  // a relative rate change beyond this is an event
    TimeMs minuteMs = 60000;      // the per-minute window
    // The line flaps while this many drops (outages and resyncs) began within the flap window.
    int flapDrops = 3;
    TimeMs flapWindowMs = 600000;
    TimeMs cyclePeriodMs = 3000;  // Tallyr's pause between cycles, until one has been measured
};

class CycleTracker {
  public:
    explicit CycleTracker(const TrackerOptions& options = TrackerOptions()) : options_(options) {}

    // A completed cycle: numbers it (sample->cycle), gives its figures and adds its events.
    CycleFigures OnCycle(LineSample* sample, std::vector<WatchEvent>* events);
    // The session to the modem ended with `result` (9, 10, 11) at wall time `time`, steady time
    // `steady`: an outage begins, unless one already runs (a failed reconnection is part of the
    // same outage). It is dated from the first cycle that did not come: one cycle period after
    // the session's last cycle (or when the session ended, when that is earlier or the session
    // gave no cycle), so a modem that fell silent long before its session was given up does not
    // make the outage short.
    void OnSessionEnded(TimeMs time, TimeMs steady, int result, std::vector<WatchEvent>* events);
    // Drops (outages and resyncs) that began within the last hour before `steady`.
    std::uint64_t outagesLastHour(TimeMs steady) const;
    std::uint64_t resyncsLastHour(TimeMs steady) const;
    bool flapping() const { return flapping_; }
    // The line's state as last read (an unreadable record does not change it).
    bool lineKnown() const { return hasKnownState_; }
    bool lineKnownUp() const { return hasKnownState_ && knownUp_; }
    // Ends a flap once the drops within the window fall below the threshold; the watch calls it
    // while no cycle comes, OnCycle calls it itself.
    void CheckFlap(TimeMs time, TimeMs steady, std::vector<WatchEvent>* events);

    bool inOutage() const { return inOutage_; }
    TimeMs outageStart() const { return outageStart_; }              // wall clock
    TimeMs outageSteadyStart() const { return outageSteadyStart_; }  // steady clock
    std::uint64_t cycles() const { return cycles_; }
    std::uint64_t outages() const { return outages_; }
    std::uint64_t resyncs() const { return resyncs_; }
    const CycleFigures& lastFigures() const { return figures_; }
    bool hasLast() const { return hasLast_; }
    const LineSample& last() const { return last_; }

  private:
    static std::uint64_t Increase(bool hasBefore, std::uint64_t before, bool hasNow,
                                  std::uint64_t now, bool* reset);
    void RateEvent(const char* name, bool hasNow, double now, double* base, TimeMs time,
                   std::vector<WatchEvent>* events);

    void Drop(std::deque<TimeMs>* drops, TimeMs time, TimeMs steady,
              std::vector<WatchEvent>* events);
    std::uint64_t DropsWithin(TimeMs window, TimeMs steady) const;

    TrackerOptions options_;
    // The last values read: an unreadable counter leaves them as they were, so the next
    // readable one takes the whole increase since.
    bool hasHec_ = false, hasCrc_ = false;
    std::uint64_t hec_ = 0, crc_ = 0;
    // The line's state at the last readable record (an unreadable one changes nothing).
    bool hasKnownState_ = false;
    bool knownUp_ = false;
    TimeMs periodMs_ = 0;  // measured between two cycles of one session; 0: not yet
    std::deque<TimeMs> outageTimes_, resyncTimes_;  // steady times of the drops' beginnings
    bool flapping_ = false;
    bool hasLast_ = false;
    LineSample last_;
    CycleFigures figures_;
    std::uint64_t cycles_ = 0;
    std::uint64_t outages_ = 0;
    std::uint64_t resyncs_ = 0;
    // The rates against which a change is measured: those at the last rate event.
    double upstreamBase_ = 0;
    double downstreamBase_ = 0;
    bool inOutage_ = false;
    TimeMs outageStart_ = 0;
    TimeMs outageSteadyStart_ = 0;
    int outageResult_ = 0;
    // Increases of the last minute: (steady time, hec, crc).
    struct Step {
        TimeMs time;
        std::uint64_t hec;
        std::uint64_t crc;
    };
    std::deque<Step> minute_;
};

// The pause before the watch starts a session again: it doubles with each end, up to the
// longest, and falls back to the first after a good cycle, but not while the line flaps: a
// session that gives a cycle or two and drops again is no sign that the modem is well.
class RetryDelay {
  public:
    RetryDelay(int firstMs, int longestMs) : first_(firstMs), longest_(longestMs), next_(firstMs) {}
    // The pause after a session ended (or did not start).
    int OnSessionEnded() {
        const int pause = next_;
        next_ = next_ > longest_ / 2 ? longest_ : next_ * 2;
        return pause;
    }
    void OnCycle(bool flapping) {
        if (!flapping) next_ = first_;
    }

  private:
    int first_, longest_, next_;
};

}  // namespace line_watch
