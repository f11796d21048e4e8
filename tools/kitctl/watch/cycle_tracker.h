// The watch's memory between cycles: error increases per cycle and per minute, and the events
// that a change from one cycle to the next, or a lost session, makes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "watch/line_sample.h"

namespace kitctl {
namespace watch {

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
};

class CycleTracker {
  public:
    explicit CycleTracker(const TrackerOptions& options = TrackerOptions()) : options_(options) {}

    // A completed cycle: numbers it (sample->cycle), gives its figures and adds its events.
    CycleFigures OnCycle(LineSample* sample, std::vector<WatchEvent>* events);
    // The session to the modem ended with `result` (9, 10, 11) at wall time `time`, steady time
    // `steady`: an outage begins, unless one already runs (a failed reconnection is part of the
    // same outage).
    void OnSessionEnded(TimeMs time, TimeMs steady, int result, std::vector<WatchEvent>* events);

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

    TrackerOptions options_;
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

}  // namespace watch
}  // namespace kitctl
