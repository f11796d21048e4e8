// Alarm expressions, and alarms raised and cleared once as their conditions begin and end.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "line_watch/alarms.h"
#include "line_watch/cycle_tracker.h"
#include "watch_test_support.h"

namespace line_watch {
namespace {

TEST(AlarmTest, ExpressionsParseOrSayWhatIsWrong) {
    struct Case {
        const char* text;
        bool ok;
        const char* metric;
        const char* op;
        double threshold;
    };
    // Outage thresholds are held in seconds whatever the unit typed, so "2m" gives 120 and "1h"
    // gives 3600. A unit after downstream is refused, and so is "d" after an outage. Rows with ok
    // false end in fillers that are not compared.
    const Case cases[] = {
        {"crc_per_min>50", true, "crc_per_min", ">", 50},
        {"downstream < 2000", true, "downstream", "<", 2000},
        {"attenuation>=55.5", true, "attenuation", ">=", 55.5},
        {"outage>60s", true, "outage", ">", 60},
        {"outage>2m", true, "outage", ">", 120},
        {"outage>1h", true, "outage", ">", 3600},
        {"line_down==1", true, "line_down", "==", 1},
        {"crc_per_minute>5", false, "", "", 0},
        {"crc_per_min", false, "", "", 0},
        {"crc_per_min>", false, "", "", 0},
        {"crc_per_min>abc", false, "", "", 0},
        {"downstream<2000s", false, "", "", 0},
        {"outage>5d", false, "", "", 0},
        {">5", false, "", "", 0},
        {"", false, "", "", 0},
    };
    for (const Case& c : cases) {
        AlarmCondition condition;
        std::string error;
        EXPECT_EQ(c.ok, ParseAlarm(c.text, &condition, &error)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.metric, condition.metric) << c.text;
            EXPECT_EQ(c.op, condition.op) << c.text;
            EXPECT_DOUBLE_EQ(c.threshold, condition.threshold) << c.text;
        } else {
            EXPECT_NE(std::string::npos, error.find("bad alarm")) << c.text << ": " << error;
        }
    }
}

// What follows the number is looked at to its end (a NUL byte included), and a threshold that
// is no finite number (an infinity written out, or one that the unit makes) is refused.
TEST(AlarmTest, TheWholeTextCountsAndTheThresholdIsFinite) {
    // The lengths 19 and 10 are spelled out because a plain literal would end at its NUL byte,
    // leaving "crc_per_min>50", which is a valid alarm. Both numbers in the last two rows are
    // finite as typed; multiplying 1e308 by 3600 or by 60 is what goes past the range of a double.
    const std::string refused[] = {
        std::string("crc_per_min>50\0down", 19),
        std::string("outage>5\0h", 10),
        "downstream>-inf",
        "upstream<-infinity",
        "outage>1e308h",
        "outage>-1e308m",
    };
    for (const std::string& text : refused) {
        AlarmCondition condition;
        std::string error;
        EXPECT_FALSE(ParseAlarm(text, &condition, &error)) << condition.text;
        EXPECT_NE(std::string::npos, error.find("bad alarm")) << error;
    }
    AlarmCondition condition;
    std::string error;
    // The finite check must not refuse thresholds merely for being large: 1e300 hours is 3.6e303
    // seconds, which still fits.
    ASSERT_TRUE(ParseAlarm("outage>1e300h", &condition, &error)) << error;
    EXPECT_DOUBLE_EQ(3.6e303, condition.threshold);
}

TEST(AlarmTest, RaisedOnceWhenTheConditionBeginsAndClearedOnceWhenItEnds) {
    AlarmCondition crc, outage, down;
    std::string error;
    ASSERT_TRUE(ParseAlarm("crc_per_min>50", &crc, &error));
    ASSERT_TRUE(ParseAlarm("outage>60s", &outage, &error));
    ASSERT_TRUE(ParseAlarm("downstream<2000", &down, &error));
    AlarmSet alarms({crc, outage, down});
    std::vector<WatchEvent> events;
    AlarmInputs in;
    in.outageSeconds = 10;
    alarms.Evaluate(in, 1, &events);  // no cycle yet: line alarms wait
    EXPECT_TRUE(events.empty());
    in.haveCycle = true;
    in.hasDownstream = true;
    in.downstream = 8000;
    // Against the threshold of 50, 60 raises the alarm, 70 and 80 add nothing while it stays
    // raised, 40 clears it, 30 adds nothing, and 90 raises it again: three events from seven
    // values.
    const double crcValues[] = {10, 60, 70, 80, 40, 30, 90};
    for (const double value : crcValues) {
        in.crcPerMin = value;
        alarms.Evaluate(in, 2, &events);
    }
    // One second past the limit of 60 raises the outage alarm; the second call with the same
    // inputs must stay silent.
    in.outageSeconds = 61;
    alarms.Evaluate(in, 3, &events);
    alarms.Evaluate(in, 4, &events);
    in.outageSeconds = 0;
    in.hasDownstream = false;  // unknown: the downstream alarm keeps its state
    alarms.Evaluate(in, 5, &events);
    std::vector<std::string> seen;
    for (const WatchEvent& e : events) seen.push_back(e.kind + " " + e.alarm);
    EXPECT_EQ(
        (std::vector<std::string>{"alarm_raised crc_per_min>50", "alarm_cleared crc_per_min>50",
                                  "alarm_raised crc_per_min>50", "alarm_raised outage>60s",
                                  "alarm_cleared outage>60s"}),
        seen);
    // The event carries the value that raised the alarm, not the threshold of 50 or the later peak
    // of 80.
    EXPECT_EQ(60, events[0].value);
    // Only the CRC alarm is left: its last value, 90, is still in the inputs, the outage alarm has
    // cleared, and 8000 never met downstream<2000.
    EXPECT_EQ(1, alarms.raisedCount());
}

}  // namespace
}  // namespace line_watch
