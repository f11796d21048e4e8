// The report of a history: its summary and its plot, whatever the file holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "line_watch/history_reader.h"
#include "line_watch/report.h"
#include "watch_test_support.h"

namespace line_watch {
namespace {

// A small history: two watches with a gap, an outage, a down period and errors.
const char kHistory[] =
    R"({"type":"start","time":"2026-12-15T08:00:00.000Z","modem":"x"}
{"type":"cycle","time":"2026-12-15T08:00:00.000Z","adsl":"UP","upstream":1000,"downstream":8000,"attenuation":30,"hec_delta":0,"crc_delta":0}
{"type":"cycle","time":"2026-12-15T08:10:00.000Z","adsl":"UP","upstream":1000,"downstream":6000,"attenuation":32,"hec_delta":1,"crc_delta":10}
{"type":"event","time":"2026-12-15T08:15:00.000Z","event":"outage_begin","start":"2026-12-15T08:15:00.000Z","result":11}
{"type":"event","time":"2026-12-15T08:20:00.000Z","event":"outage_end","start":"2026-12-15T08:15:00.000Z","end":"2026-12-15T08:20:00.000Z","result":11}
{"type":"cycle","time":"2026-12-15T08:20:00.000Z","adsl":"UP","upstream":1000,"downstream":7000,"attenuation":31,"hec_delta":0,"crc_delta":5}
{"type":"event","time":"2026-12-15T08:25:00.000Z","event":"line_down","text":"ADSL \"line\" down"}
{"type":"cycle","time":"2026-12-15T08:25:00.000Z","adsl":"DOWN","upstream":null,"downstream":null,"attenuation":null,"hec_delta":0,"crc_delta":0}
{"type":"cycle","time":"2026-12-15T08:30:00.000Z","adsl":"UP","upstream":1000,"downstream":7000,"attenuation":31,"hec_delta":0,"crc_delta":0}
{"type":"stop","time":"2026-12-15T08:30:00.000Z","reason":"interrupted"}
{"type":"cycle","ti
{"type":"start","time":"2026-12-15T09:30:00.000Z","modem":"x"}
{"type":"cycle","time":"2026-12-15T10:00:00.000Z","adsl":"UP","upstream":1000,"downstream":7000,"attenuation":31,"hec_delta":0,"crc_delta":0}
)";

TEST(ReportTest, SummaryOfAHistoryWithGapsOutagesAndResyncs) {
    std::istringstream in(kHistory);
    const HistoryData data = ReadHistory(in);
    // The bad line is the record cut off in the middle of "time". It is counted and skipped, and
    // the records after it are still read.
    EXPECT_EQ(1u, data.badLines);
    ASSERT_EQ(1u, data.outages.size());
    EXPECT_EQ(ParseIsoTime("2026-12-15T08:15:00Z"), data.outages[0].start);
    EXPECT_EQ(ParseIsoTime("2026-12-15T08:20:00Z"), data.outages[0].end);
    ASSERT_EQ(1u, data.downs.size());
    EXPECT_EQ(ParseIsoTime("2026-12-15T08:25:00Z"), data.downs[0].start);
    // The down period opens with the line_down event at 08:25 and closes with the next cycle that
    // is UP, at 08:30; no event marks its end.
    EXPECT_EQ(ParseIsoTime("2026-12-15T08:30:00Z"), data.downs[0].end);
    // The gap runs from the stop at 08:30 to the next start at 09:30, not to that watch's first
    // cycle at 10:00.
    ASSERT_EQ(1u, data.gaps.size());
    const ReportSummary s = Summarize(data);
    EXPECT_EQ(6u, s.cycles);
    EXPECT_EQ(5u, s.upCycles);
    // The downstream rate also moves from 8000 to 6000 and then 7000 while the line is up, yet one
    // resync is expected, in step with the single change from DOWN to UP.
    EXPECT_EQ(1u, s.resyncs);
    EXPECT_EQ(1u, s.outages);
    EXPECT_EQ(300000, s.outageMs);
    EXPECT_EQ(3600000, s.gapMs);
    EXPECT_EQ(3600000, s.watchedMs);  // two hours covered, one of them not watched
    EXPECT_EQ(6000, s.downstream.min);
    EXPECT_EQ(8000, s.downstream.max);
    // The cycle with the line down has null rates and is left out: 8000 + 6000 + 7000 + 7000 +
    // 7000 = 35000 over five cycles is 7000. Counted as zero it would pull down both the minimum
    // and the mean.
    EXPECT_DOUBLE_EQ(7000, s.downstream.mean());
    // Ten and five CRC errors over the one hour watched give 15. Divided by the two hours covered
    // it would be 7.5, so the gap has to be taken out first.
    EXPECT_DOUBLE_EQ(15, s.crcPerHour);
    EXPECT_DOUBLE_EQ(1, s.hecPerHour);
    const std::string text = SummaryText(s);
    // Five of six cycles are up, which is 83.33 %. The share is taken over cycles, not over time.
    EXPECT_NE(std::string::npos, text.find("Line up:          83.33 % of the cycles")) << text;
    EXPECT_NE(std::string::npos, text.find("Outages:          1, 5 min 00 s in all")) << text;
    EXPECT_NE(std::string::npos, text.find("Errors per hour:  CRC 15.0, HEC 1.0")) << text;
}

TEST(ReportTest, ThePlotHasItsPartsAndEscapesTheTitle) {
    std::istringstream in(kHistory);
    // The title holds all three characters that matter in markup text; unescaped, "<a&b>" would
    // break the SVG.
    const std::string svg = PlotSvg(ReadHistory(in), "line <a&b>");
    EXPECT_EQ(0u, svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_NE(std::string::npos, svg.find("line &lt;a&amp;b&gt;"));
    for (const char* part : {"Rate (kbit/s)", "Attenuation (dB)", "Time (UTC)", "downstream",
                             "not watched", "<polyline", "fill=\"#999999\"", "fill=\"#d62728\""}) {
        EXPECT_NE(std::string::npos, svg.find(part)) << part;
    }
    // The search runs over the whole SVG, title included, so the titles used in this test must not
    // contain these letters themselves.
    EXPECT_EQ(std::string::npos, svg.find("nan"));
    // Numbers out of range are no values, and nothing drawn from them is infinite.
    std::istringstream huge(
        "{\"type\":\"cycle\",\"time\":\"2026-12-15T08:00:00Z\",\"adsl\":\"UP\",\"upstream\":1e400}"
        "\n"
        "{\"type\":\"cycle\",\"time\":\"2026-12-15T08:00:03Z\",\"adsl\":\"UP\",\"upstream\":900}"
        "\n");
    const HistoryData hugeData = ReadHistory(huge);
    ASSERT_EQ(2u, hugeData.cycles.size());
    // 1e400 is beyond the range of a double. The record still counts as a cycle, but its rate
    // becomes -1, the mark for no value.
    EXPECT_EQ(-1, hugeData.cycles[0].upstream);
    const std::string hugeSvg = PlotSvg(hugeData, "huge");
    EXPECT_EQ(std::string::npos, hugeSvg.find("inf"));
    EXPECT_EQ(std::string::npos, hugeSvg.find("nan"));
    std::istringstream empty("");
    // A history without any record still has to give a closed SVG, although there is no time range
    // or rate to scale the axes by.
    EXPECT_NE(std::string::npos, PlotSvg(ReadHistory(empty), "empty").find("</svg>"));
}

TEST(ReportTest, TimesThatGoBackGiveNoNegativeLengths) {
    struct Case {
        const char* name;
        const char* endRecord;
        TimeMs outageMs;
    };
    // outage_begin at 09:00; the clock was set back an hour before the outage ended.
    const std::vector<Case> cases{
        {"measured length", R"(,"end":"2026-12-15T08:00:05.000Z","duration_s":5.0})", 5000},
        {"older record without it", R"(,"end":"2026-12-15T08:00:05.000Z"})", 0},
    };
    for (const Case& c : cases) {
        // The outage_end record is left open in the raw text; endRecord adds its last fields and
        // the closing brace.
        std::istringstream in(
            std::string(
                R"({"type":"start","time":"2026-12-15T08:59:00.000Z","modem":"x"}
{"type":"event","time":"2026-12-15T09:00:00.000Z","event":"outage_begin","start":"2026-12-15T09:00:00.000Z","result":11}
{"type":"event","time":"2026-12-15T08:00:05.000Z","event":"outage_end","start":"2026-12-15T09:00:00.000Z","result":11)") +
            c.endRecord + "\n" +
            R"({"type":"stop","time":"2026-12-15T08:00:07.000Z","reason":"cycles done"})" + "\n");
        const HistoryData data = ReadHistory(in);
        const ReportSummary s = Summarize(data);
        // The outage is counted in both cases, even where its length is 0.
        EXPECT_EQ(1u, s.outages) << c.name;
        EXPECT_EQ(c.outageMs, s.outageMs) << c.name;
        EXPECT_EQ(c.outageMs, s.longestOutageMs) << c.name;
        // The first time is the earliest one in the history, not that of the first line, which is
        // 08:59:00.
        EXPECT_EQ(ParseIsoTime("2026-12-15T08:00:05Z"), s.first) << c.name;
        const std::string text = SummaryText(s);
        const std::size_t outages = text.find("Outages:");
        // Cuts out the one line about outages, so that a hyphen elsewhere in the summary, as in a
        // date, is not taken for a minus sign.
        const std::string line = text.substr(outages, text.find('\n', outages) - outages);
        EXPECT_EQ(std::string::npos, line.find('-')) << c.name << ": " << line;
    }
}

TEST(ReportTest, ValuesNoWatchWritesAreNotTrusted) {
    // Three lines running to the year 9999: at most eight time ticks, a small plot.
    std::istringstream far(
        R"({"type":"cycle","time":"2026-12-15T08:00:00.000Z","adsl":"UP","upstream":900}
{"type":"cycle","time":"2026-12-15T08:00:03.000Z","adsl":"UP","upstream":900}
{"type":"cycle","time":"9999-12-31T23:59:59.000Z","adsl":"UP","upstream":900}
)");
    const std::string svg = PlotSvg(ReadHistory(far), "far");
    std::size_t ticks = 0;
    // Counts the ticks by the markup where a tick's line is directly followed by its label, so a
    // change in how PlotSvg writes them has to be repeated here.
    for (std::size_t at = svg.find("stroke=\"#333\"/><text"); at != std::string::npos;
         at = svg.find("stroke=\"#333\"/><text", at + 1)) {
        ++ticks;
    }
    EXPECT_GE(ticks, 2u);
    EXPECT_LE(ticks, 8u);
    // Bounds the whole output too: a step kept at the scale of the 3 s between the first cycles
    // would fill nearly eight thousand years with marks.
    EXPECT_LT(svg.size(), 200000u);
    // Increases that are no 64-bit count: the record is skipped, never wrapped round to a small
    // count; through the quick scanner and through the full parser (an escaped text).
    struct Case {
        const char* line;
        // What one line adds to the CRC sum, with 0 for a record that is refused.
        std::uint64_t crc;
        std::uint64_t badLines;
    };
    // 18446744073709551615 is the largest 64-bit count and must be accepted. The value two above
    // it would wrap round to 1, and -3 to a huge count, so those records are refused.
    const std::vector<Case> cases{
        {R"({"type":"cycle","time":"2026-12-15T08:00:00Z","adsl":"UP","crc_delta":18446744073709551617})",
         0, 1},
        {R"({"type":"cycle","time":"2026-12-15T08:00:00Z","adsl":"UP","mode":"\"","crc_delta":18446744073709551617})",
         0, 1},
        {R"({"type":"cycle","time":"2026-12-15T08:00:00Z","adsl":"UP","crc_delta":-3})", 0, 1},
        {R"({"type":"cycle","time":"2026-12-15T08:00:00Z","adsl":"UP","crc_delta":18446744073709551615})",
         UINT64_MAX, 0},
        {R"({"type":"cycle","time":"2026-12-15T08:00:00Z","adsl":"UP","crc_delta":7})", 7, 0},
    };
    for (const Case& c : cases) {
        // Each line twice: sums stop at the largest count instead of going round.
        std::istringstream in(std::string(c.line) + "\n" + c.line + "\n");
        const ReportSummary s = Summarize(ReadHistory(in));
        // Twice 7 is 14, and a refused record adds nothing. The largest count needs its own
        // branch, because doubling it here would itself wrap round, to one less than the maximum.
        EXPECT_EQ(c.crc == UINT64_MAX ? UINT64_MAX : 2 * c.crc, s.crc) << c.line;
        EXPECT_EQ(2 * c.badLines, s.badLines) << c.line;
    }
    // A history file name in an 8-bit code page (an accented folder on Windows) and one in
    // UTF-8 both give a well-formed title.
    for (const std::string& name : {std::string("C:\\Donn\xe9"
                                                "es\\line.jsonl"),
                                    std::string("/srv/Donn\xc3\xa9"
                                                "es/l")}) {
        std::istringstream none("");
        const std::string plot = PlotSvg(ReadHistory(none), "ADSL line, " + name);
        EXPECT_TRUE(ValidUtf8(plot)) << name;
        // The single byte 0xe9 is converted to the two bytes 0xc3 0xa9, while the name that is
        // UTF-8 already keeps them. Converting that one again would turn its letter into two.
        EXPECT_NE(std::string::npos, plot.find("Donn\xc3\xa9"
                                               "es"))
            << plot.substr(0, 400);
    }
}

}  // namespace
}  // namespace line_watch
