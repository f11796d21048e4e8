// Reading the published record as numbers, and the watch's time stamps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "line_watch/line_sample.h"
#include "watch_test_support.h"

namespace line_watch {
namespace {

TEST(LineSampleTest, NumbersAreReadFromTheTextsAndEmptyOnesStayAbsent) {
    MonitorStatus s = StatusOf({0, "UP", "8128 kbps", "", "17"});
    // strncpy fills the rest of the field with zeros but leaves its last byte as StatusOf set it.
    // Both texts must read as absent: "--" holds no number, and 1e999 is beyond a double.
    std::strncpy(s.attenuation, "--", sizeof s.attenuation - 1);
    std::strncpy(s.upstream, "1e999", sizeof s.upstream - 1);
    const LineSample sample = SampleFromStatus(s, 4, 1000, 1000);
    EXPECT_TRUE(sample.adslUp);
    EXPECT_TRUE(sample.hasDownstream);
    EXPECT_EQ(8128, sample.downstream);
    EXPECT_FALSE(sample.hasHec);
    EXPECT_FALSE(sample.hasAttenuation);
    EXPECT_FALSE(sample.hasUpstream);  // out of range
    EXPECT_EQ(17u, sample.crc);
    EXPECT_EQ(4u, sample.sessionCycle);
}

TEST(LineSampleTest, IsoTimesGoBothWays) {
    // The second time falls on 29 February 2000, a leap day in a century year, and its 123 ms must
    // survive the round trip.
    for (const TimeMs time : {TimeMs{0}, TimeMs{951782400123}, TimeMs{1797322200250}}) {
        EXPECT_EQ(time, ParseIsoTime(IsoTime(time))) << IsoTime(time);
    }
    EXPECT_EQ("2026-12-15T07:30:00.250Z", IsoTime(ParseIsoTime("2026-12-15T07:30:00.250Z")));
    EXPECT_EQ(ParseIsoTime("2026-12-15T07:30:00.000Z"), ParseIsoTime("2026-12-15T07:30:00Z"));
    // Failure is -1 because 0 is a valid time, the epoch itself. A time without "Z" or with an
    // offset is refused, not converted.
    for (const char* bad : {"", "2026-12-15", "2026-12-15T07:30:00", "2026-13-15T07:30:00Z",
                            "2026-12-15T07:30:00+01:00"}) {
        EXPECT_EQ(-1, ParseIsoTime(bad)) << bad;
    }
}

}  // namespace
}  // namespace line_watch
