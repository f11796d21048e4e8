// The watch's step with recorded sequences of what Tallyr gave: outages and their end, resyncs,
// a flapping line, a wall clock set back, and the ways a watch stops.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "line_watch/alarms.h"
#include "line_watch/cycle_tracker.h"
#include "line_watch/watch_step.h"
#include "tallyr.h"
#include "watch_test_support.h"

namespace line_watch {
namespace {

// What the last call gave.
WatchNews Idle() {
    // A default-built record stands for a step at which no call had been made and only time
    // passed. The rows that use it show what the clock alone may cause: nothing at 12500, but the
    // end of a flap at 86000.
    return WatchNews{};
}
// Carries the result of an attempt to start a session. A result of 0 leads to polling 100 ms
// later; TALLYR_NO_CONNECTION leads to a pause or a stop, depending on whether the watch
// reconnects.
WatchNews Started(int result) {
    WatchNews news;
    news.kind = WatchNews::Kind::kStarted;
    news.result = result;
    return news;
}
// Builds a successful poll, by default with the line up, so that most rows name only the session's
// cycle number. Pass "DOWN" and "--" together for a lost line, because StatusOf derives the
// upstream text from `down`.
WatchNews Polled(unsigned long cycle, const char* adsl = "UP", const char* down = "8128") {
    WatchNews news;
    news.kind = WatchNews::Kind::kPolled;
    news.result = TALLYR_OK;
    // The leading 0 is the recorded time, which StatusOf does not read; the step gets its times as
    // arguments. Both error counters stay at "0" in every row.
    news.status = StatusOf({0, adsl, down, "0", "0"});
    news.cycle = cycle;
    return news;
}
// The kind stays kPolled: a busy call and an ended session both arrive as the result of a poll,
// and only `result` tells them apart. Status and cycle are left as WatchNews sets them up.
WatchNews PollFailed(int result) {
    WatchNews news;
    news.kind = WatchNews::Kind::kPolled;
    news.result = result;
    return news;
}

// One output as a row of the tables below writes it.
std::string Describe(const WatchOutput& output) {
    switch (output.kind) {
        case WatchOutput::Kind::kEvent:
            // The length is part of the text, so each row with an outage's end also checks its
            // duration, as in "outage_end after 9000". The wall clock stamps are not shown and
            // need checks of their own on the returned decisions.
            if (output.event.kind == kOutageEnd) {
                return output.event.kind + " after " + std::to_string(output.event.durationMs);
            }
            // An alarm event adds its expression to the kind, as in "alarm_raised outage>5s";
            // events without one, such as "line_down", show the kind alone.
            return output.event.alarm.empty() ? output.event.kind
                                              : output.event.kind + " " + output.event.alarm;
        case WatchOutput::Kind::kCycle:
            return "cycle " + std::to_string(output.sample.cycle);
        case WatchOutput::Kind::kMetrics:
            // The session is looked at before the line: without a session the text is "away",
            // whatever lineUp holds.
            return std::string("metrics: ") +
                   (!output.metrics.sessionUp ? "away"
                    : output.metrics.lineUp   ? "up"
                                              : "down") +
                   ", outages " + std::to_string(output.metrics.outages) + ", resyncs " +
                   std::to_string(output.metrics.resyncs);
        case WatchOutput::Kind::kSessionEnded:
            // Shows the result code as a number, so the rows read 11 for TALLYR_SESSION_ENDED and
            // 9 for TALLYR_NO_CONNECTION. A changed code in tallyr.h would have to be changed in
            // these texts too.
            return "ended " + std::to_string(output.result) + ", again in " +
                   std::to_string(output.retryMs);
        case WatchOutput::Kind::kRedraw:
            return output.retryText.empty() ? "redraw" : "redraw: " + output.retryText;
    }
    // Reached only by a kind without a case above. No row expects "?", so such an output makes its
    // row fail.
    return "?";
}

// What comes next.
std::string Next(const WatchDecision& decision) {
    // Polls and starts return with their due time, which is an absolute steady time and not a
    // delay. Only kStop leaves this switch, to have its reason named by the next one.
    switch (decision.next) {
        case WatchAction::kPoll:
            return "poll at " + std::to_string(decision.at);
        case WatchAction::kStart:
            return "start at " + std::to_string(decision.at);
        case WatchAction::kStop:
            break;
    }
    switch (decision.stop) {
        case WatchStop::kCyclesDone:
            return "stop: cycles done";
        case WatchStop::kSessionEnded:
            return "stop: session ended " + std::to_string(decision.result);
        case WatchStop::kNotStarted:
            return "stop: not started " + std::to_string(decision.result);
        case WatchStop::kNone:
            break;
    }
    // A stop that gives no reason ends up here, and as no row expects this text, the row fails.
    return "stop: ?";
}

// One step of a recorded sequence: the steady time, what the last call gave, and what the step
// must publish and do next.
struct Row {
    // Steady time in milliseconds, rising from row to row. A step need not come exactly when the
    // row before asked for it: after "start at 13000" the outage table steps at 12500 first.
    TimeMs now;
    WatchNews news;
    // Compared as a whole list, so the order counts as much as the content: an event comes before
    // the alarm it raises, and both come before the metrics.
    std::vector<std::string> outputs;
    std::string next;
};

using WallClock = std::function<TimeMs(TimeMs steady)>;

// The wall time that belongs to steady time 0. Being far from 0, it makes a mix-up of the two
// clocks show at once: steady 9000 is 1797322209000 on the wall.
const TimeMs kWallStart = 1797322200000;  // 2026-12-15T07:30:00Z

TimeMs WallInStep(TimeMs steady) {
    // This clock never drifts from the steady one. It is the default for Replay, and the clocks
    // that jump are built on top of it.
    return kWallStart + steady;
}

// Runs the rows through one step; the decisions of every row, for checks beyond the table.
std::vector<WatchDecision> Replay(WatchStep* step, const std::vector<Row>& rows,
                                  const WallClock& wall = WallInStep,
                                  const std::string& name = "") {
    std::vector<WatchDecision> decisions;
    for (const Row& row : rows) {
        // The step keeps its state from row to row, so a row holds only after those before it. The
        // caller owns the step and can go on asking it, or stepping it, after the replay.
        const WatchDecision decision = step->Step(row.now, wall(row.now), row.news);
        std::vector<std::string> outputs;
        for (const WatchOutput& output : decision.outputs) outputs.push_back(Describe(output));
        // EXPECT and not ASSERT: a row that differs is reported with its name and time, and the
        // rows after it still run and still add their decisions.
        EXPECT_EQ(row.outputs, outputs) << name << " at " << row.now;
        EXPECT_EQ(row.next, Next(decision)) << name << " at " << row.now;
        decisions.push_back(decision);
    }
    return decisions;
}

WatchStepOptions WithAlarms(const std::vector<std::string>& expressions) {
    WatchStepOptions options;
    for (const std::string& text : expressions) {
        AlarmCondition condition;
        std::string error;
        // The alarms go through the same text form the rows print, so "outage>5s" here and in
        // "alarm_raised outage>5s" must match letter for letter.
        EXPECT_TRUE(ParseAlarm(text, &condition, &error)) << error;
        options.alarms.push_back(condition);
    }
    return options;
}

// Two cycles 3 s apart, then the session ends 6 s after the second: the outage runs from the
// first missed cycle (9 s), a new start fails, the next one works, and cycles come again.
const std::vector<Row> kOutage{
    {0, Started(0), {}, "poll at 100"},
    {100, PollFailed(TALLYR_STATUS_BUSY), {}, "poll at 200"},
    {3000, Polled(1), {"cycle 1", "metrics: up, outages 0, resyncs 0", "redraw"}, "poll at 3100"},
    {3100, Polled(1), {}, "poll at 3200"},  // the same cycle again: nothing new
    {6000, Polled(2), {"cycle 2", "metrics: up, outages 0, resyncs 0", "redraw"}, "poll at 6100"},
    {12000,
     PollFailed(TALLYR_SESSION_ENDED),
     {"ended 11, again in 1000", "outage_begin", "metrics: away, outages 1, resyncs 0", "redraw",
      "redraw: trying again in 2 s"},
     "start at 13000"},
    {12500, Idle(), {}, "start at 13000"},
    {13000,
     Started(TALLYR_NO_CONNECTION),
     {"ended 9, again in 2000", "metrics: away, outages 1, resyncs 0",
      "redraw: trying again in 3 s"},
     "start at 15000"},
    {15000, Started(0), {"alarm_raised outage>5s", "redraw: connecting"}, "poll at 15100"},
    {18000,
     Polled(1),
     {"outage_end after 9000", "alarm_cleared outage>5s", "cycle 3",
      "metrics: up, outages 1, resyncs 0", "redraw"},
     "poll at 18100"},
    // After a good cycle the pause is the first one again.
    {21000,
     PollFailed(TALLYR_SESSION_ENDED),
     {"ended 11, again in 1000", "outage_begin", "metrics: away, outages 2, resyncs 0", "redraw",
      "redraw: trying again in 2 s"},
     "start at 22000"},
};

TEST(WatchStepTest, AnOutageBeginsAtTheFirstMissedCycleAndEndsWithTheNextCycle) {
    // The alarm measures from the first missed cycle at 9000, not from the session's end at 12000.
    // At 13000 that makes 4 s and nothing is raised; at 15000 it makes 6 s, which is over the
    // limit.
    WatchStep step(WithAlarms({"outage>5s"}));
    const std::vector<WatchDecision> decisions = Replay(&step, kOutage);
    // The events carry the wall clock's stamps; the outage's length is the steady clock's.
    const WatchEvent& begin = decisions[5].outputs[1].event;
    // The indexes follow the table: decision 5 is the row at 12000, where output 0 is the ended
    // session and output 1 the outage's begin. Decision 9 is the row at 18000. A row added before
    // them shifts these numbers, here and in the wall clock test.
    EXPECT_EQ(TALLYR_SESSION_ENDED, begin.result);
    EXPECT_EQ(kWallStart + 9000, begin.start);
    const WatchEvent& end = decisions[9].outputs[0].event;
    EXPECT_EQ(kWallStart + 9000, end.start);
    EXPECT_EQ(kWallStart + 18000, end.end);
    // The table's last row, at 21000, begins a second outage that no later cycle ends.
    EXPECT_TRUE(step.tracker().inOutage());
}

TEST(WatchStepTest, AWallClockSetBackOrForwardMovesNoAttemptAndLengthensNoOutage) {
    const TimeMs hour = 3600000;
    struct Clock {
        const char* name;
        WallClock wall;
    };
    // The clock is set at 12.5 s, while the outage runs.
    const std::vector<Clock> clocks{
        {"set back an hour",
         [=](TimeMs steady) { return WallInStep(steady) - (steady >= 12500 ? hour : 0); }},
        {"set forward a day",
         [=](TimeMs steady) { return WallInStep(steady) + (steady >= 12500 ? 24 * hour : 0); }},
        {"set back and forward every step",
         [=](TimeMs steady) {
             // Works in tenths of a second: 3000 gives 30, which is even, so the wall is an hour
             // behind; 3100 gives 31, so it is an hour ahead. Neighbouring rows can thus see the
             // wall jump by two hours either way.
             return WallInStep(steady) + (steady / 100 % 2 == 0 ? -hour : hour);
         }},
    };
    for (const Clock& clock : clocks) {
        WatchStep step(WithAlarms({"outage>5s"}));
        // The same attempts, alarms and lengths as with a steady wall clock (the table's).
        const std::vector<WatchDecision> decisions = Replay(&step, kOutage, clock.wall, clock.name);
        // Decision 9 is read below, so a replay of another length must end the test here.
        ASSERT_EQ(kOutage.size(), decisions.size());
        // Only the stamps follow the wall clock.
        const WatchEvent& end = decisions[9].outputs[0].event;
        // With the hour set back, this end stamp lies before the wall time at which the outage
        // began. The length therefore cannot come from the two stamps; it is 18000 - 9000 on the
        // steady clock.
        EXPECT_EQ(clock.wall(18000), end.end) << clock.name;
        EXPECT_EQ(9000, end.durationMs) << clock.name;
    }
}

// The session goes on while the line is down, so cycles 2 and 3 are still published. The resync is
// counted once, when the line goes down: cycle 3, still down, and the return at cycle 4 leave the
// count at 1.
TEST(WatchStepTest, AResyncIsTwoEventsBetweenCyclesAndNoOutage) {
    WatchStep step;
    Replay(&step, {
                      {0, Started(0), {}, "poll at 100"},
                      {3000,
                       Polled(1),
                       {"cycle 1", "metrics: up, outages 0, resyncs 0", "redraw"},
                       "poll at 3100"},
                      {6000,
                       Polled(2, "DOWN", "--"),
                       {"line_down", "cycle 2", "metrics: down, outages 0, resyncs 1", "redraw"},
                       "poll at 6100"},
                      {9000,
                       Polled(3, "DOWN", "--"),
                       {"cycle 3", "metrics: down, outages 0, resyncs 1", "redraw"},
                       "poll at 9100"},
                      {12000,
                       Polled(4),
                       {"line_up", "cycle 4", "metrics: up, outages 0, resyncs 1", "redraw"},
                       "poll at 12100"},
                  });
    EXPECT_FALSE(step.tracker().inOutage());
}

TEST(WatchStepTest, AFlappingLineKeepsItsLongerPauseAndCalmsDownWhileTheModemIsAway) {
    WatchStepOptions options = WithAlarms({"flapping==1"});
    // Chosen to fit the rows: the last drop comes at 27000, so the window runs out at 86000, one
    // second before the attempt at 87000. Only an idle step can then end the flap. At 85999 that
    // single drop is 58999 ms old and still keeps the line flapping.
    options.tracker.flapWindowMs = 59000;
    WatchStep step(options);
    // The pauses run 1000, 2000, 4000, 8000, 16000 and then 30000, where doubling would give
    // 32000. The text shows whole seconds plus one: 1000 ms reads "2 s", and the 1001 ms left at
    // 85999 also read "2 s".
    Replay(
        &step,
        {
            {0, Started(0), {}, "poll at 100"},
            {3000,
             Polled(1),
             {"cycle 1", "metrics: up, outages 0, resyncs 0", "redraw"},
             "poll at 3100"},
            {6000,
             PollFailed(TALLYR_SESSION_ENDED),
             {"ended 11, again in 1000", "outage_begin", "metrics: away, outages 1, resyncs 0",
              "redraw", "redraw: trying again in 2 s"},
             "start at 7000"},
            {7000, Started(0), {"redraw: connecting"}, "poll at 7100"},
            {10000,
             Polled(1),
             {"outage_end after 4000", "cycle 2", "metrics: up, outages 1, resyncs 0", "redraw"},
             "poll at 10100"},
            {13000,
             PollFailed(TALLYR_SESSION_ENDED),
             {"ended 11, again in 1000", "outage_begin", "metrics: away, outages 2, resyncs 0",
              "redraw", "redraw: trying again in 2 s"},
             "start at 14000"},
            {14000, Started(0), {"redraw: connecting"}, "poll at 14100"},
            {17000,
             Polled(1),
             {"outage_end after 4000", "cycle 3", "metrics: up, outages 2, resyncs 0", "redraw"},
             "poll at 17100"},
            // The third drop within the window: the line flaps.
            {20000,
             PollFailed(TALLYR_SESSION_ENDED),
             {"ended 11, again in 1000", "outage_begin", "flap_begin", "alarm_raised flapping==1",
              "metrics: away, outages 3, resyncs 0", "redraw", "redraw: trying again in 2 s"},
             "start at 21000"},
            {21000, Started(0), {"redraw: connecting"}, "poll at 21100"},
            {24000,
             Polled(1),
             {"outage_end after 4000", "cycle 4", "metrics: up, outages 3, resyncs 0", "redraw"},
             "poll at 24100"},
            // A cycle while the line flaps does not shorten the pause.
            {27000,
             PollFailed(TALLYR_SESSION_ENDED),
             {"ended 11, again in 2000", "outage_begin", "metrics: away, outages 4, resyncs 0",
              "redraw", "redraw: trying again in 3 s"},
             "start at 29000"},
            // The modem stays away: the pause doubles up to the longest.
            {29000,
             Started(TALLYR_NO_CONNECTION),
             {"ended 9, again in 4000", "metrics: away, outages 4, resyncs 0",
              "redraw: trying again in 5 s"},
             "start at 33000"},
            {33000,
             Started(TALLYR_NO_CONNECTION),
             {"ended 9, again in 8000", "metrics: away, outages 4, resyncs 0",
              "redraw: trying again in 9 s"},
             "start at 41000"},
            {41000,
             Started(TALLYR_NO_CONNECTION),
             {"ended 9, again in 16000", "metrics: away, outages 4, resyncs 0",
              "redraw: trying again in 17 s"},
             "start at 57000"},
            {57000,
             Started(TALLYR_NO_CONNECTION),
             {"ended 9, again in 30000", "metrics: away, outages 4, resyncs 0",
              "redraw: trying again in 31 s"},
             "start at 87000"},
            {57500, Idle(), {}, "start at 87000"},
            {85999, Idle(), {"redraw: trying again in 2 s"}, "start at 87000"},
            // No drop within the window, and no cycle came: the flap ends with the time alone.
            {86000, Idle(), {"flap_end", "alarm_cleared flapping==1"}, "start at 87000"},
        });
    EXPECT_FALSE(step.tracker().flapping());
}

TEST(WatchStepTest, AWatchStopsAfterItsCyclesOrWhereItIsNotToReconnect) {
    struct Case {
        const char* name;
        // With 0 the watch is not limited: in the second case it polls on after cycle 1. With 2,
        // the second cycle is published first and the stop comes in the same decision.
        int cycles;
        // When false, a failed start or an ended session stops the watch with no outputs at all.
        // When true, the same failure begins an outage, even before any cycle came; it then counts
        // from the failed start, hence 4000 ms at time 4000.
        bool reconnect;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases{
        {"one attempt that cannot connect",
         1,
         false,
         {{0, Started(TALLYR_NO_CONNECTION), {}, "stop: not started 9"}}},
        {"a session that ends without reconnection: no outage",
         0,
         false,
         {{0, Started(0), {}, "poll at 100"},
          {3000,
           Polled(1),
           {"cycle 1", "metrics: up, outages 0, resyncs 0", "redraw"},
           "poll at 3100"},
          {6000, PollFailed(TALLYR_SESSION_ENDED), {}, "stop: session ended 11"}}},
        {"two cycles: the second one is published, then the watch stops",
         2,
         true,
         {{0, Started(0), {}, "poll at 100"},
          {3000,
           Polled(1),
           {"cycle 1", "metrics: up, outages 0, resyncs 0", "redraw"},
           "poll at 3100"},
          {6000,
           Polled(2),
           {"cycle 2", "metrics: up, outages 0, resyncs 0", "redraw"},
           "stop: cycles done"}}},
        {"a start that fails is tried again when the watch reconnects",
         1,
         true,
         {{0,
           Started(TALLYR_NO_CONNECTION),
           {"ended 9, again in 1000", "outage_begin", "metrics: away, outages 1, resyncs 0",
            "redraw: trying again in 2 s"},
           "start at 1000"},
          {1000, Started(0), {"redraw: connecting"}, "poll at 1100"},
          {4000,
           Polled(1),
           {"outage_end after 4000", "cycle 1", "metrics: up, outages 1, resyncs 0", "redraw"},
           "stop: cycles done"}}},
    };
    for (const Case& c : cases) {
        WatchStepOptions options;
        options.cycles = c.cycles;
        options.reconnect = c.reconnect;
        // Each case needs a fresh step, since the one before has stopped for good.
        WatchStep step(options);
        Replay(&step, c.rows, WallInStep, c.name);
        // A stopped watch stays stopped and publishes nothing more.
        const WatchDecision after = step.Step(60000, WallInStep(60000), Polled(9));
        // The extra step brings a good poll with a new cycle number, which a running watch would
        // publish, so the empty outputs show that the stop holds.
        EXPECT_EQ(WatchAction::kStop, after.next) << c.name;
        EXPECT_TRUE(after.outputs.empty()) << c.name;
    }
}

}  // namespace
}  // namespace line_watch
