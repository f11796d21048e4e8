// The cycle tracker and the retry pause with recorded status sequences: increases, resyncs,
// outages, unreadable records and flaps.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "line_watch/alarms.h"
#include "line_watch/cycle_tracker.h"
#include "line_watch/history.h"
#include "line_watch/history_reader.h"
#include "line_watch/line_sample.h"
#include "line_watch/report.h"
#include "watch_test_support.h"

namespace line_watch {
namespace {

TEST(CycleTrackerTest, ErrorIncreasesPerCycleAndPerMinuteAndACounterResetIsNoNegativeDelta) {
    CycleTracker tracker;
    // 20 s apart; the modem restarts between the fourth and the fifth cycle.
    const std::vector<Recorded> recorded{
        {0, "UP", "8128", "0", "100"},     {20000, "UP", "8128", "2", "110"},
        {40000, "UP", "8128", "2", "130"}, {60000, "UP", "8128", "5", "131"},
        {80000, "UP", "8128", "0", "4"},   {100000, "UP", "8128", "1", "9"},
    };
    struct Expected {
        std::uint64_t hecDelta, crcDelta, hecPerMin, crcPerMin;
        bool reset;
    };
    const std::vector<Expected> expected{
        {0, 0, 0, 0, false},  {2, 10, 2, 10, false}, {0, 20, 2, 30, false},
        {3, 1, 5, 31, false}, {0, 0, 3, 21, true},   {1, 5, 4, 6, false},
    };
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        std::vector<WatchEvent> events;
        LineSample sample =
            SampleFromStatus(StatusOf(recorded[i]), i + 1, recorded[i].time, recorded[i].time);
        const CycleFigures f = tracker.OnCycle(&sample, &events);
        EXPECT_EQ(i + 1, sample.cycle);
        EXPECT_EQ(expected[i].hecDelta, f.hecDelta) << i;
        EXPECT_EQ(expected[i].crcDelta, f.crcDelta) << i;
        EXPECT_EQ(expected[i].hecPerMin, f.hecPerMin) << i;
        EXPECT_EQ(expected[i].crcPerMin, f.crcPerMin) << i;
        EXPECT_EQ(expected[i].reset,
                  !events.empty() && events[0].kind == std::string(kCounterReset))
            << i;
    }
    EXPECT_EQ(6u, tracker.lastFigures().hecTotal);
    EXPECT_EQ(36u, tracker.lastFigures().crcTotal);
}

TEST(CycleTrackerTest, ResyncsRateAndPppChangesAndOutagesAreEvents) {
    CycleTracker tracker;
    std::vector<WatchEvent> events;
    auto cycle = [&](const Recorded& r) {
        LineSample sample = SampleFromStatus(StatusOf(r), 1, r.time, r.time);
        tracker.OnCycle(&sample, &events);
    };
    cycle({0, "UP", "8128", "0", "0", "DOWN"});
    cycle({3000, "UP", "8000", "0", "0", "DOWN"});  // within 5 %: no event
    EXPECT_TRUE(events.empty()) << events[0].text;
    cycle({6000, "DOWN", "", "0", "0", "DOWN"});
    cycle({9000, "DOWN", "", "0", "0", "DOWN"});
    cycle({12000, "UP", "6000", "0", "0", "CONNECTED"});
    EXPECT_EQ((std::vector<std::string>{kLineDown, kLineUp, kPppChange, kRateChange}),
              Kinds(events));
    EXPECT_EQ("PPPoA DOWN -> CONNECTED", events[2].text);
    EXPECT_EQ(6000, events[3].value);
    EXPECT_EQ(1u, tracker.resyncs());
    events.clear();
    // A session that ends, a new start that fails again: one outage, ended by the next cycle.
    tracker.OnSessionEnded(15000, 15000, 11, &events);
    tracker.OnSessionEnded(16000, 16000, 9, &events);
    EXPECT_TRUE(tracker.inOutage());
    cycle({25000, "UP", "6000", "0", "0", "CONNECTED"});
    ASSERT_EQ((std::vector<std::string>{kOutageBegin, kOutageEnd}), Kinds(events));
    EXPECT_EQ(15000, events[1].start);
    EXPECT_EQ(25000, events[1].end);
    EXPECT_EQ(11, events[1].result);
    EXPECT_EQ(1u, tracker.outages());
    EXPECT_FALSE(tracker.inOutage());
}

TEST(CycleTrackerTest, LengthsAndTheMinuteWindowFollowTheSteadyClockWhenTheWallClockGoesBack) {
    CycleTracker tracker;
    std::vector<WatchEvent> events;
    const TimeMs wall = ParseIsoTime("2026-12-15T08:00:00Z");
    const TimeMs hour = 3600000;
    auto cycle = [&](TimeMs wallTime, TimeMs steady, const char* hec) {
        LineSample sample =
            SampleFromStatus(StatusOf({0, "UP", "8128", hec, "0"}), 1, wallTime, steady);
        return tracker.OnCycle(&sample, &events);
    };
    cycle(wall, 1000, "0");
    EXPECT_EQ(5u, cycle(wall + 20000, 21000, "5").hecPerMin);
    events.clear();
    // The session ends 10 s after its last cycle: the outage runs from the cycle missed 3 s
    // after it (steady 24 s, wall 23 s).
    tracker.OnSessionEnded(wall + 30000, 31000, 11, &events);
    // The wall clock is set back an hour during the outage; the steady clock runs on.
    cycle(wall + 40000 - hour, 41000, "5");
    ASSERT_EQ((std::vector<std::string>{kOutageBegin, kOutageEnd}), Kinds(events));
    EXPECT_EQ(17000, events[1].durationMs);
    EXPECT_EQ(wall + 23000, events[1].start);  // the time stamps stay those of the wall clock
    EXPECT_EQ(wall + 40000 - hour, events[1].end);
    EXPECT_NE(std::string::npos, events[1].text.find("after 17.0 s")) << events[1].text;
    // 80 s after the increase of 5 (steady), the window holds only the newest increase.
    EXPECT_EQ(1u, cycle(wall + 100000 - hour, 101000, "6").hecPerMin);
    const nlohmann::ordered_json record = EventRecord(events[1]);
    EXPECT_EQ(17.0, record["duration_s"].get<double>());
}

TEST(CycleTrackerTest, ErrorsOfUnreadableCyclesAreCountedWhenTheCounterIsReadAgain) {
    // CRC 1000, two cycles whose counters cannot be read while it climbs to 1100, then 1150;
    // then a reset (a counter that went down) after an unreadable cycle stays a reset.
    struct Case {
        const char* crc;
        std::uint64_t crcDelta;
        std::uint64_t crcTotal;
        bool reset;
    };
    const std::vector<Case> cases{
        {"1000", 0, 0, false},     {"", 0, 0, false},        {"", 0, 0, false},
        {"1150", 150, 150, false}, {"1160", 10, 160, false}, {"", 0, 160, false},
        {"7", 0, 160, true},       {"9", 2, 162, false},
    };
    CycleTracker tracker;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<WatchEvent> events;
        LineSample sample = SampleAt(static_cast<TimeMs>(i) * 3000, "UP", "8128", "0", cases[i].crc,
                                     static_cast<unsigned long>(i + 1));
        const CycleFigures f = tracker.OnCycle(&sample, &events);
        EXPECT_EQ(cases[i].crcDelta, f.crcDelta) << i;
        EXPECT_EQ(cases[i].crcTotal, f.crcTotal) << i;
        bool reset = false;
        for (const WatchEvent& e : events) reset = reset || e.kind == std::string(kCounterReset);
        EXPECT_EQ(cases[i].reset, reset) << i;
    }
}

TEST(CycleTrackerTest, AStateThatContradictsTheRatesIsUnreadableAndNoDrop) {
    struct Case {
        const char* adsl;
        const char* down;
        bool unreadable;
        std::vector<std::string> kinds;  // events of the cycle
    };
    // A noisy answer ("DOWN" beside a live rate) between good ones, then a real drop ("--").
    const std::vector<Case> cases{
        {"UP", "8128", false, {}},          {"DOWN", "8128 kbps", true, {kUnreadable}},
        {"DOWN", "8128", true, {}},         {"UP", "8128", false, {}},
        {"DOWN", "--", false, {kLineDown}}, {"DOWN", "8128", true, {kUnreadable}},
        {"UP", "8128", false, {kLineUp}},
    };
    CycleTracker tracker;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<WatchEvent> events;
        LineSample sample = SampleAt(static_cast<TimeMs>(i) * 3000, cases[i].adsl, cases[i].down,
                                     "0", "0", static_cast<unsigned long>(i + 1));
        EXPECT_EQ(cases[i].unreadable, sample.unreadable) << i;
        tracker.OnCycle(&sample, &events);
        EXPECT_EQ(cases[i].kinds, Kinds(events)) << i;
    }
    EXPECT_EQ(1u, tracker.resyncs());
    // The history counts the unreadable cycles neither up nor down.
    std::stringstream history;
    CycleTracker again;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<WatchEvent> events;
        LineSample sample = SampleAt(1796000000000 + static_cast<TimeMs>(i) * 3000, cases[i].adsl,
                                     cases[i].down, "0", "0", static_cast<unsigned long>(i + 1));
        const CycleFigures f = again.OnCycle(&sample, &events);
        for (const WatchEvent& e : events) history << OneLine(EventRecord(e)) << "\n";
        history << OneLine(CycleRecord(sample, f)) << "\n";
    }
    const ReportSummary summary = Summarize(ReadHistory(history));
    EXPECT_EQ(1u, summary.resyncs);
    EXPECT_EQ(3u, summary.upCycles);
    EXPECT_EQ(3u, summary.unreadableCycles);
    // Three cycles up of the four whose state was read.
    EXPECT_NE(std::string::npos, SummaryText(summary).find("Line up:          75.00 %"))
        << SummaryText(summary);
}

TEST(CycleTrackerTest, AnOutageIsDatedFromTheFirstMissedCycle) {
    struct Case {
        const char* name;
        std::vector<TimeMs> cycles;  // steady times of the session's cycles
        TimeMs ended;                // when the session was given up
        TimeMs start;                // expected start of the outage
    };
    const std::vector<Case> cases{
        // A modem that fell silent after its cycle at 6 s, given up at 19 s: the cycle due at
        // 9 s was the first one missed.
        {"silent modem", {0, 3000, 6000}, 19000, 9000},
        // Cycles 4 s apart: the period is measured, not assumed.
        {"measured period", {0, 4000, 8000}, 30000, 12000},
        // A session that ends right after its cycle: it ended before a cycle was missed.
        {"dropped at once", {0, 3000}, 3500, 3500},
        // No cycle at all: the outage begins when the session failed.
        {"never a cycle", {}, 2000, 2000},
    };
    for (const Case& c : cases) {
        CycleTracker tracker;
        std::vector<WatchEvent> events;
        unsigned long n = 0;
        for (const TimeMs t : c.cycles) {
            LineSample sample = SampleAt(t, "UP", "8128", "0", "0", ++n);
            tracker.OnCycle(&sample, &events);
        }
        events.clear();
        const TimeMs wallOffset = 1796000000000;
        tracker.OnSessionEnded(wallOffset + c.ended, c.ended, 11, &events);
        ASSERT_EQ(1u, events.size()) << c.name;
        EXPECT_EQ(wallOffset + c.start, events[0].start) << c.name;
        EXPECT_EQ(c.start, tracker.outageSteadyStart()) << c.name;
        LineSample back = SampleAt(c.ended + 10000, "UP", "8128", "0", "0", 1);
        back.time = wallOffset + back.steady;
        events.clear();
        tracker.OnCycle(&back, &events);
        ASSERT_FALSE(events.empty()) << c.name;
        EXPECT_EQ(c.ended + 10000 - c.start, events[0].durationMs) << c.name;
    }
}

TEST(CycleTrackerTest, DropsTooCloseTogetherAreAFlapThatEndsWhenTheLineStaysQuiet) {
    TrackerOptions options;
    options.flapDrops = 3;
    options.flapWindowMs = 600000;
    CycleTracker tracker(options);
    AlarmSet alarms({[] {
        AlarmCondition c;
        std::string error;
        EXPECT_TRUE(ParseAlarm("outages_per_hour>=3", &c, &error)) << error;
        return c;
    }()});
    std::vector<WatchEvent> events;
    std::vector<std::string> flapKinds;
    TimeMs t = 0;
    auto cycle = [&](unsigned long n) {
        LineSample sample = SampleAt(t, "UP", "8128", "0", "0", n);
        tracker.OnCycle(&sample, &events);
    };
    // A session dropping after two cycles, four times in 45 s.
    for (int drop = 0; drop < 4; ++drop) {
        cycle(1);
        t += 3000;
        cycle(2);
        t += 3000;
        tracker.OnSessionEnded(t, t, 11, &events);
        t += 5000;
    }
    cycle(1);
    AlarmInputs in;
    in.outagesPerHour = static_cast<double>(tracker.outagesLastHour(t));
    alarms.Evaluate(in, t, &events);
    for (const WatchEvent& e : events) {
        if (e.kind == std::string(kFlapBegin) || e.kind == std::string(kFlapEnd) ||
            e.kind == std::string(kAlarmRaised)) {
            flapKinds.push_back(e.kind);
        }
    }
    EXPECT_EQ((std::vector<std::string>{kFlapBegin, kAlarmRaised}), flapKinds);
    EXPECT_TRUE(tracker.flapping());
    EXPECT_EQ(4u, tracker.outagesLastHour(t));
    // Ten minutes without a drop end the flap; an hour later none counts any more.
    events.clear();
    tracker.CheckFlap(t + 600000, t + 600000, &events);
    EXPECT_EQ((std::vector<std::string>{kFlapEnd}), Kinds(events));
    EXPECT_FALSE(tracker.flapping());
    EXPECT_EQ(0u, tracker.outagesLastHour(t + 3600000));
}

TEST(RetryDelayTest, AGoodCycleShortensThePauseOnlyWhenTheLineDoesNotFlap) {
    RetryDelay delay(1000, 30000);
    // Each step: ended (the pause it gives) or a cycle (flapping or not).
    struct Step {
        bool cycle;
        bool flapping;
        int pause;
    };
    const std::vector<Step> steps{
        {false, false, 1000}, {false, false, 2000},  {true, false, 0},      {false, false, 1000},
        {false, false, 2000}, {true, true, 0},       {false, false, 4000},  {true, true, 0},
        {false, false, 8000}, {false, false, 16000}, {false, false, 30000}, {false, false, 30000},
        {true, false, 0},     {false, false, 1000},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].cycle) {
            delay.OnCycle(steps[i].flapping);
        } else {
            EXPECT_EQ(steps[i].pause, delay.OnSessionEnded()) << i;
        }
    }
}

TEST(CycleTrackerTest, HecAndCrcIncreasesAreEventsWhenErrorsBegin) {
    struct Case {
        const char* hec;
        const char* crc;
        std::vector<std::string> kinds;
    };
    const std::vector<Case> cases{
        {"0", "0", {}},
        {"5", "0", {kHecIncrease}},
        {"9", "0", {}},  // the same burst
        {"9", "3", {kCrcIncrease}},
        {"9", "3", {}},
        {"10", "4", {kCrcIncrease, kHecIncrease}},
    };
    CycleTracker tracker;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<WatchEvent> events;
        LineSample sample = SampleAt(static_cast<TimeMs>(i) * 3000, "UP", "8128", cases[i].hec,
                                     cases[i].crc, static_cast<unsigned long>(i + 1));
        tracker.OnCycle(&sample, &events);
        EXPECT_EQ(cases[i].kinds, Kinds(events)) << i;
    }
}

}  // namespace
}  // namespace line_watch
