// The watch's memory between cycles: error increases per cycle and per minute, and the events
// that a change from one cycle to the next, or a lost session, makes.
#include "watch/cycle_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kitctl {
namespace watch {

namespace {

std::string Seconds(TimeMs ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

std::string StateText(const std::string& state) {
    return state.empty() ? "(none)" : state;
}

}  // namespace

// Returns the growth of one counter, or 0 when either cycle lacks it, so the first cycle adds
// nothing. `reset` is set but never cleared here, which lets the HEC and CRC calls share one flag.
// Going from 500 to 12 gives 0 and sets the flag; a following 20 then gives 8.
std::uint64_t CycleTracker::Increase(bool hasBefore, std::uint64_t before, bool hasNow,
                                     std::uint64_t now, bool* reset) {
    if (!hasBefore || !hasNow) return 0;
    if (now < before) {
        // The modem counts from zero again (a reboot): the new value is the new base.
        *reset = true;
        return 0;
    }
    return now - before;
}

void CycleTracker::RateEvent(const char* name, bool hasNow, double now, double* base, TimeMs time,
                             std::vector<WatchEvent>* events) {
    if (!hasNow) return;
    // The base moves only when an event is made, so slow drift adds up instead of slipping
    // through. With a tolerance of 0.05 and a base of 8000, 8300 passes silently, while a later
    // 8500 is 500 away, beyond 400, and becomes the new base. A base of 0 means no rate yet: the
    // first one is taken without an event.
    if (*base > 0 && std::fabs(now - *base) > options_.rateTolerance * *base) {
        char text[128];
        std::snprintf(text, sizeof text, "%s rate %.0f -> %.0f kbit/s", name, *base, now);
        WatchEvent event;
        event.kind = kRateChange;
        event.time = time;
        event.text = text;
        event.value = now;
        events->push_back(event);
        *base = now;
    } else if (*base <= 0) {
        *base = now;
    }
}

CycleFigures CycleTracker::OnCycle(LineSample* sample, std::vector<WatchEvent>* events) {
    sample->cycle = ++cycles_;
    const TimeMs time = sample->time;
    const TimeMs steady = sample->steady;
    // The first completed cycle closes the outage, ahead of any other event of that cycle. The
    // length comes from the steady clock, so setting the wall clock meanwhile does not distort it.
    if (inOutage_) {
        WatchEvent event;
        event.kind = kOutageEnd;
        event.time = time;
        event.start = outageStart_;
        event.end = time;
        event.durationMs = std::max<TimeMs>(0, steady - outageSteadyStart_);
        event.result = outageResult_;
        event.text = "modem reachable again after " + Seconds(event.durationMs) +
                     " (the session had ended with result " + std::to_string(outageResult_) + ")";
        events->push_back(event);
        inOutage_ = false;
    }
    CycleFigures figures;
    bool reset = false;
    // `last_` outlives an outage, so errors counted by the modem meanwhile fall into the first
    // cycle after it.
    figures.hecDelta =
        Increase(hasLast_ && last_.hasHec, last_.hec, sample->hasHec, sample->hec, &reset);
    figures.crcDelta =
        Increase(hasLast_ && last_.hasCrc, last_.crc, sample->hasCrc, sample->crc, &reset);
    if (reset) {
        WatchEvent event;
        event.kind = kCounterReset;
        event.time = time;
        event.text = "error counters went back (modem restarted); counting from HEC " +
                     std::to_string(sample->hec) + ", CRC " + std::to_string(sample->crc);
        events->push_back(event);
    }
    // `figures_` still holds the previous cycle's totals here; it is replaced only at the end.
    figures.hecTotal = figures_.hecTotal + figures.hecDelta;
    figures.crcTotal = figures_.crcTotal + figures.crcDelta;
    minute_.push_back(Step{steady, figures.hecDelta, figures.crcDelta});
    // A step exactly `minuteMs` old is dropped: with 60000, one from 10000 leaves at 70000.
    // Popping from the front relies on steady times that do not run backwards.
    while (!minute_.empty() && minute_.front().time <= steady - options_.minuteMs) {
        minute_.pop_front();
    }
    for (const Step& step : minute_) {
        figures.hecPerMin += step.hec;
        figures.crcPerMin += step.crc;
    }
    if (hasLast_) {
        if (last_.adslUp && !sample->adslUp) {
            ++resyncs_;
            events->push_back(WatchEvent{kLineDown, time, "ADSL line down"});
        } else if (!last_.adslUp && sample->adslUp) {
            events->push_back(WatchEvent{kLineUp, time, "ADSL line up"});
        }
        if (last_.pppoaState != sample->pppoaState) {
            events->push_back(WatchEvent{
                kPppChange, time,
                "PPPoA " + StateText(last_.pppoaState) + " -> " + StateText(sample->pppoaState)});
        }
        if (last_.pppoeState != sample->pppoeState) {
            events->push_back(WatchEvent{
                kPppChange, time,
                "PPPoE " + StateText(last_.pppoeState) + " -> " + StateText(sample->pppoeState)});
        }
    }
    // Rates are ignored while the line is down and the bases are kept, so the rate after a resync
    // is measured against the one before it.
    if (sample->adslUp) {
        RateEvent("downstream", sample->hasDownstream, sample->downstream, &downstreamBase_, time,
                  events);
        RateEvent("upstream", sample->hasUpstream, sample->upstream, &upstreamBase_, time, events);
    }
    figures_ = figures;
    // Must follow the comparisons above, which need the previous sample.
    last_ = *sample;
    hasLast_ = true;
    return figures;
}

void CycleTracker::OnSessionEnded(TimeMs time, TimeMs steady, int result,
                                  std::vector<WatchEvent>* events) {
    // Further failures during an outage keep the first start and result, add no event and leave
    // the count alone.
    if (inOutage_) return;
    inOutage_ = true;
    ++outages_;
    outageStart_ = time;
    outageSteadyStart_ = steady;
    outageResult_ = result;
    WatchEvent event;
    event.kind = kOutageBegin;
    event.time = time;
    event.start = time;
    event.result = result;
    event.text = "no status from the modem (result " + std::to_string(result) + ")";
    events->push_back(event);
}

}  // namespace watch
}  // namespace kitctl
