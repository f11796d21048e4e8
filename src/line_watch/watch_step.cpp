// The watch's reconnect and outage logic: sessions, cycles, outages, alarms and the pauses.
#include "line_watch/watch_step.h"

#include <algorithm>
#include <string>
#include <utility>

namespace line_watch {

namespace {

// `steady` is the steady clock's time, as the tracker's lengths and windows are.
AlarmInputs InputsOf(const CycleTracker& tracker, TimeMs steady) {
    AlarmInputs in;
    if (tracker.hasLast()) {
        const LineSample& s = tracker.last();
        const CycleFigures& f = tracker.lastFigures();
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

// The figures a cycle gives /metrics; `wall` dates the last good cycle.
void TakeCycle(const CycleTracker& tracker, const LineSample& sample, const CycleFigures& figures,
               TimeMs wall, LineMetrics* metrics) {
    metrics->haveCycle = tracker.lineKnown();
    metrics->sessionUp = true;
    metrics->lineUp = tracker.lineKnownUp();
    // A rate the modem still shows while the line is down is no rate of the line.
    metrics->hasUpstream = sample.hasUpstream && sample.adslUp;
    metrics->hasDownstream = sample.hasDownstream && sample.adslUp;
    metrics->hasAttenuation = sample.hasAttenuation;
    metrics->upstreamBytes = sample.upstream * 1000 / 8;
    metrics->downstreamBytes = sample.downstream * 1000 / 8;
    metrics->attenuationDb = sample.attenuation;
    metrics->pppoaState = sample.pppoaState;
    metrics->pppoeState = sample.pppoeState;
    metrics->hecTotal = figures.hecTotal;
    metrics->crcTotal = figures.crcTotal;
    metrics->cycles = tracker.cycles();
    metrics->resyncs = tracker.resyncs();
    metrics->outages = tracker.outages();
    if (sample.adslUp) metrics->lastGoodCycleSeconds = static_cast<double>(wall) / 1000.0;
}

WatchOutput Output(WatchOutput::Kind kind) {
    WatchOutput output;
    output.kind = kind;
    return output;
}

}  // namespace

WatchStep::WatchStep(WatchStepOptions options)
    : options_(std::move(options)),
      tracker_(options_.tracker),
      alarms_(options_.alarms),
      retryDelay_(options_.waits.firstRetryMs, options_.waits.longestRetryMs) {}

WatchDecision WatchStep::Step(TimeMs now, TimeMs wall, const WatchNews& news) {
    WatchDecision decision;
    if (stopped_) {
        decision.next = WatchAction::kStop;
        return decision;
    }
    switch (news.kind) {
        case WatchNews::Kind::kNothing:  // nothing came: the time alone may change things
            break;
        case WatchNews::Kind::kStarted:  // a start was tried
            OnStarted(now, wall, news.result, &decision);
            break;
        case WatchNews::Kind::kPolled:  // the published record was read
            if (sessionRunning_) OnPolled(now, wall, news, &decision);
            break;
    }
    if (decision.next == WatchAction::kStop) {
        stopped_ = true;
        return decision;
    }
    WhileDown(now, wall, &decision);
    if (!started_) {
        decision.next = WatchAction::kStart;
        decision.at = now;
    } else if (sessionRunning_) {
        decision.next = WatchAction::kPoll;
        decision.at = now + options_.waits.pollMs;
    } else {
        decision.next = WatchAction::kStart;
        decision.at = retryAt_;
    }
    return decision;
}

void WatchStep::OnStarted(TimeMs now, TimeMs wall, int result, WatchDecision* decision) {
    started_ = true;
    lastSessionCycle_ = 0;
    if (result == 0) {
        sessionRunning_ = true;
        return;
    }
    sessionRunning_ = false;
    if (!options_.reconnect) {
        decision->next = WatchAction::kStop;
        decision->stop = WatchStop::kNotStarted;
        decision->result = result;
        return;
    }
    SessionEnded(now, wall, result, decision);
}

void WatchStep::OnPolled(TimeMs now, TimeMs wall, const WatchNews& news, WatchDecision* decision) {
    if (news.result == TALLYR_OK) {
        if (news.cycle > lastSessionCycle_) OnCycle(now, wall, news, decision);
        return;  // else the cycle already shown: the next one is not published yet
    }
    if (news.result == TALLYR_STATUS_BUSY) return;  // the record was being written: read it again
    sessionRunning_ = false;
    if (!options_.reconnect) {
        decision->next = WatchAction::kStop;
        decision->stop = WatchStop::kSessionEnded;
        decision->result = news.result;
        return;
    }
    SessionEnded(now, wall, news.result, decision);
    Redraw(now, "", decision);
}

void WatchStep::OnCycle(TimeMs now, TimeMs wall, const WatchNews& news, WatchDecision* decision) {
    lastSessionCycle_ = news.cycle;
    WatchOutput cycle = Output(WatchOutput::Kind::kCycle);
    cycle.status = news.status;
    cycle.sample = SampleFromStatus(news.status, news.cycle, wall, now);
    std::vector<WatchEvent> events;
    cycle.figures = tracker_.OnCycle(&cycle.sample, &events);
    retryDelay_.OnCycle(tracker_.flapping());
    alarms_.Evaluate(InputsOf(tracker_, now), wall, &events);
    // The cycle's events come first: they tell what led to the figures below them.
    Publish(&events, decision);
    TakeCycle(tracker_, cycle.sample, cycle.figures, wall, &metrics_);
    decision->outputs.push_back(std::move(cycle));
    WatchOutput metrics = Output(WatchOutput::Kind::kMetrics);
    metrics.metrics = metrics_;
    decision->outputs.push_back(std::move(metrics));
    Redraw(now, "", decision);
    redrawn_ = true;
    lastRedraw_ = now;
    ++shown_;
    if (options_.cycles > 0 && shown_ >= options_.cycles) {
        decision->next = WatchAction::kStop;
        decision->stop = WatchStop::kCyclesDone;
    }
}

void WatchStep::SessionEnded(TimeMs now, TimeMs wall, int result, WatchDecision* decision) {
    std::vector<WatchEvent> events;
    tracker_.OnSessionEnded(wall, now, result, &events);
    WatchOutput ended = Output(WatchOutput::Kind::kSessionEnded);
    ended.result = result;
    ended.retryMs = retryDelay_.OnSessionEnded();
    retryAt_ = now + ended.retryMs;
    decision->outputs.push_back(std::move(ended));
    metrics_.sessionUp = false;
    metrics_.outages = tracker_.outages();
    alarms_.Evaluate(InputsOf(tracker_, now), wall, &events);
    Publish(&events, decision);
    WatchOutput metrics = Output(WatchOutput::Kind::kMetrics);
    metrics.metrics = metrics_;
    decision->outputs.push_back(std::move(metrics));
}

void WatchStep::WhileDown(TimeMs now, TimeMs wall, WatchDecision* decision) {
    if (!tracker_.inOutage() && !tracker_.flapping()) return;
    std::vector<WatchEvent> events;
    tracker_.CheckFlap(wall, now, &events);
    alarms_.Evaluate(InputsOf(tracker_, now), wall, &events);
    Publish(&events, decision);
    if (tracker_.inOutage() && (!redrawn_ || now - lastRedraw_ >= options_.waits.bannerMs)) {
        const std::string retry =
            sessionRunning_
                ? "connecting"
                : "trying again in " +
                      std::to_string(std::max<TimeMs>(0, retryAt_ - now) / 1000 + 1) + " s";
        Redraw(now, retry, decision);
        redrawn_ = true;
        lastRedraw_ = now;
    }
}

void WatchStep::Publish(std::vector<WatchEvent>* events, WatchDecision* decision) {
    for (WatchEvent& event : *events) {
        WatchOutput output = Output(WatchOutput::Kind::kEvent);
        output.event = std::move(event);
        decision->outputs.push_back(std::move(output));
    }
    events->clear();
}

void WatchStep::Redraw(TimeMs now, const std::string& retryText, WatchDecision* decision) const {
    WatchOutput redraw = Output(WatchOutput::Kind::kRedraw);
    redraw.outage = tracker_.inOutage();
    redraw.outageStart = tracker_.outageSteadyStart();
    redraw.now = now;
    redraw.retryText = retryText;
    redraw.raisedAlarms = alarms_.raisedCount();
    decision->outputs.push_back(std::move(redraw));
}

}  // namespace line_watch
