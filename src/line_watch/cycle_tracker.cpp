// The watch's memory between cycles: error increases per cycle and per minute, and the events
// that a change from one cycle to the next, or a lost session, makes.
#include "line_watch/cycle_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace line_watch {

namespace {

std::string Seconds(TimeMs ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

// Keeps a state change readable when one side is empty: an empty old state gives "PPPoA (none) ->
// ..." instead of a gap.
std::string StateText(const std::string& state) {
    return state.empty() ? "(none)" : state;
}

}  // namespace

// Returns the growth of one counter, or 0 when either side is missing. *reset is only ever set to
// true here, never cleared, so one flag can gather the outcome of several calls.
std::uint64_t CycleTracker::Increase(bool hasBefore, std::uint64_t before, bool hasNow,
                                     std::uint64_t now, bool* reset) {
    if (!hasBefore || !hasNow) return 0;
    if (now < before) {
        // The modem counts from zero again (a reboot): the new value is the new base.
        *reset = true;
        // The unsigned subtraction below would wrap to a huge number here, so a counter that went
        // back counts as no increase.
        return 0;
    }
    return now - before;
}

// Compares a rate with *base, the rate at the last event, not with the previous cycle. With a base
// of 10000 and a tolerance of 0.05, 10400 passes silently and leaves the base alone; a further
// step to 10600 differs by 600, more than 500, and makes an event. Slow drift is therefore noticed
// once it adds up. A base of 0 or less takes the first value without an event.
void CycleTracker::RateEvent(const char* name, bool hasNow, double now, double* base, TimeMs time,
                             std::vector<WatchEvent>* events) {
    if (!hasNow) return;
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

// Works by comparing the sample with the state left by the cycle before, so figures_ and last_ may
// be replaced only at the very end. The events are appended in the order of the checks: the end of
// an outage comes first, the end of a flap last.
CycleFigures CycleTracker::OnCycle(LineSample* sample, std::vector<WatchEvent>* events) {
    sample->cycle = ++cycles_;
    const TimeMs time = sample->time;
    const TimeMs steady = sample->steady;
    // The period is measured only between neighbouring cycles of one session. A skipped cycle, a
    // new session or the gap of an outage would make it too long, and later outages would be dated
    // wrongly. This must run before inOutage_ is cleared below.
    if (hasLast_ && !inOutage_ && sample->sessionCycle == last_.sessionCycle + 1 &&
        steady > last_.steady) {
        periodMs_ = steady - last_.steady;
    }
    if (inOutage_) {
        WatchEvent event;
        event.kind = kOutageEnd;
        event.time = time;
        event.start = outageStart_;
        event.end = time;
        // The length comes from the steady clock, so setting the wall clock during the outage does
        // not distort it.
        event.durationMs = std::max<TimeMs>(0, steady - outageSteadyStart_);
        event.result = outageResult_;
        event.text = "modem reachable again after " + Seconds(event.durationMs) +
                     " (the session had ended with result " + std::to_string(outageResult_) + ")";
        events->push_back(event);
        inOutage_ = false;
    }
    CycleFigures figures;
    bool reset = false;
    // Against the last value read, however many cycles ago: the errors of unreadable cycles
    // are counted when the counter is read again.
    figures.hecDelta = Increase(hasHec_, hec_, sample->hasHec, sample->hec, &reset);
    // Shares the reset flag with the HEC call, so a restart that sets both counters back gives one
    // event, not two.
    figures.crcDelta = Increase(hasCrc_, crc_, sample->hasCrc, sample->crc, &reset);
    if (reset) {
        WatchEvent event;
        event.kind = kCounterReset;
        event.time = time;
        // A counter that this sample lacks is shown with its last read value, which is why hec_
        // and crc_ are updated only further down.
        event.text = "error counters went back (modem restarted); counting from HEC " +
                     std::to_string(sample->hasHec ? sample->hec : hec_) + ", CRC " +
                     std::to_string(sample->hasCrc ? sample->crc : crc_);
        events->push_back(event);
    }
    // An increase after a cycle without one: errors begin (a burst is one event, not one per
    // cycle).
    if (figures.crcDelta > 0 && figures_.crcDelta == 0) {
        WatchEvent event{kCrcIncrease, time,
                         "CRC errors +" + std::to_string(figures.crcDelta) + " (counter " +
                             std::to_string(sample->crc) + ")"};
        event.value = static_cast<double>(figures.crcDelta);
        events->push_back(event);
    }
    if (figures.hecDelta > 0 && figures_.hecDelta == 0) {
        WatchEvent event{kHecIncrease, time,
                         "HEC errors +" + std::to_string(figures.hecDelta) + " (counter " +
                             std::to_string(sample->hec) + ")"};
        event.value = static_cast<double>(figures.hecDelta);
        events->push_back(event);
    }
    // Stored after the increases are taken. Without a reading the old base stays, so values of
    // 100, nothing, 130 give an increase of 30 in the third cycle.
    if (sample->hasHec) {
        hasHec_ = true;
        hec_ = sample->hec;
    }
    if (sample->hasCrc) {
        hasCrc_ = true;
        crc_ = sample->crc;
    }
    figures.hecTotal = figures_.hecTotal + figures.hecDelta;
    figures.crcTotal = figures_.crcTotal + figures.crcDelta;
    // This cycle's step goes in before the old ones are trimmed, so the sums include it. With a
    // window of 60000 and a steady time of 100000, a step at 40000 is dropped and one at 40001
    // stays.
    minute_.push_back(Step{steady, figures.hecDelta, figures.crcDelta});
    while (!minute_.empty() && minute_.front().time <= steady - options_.minuteMs) {
        minute_.pop_front();
    }
    for (const Step& step : minute_) {
        figures.hecPerMin += step.hec;
        figures.crcPerMin += step.crc;
    }
    if (sample->unreadable) {
        // Nothing lost, nothing gained: the line's state stays as it was last read.
        if (!(hasLast_ && last_.unreadable)) {
            events->push_back(WatchEvent{kUnreadable, time,
                                         "line state unreadable: the modem's answer says DOWN "
                                         "beside a rate (noise on the link?)"});
        }
    } else {
        // Needs an earlier known state: a watch that starts while the line is down reports no
        // line_down and counts no resync.
        if (hasKnownState_ && knownUp_ && !sample->adslUp) {
            ++resyncs_;
            events->push_back(WatchEvent{kLineDown, time, "ADSL line down"});
            Drop(&resyncTimes_, time, steady, events);
        } else if (hasKnownState_ && !knownUp_ && sample->adslUp) {
            events->push_back(WatchEvent{kLineUp, time, "ADSL line up"});
        }
        hasKnownState_ = true;
        knownUp_ = sample->adslUp;
    }
    if (hasLast_) {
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
    // Rates are compared only while the line is up, so a resync leaves the bases alone and the new
    // rates are measured against those from before the drop.
    if (sample->adslUp) {
        RateEvent("downstream", sample->hasDownstream, sample->downstream, &downstreamBase_, time,
                  events);
        RateEvent("upstream", sample->hasUpstream, sample->upstream, &upstreamBase_, time, events);
    }
    // Runs after any Drop of this cycle, whose fresh entry then keeps a flap going.
    CheckFlap(time, steady, events);
    figures_ = figures;
    last_ = *sample;
    hasLast_ = true;
    return figures;
}

void CycleTracker::OnSessionEnded(TimeMs time, TimeMs steady, int result,
                                  std::vector<WatchEvent>* events) {
    // The first end fixes the start and the result of the outage; later failed attempts change
    // neither and are not counted as further drops.
    if (inOutage_) return;
    inOutage_ = true;
    ++outages_;
    // The first missed cycle: one period after the last one. Only a cycle of the session that
    // just ended counts: after an outage the next session has given a cycle before it can end
    // without being in one.
    TimeMs startSteady = steady;
    if (hasLast_) {
        // Until a period has been measured, the configured one stands in. Example: last cycle at
        // steady 100000, period 3000, session ended at 130000. The outage starts at 103000, and
        // the text says the last cycle came 30.0 s before. A session that ends at 101000 starts
        // its outage there, because of the minimum.
        const TimeMs period = periodMs_ > 0 ? periodMs_ : options_.cyclePeriodMs;
        startSteady = std::min(steady, last_.steady + period);
    }
    outageSteadyStart_ = startSteady;
    // Moves the wall time back by the same distance as the steady time, 27000 ms in that example,
    // so both starts name the same moment.
    outageStart_ = time - (steady - startSteady);
    outageResult_ = result;
    WatchEvent event;
    event.kind = kOutageBegin;
    event.time = time;
    event.start = outageStart_;
    event.result = result;
    event.text = "no status from the modem (result " + std::to_string(result) + ")";
    if (startSteady < steady) {
        event.text += "; the last cycle came " + Seconds(steady - last_.steady) + " before";
    }
    events->push_back(event);
    Drop(&outageTimes_, time, steady, events);
}

// Records a drop in the given list, one of the two members, then checks both together, since
// outages and resyncs count alike towards flapping. The drop is dated by when it was noticed, not
// by the back-dated start of the outage.
void CycleTracker::Drop(std::deque<TimeMs>* drops, TimeMs time, TimeMs steady,
                        std::vector<WatchEvent>* events) {
    drops->push_back(steady);
    // Both lists are trimmed to one hour, which the hourly counts need. The flap window must not
    // be longer than that, or it would miss drops already removed.
    for (std::deque<TimeMs>* list : {&outageTimes_, &resyncTimes_}) {
        while (!list->empty() && list->front() <= steady - 3600000) list->pop_front();
    }
    const std::uint64_t recent = DropsWithin(options_.flapWindowMs, steady);
    // Only the step into flapping makes an event; further drops while it lasts add none.
    if (!flapping_ && recent >= static_cast<std::uint64_t>(options_.flapDrops)) {
        flapping_ = true;
        WatchEvent event;
        event.kind = kFlapBegin;
        event.time = time;
        event.value = static_cast<double>(recent);
        event.text = "line flapping: " + std::to_string(recent) + " drops within " +
                     std::to_string(options_.flapWindowMs / 60000) + " min";
        events->push_back(event);
    }
}

std::uint64_t CycleTracker::DropsWithin(TimeMs window, TimeMs steady) const {
    std::uint64_t count = 0;
    for (const std::deque<TimeMs>* list : {&outageTimes_, &resyncTimes_}) {
        for (const TimeMs t : *list) {
            // The bound is strict: a drop exactly one window old no longer counts.
            if (t > steady - window) ++count;
        }
    }
    return count;
}

void CycleTracker::CheckFlap(TimeMs time, TimeMs steady, std::vector<WatchEvent>* events) {
    // Flapping begins at flapDrops drops but ends only when none is left in the window. The gap
    // between the two limits keeps the state from switching back and forth around the threshold.
    if (!flapping_ || DropsWithin(options_.flapWindowMs, steady) >= 1) return;
    flapping_ = false;
    events->push_back(WatchEvent{kFlapEnd, time,
                                 "line steady again: no drop within " +
                                     std::to_string(options_.flapWindowMs / 60000) + " min"});
}

std::uint64_t CycleTracker::outagesLastHour(TimeMs steady) const {
    std::uint64_t count = 0;
    // The age is checked again here because the list is trimmed only when a new drop arrives; on a
    // quiet line it may still hold older entries.
    for (const TimeMs t : outageTimes_) count += t > steady - 3600000 ? 1 : 0;
    return count;
}

std::uint64_t CycleTracker::resyncsLastHour(TimeMs steady) const {
    std::uint64_t count = 0;
    for (const TimeMs t : resyncTimes_) count += t > steady - 3600000 ? 1 : 0;
    return count;
}

}  // namespace line_watch
