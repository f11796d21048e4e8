// The line watch without a modem: recorded status sequences through the cycle tracker, the
// alarms, the history file, the report and the metrics text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "line_watch/alarms.h"
#include "line_watch/cycle_tracker.h"
#include "line_watch/history.h"
#include "line_watch/line_sample.h"
#include "line_watch/live_view.h"
#include "line_watch/metrics.h"
#include "line_watch/metrics_http.h"
#include "line_watch/report.h"
#include "line_watch/status_view.h"
#include "platform/socket.h"
#include "platform/text_encoding.h"

namespace line_watch {
namespace {

// One recorded cycle: the record's texts as the modem gave them.
struct Recorded {
    // Milliseconds on the test's own scale. StatusOf does not read it, because a MonitorStatus
    // carries no time; each test hands it to SampleFromStatus itself, often as both the wall and
    // the steady time.
    TimeMs time;
    const char* adsl;
    // This text also decides the upstream rate that StatusOf fills in: empty or starting with '-'
    // gives "--", anything else gives "1024". A test that wants a line without rates therefore
    // needs to change just this one field.
    const char* down;
    // Both counters are texts, so that a test can give "" for a counter the modem did not report.
    // That reads as an absent value, which is something else than a count of "0".
    const char* hec;
    const char* crc;
    // The default lets tests about rates and counters leave the PPP state out of their
    // initializers. Tests of PPP changes give it as the sixth value.
    const char* pppoa = "NOTCONFIGURED";
};

// Builds the status record that the code under test would get from a modem. Fields that are not
// set here, such as adslMode and the restart texts, stay empty strings, and some expected outputs
// below count on that, for example "mode":"" in the cycle record.
MonitorStatus StatusOf(const Recorded& r) {
    MonitorStatus s;
    // The zero fill also ends the strings: strncpy adds no terminator when the source fills the
    // space it is given, so each copy below stops one byte short of its field and leaves this zero
    // in the last byte.
    std::memset(&s, 0, sizeof s);
    std::strncpy(s.adslState, r.adsl, sizeof s.adslState - 1);
    // A line that is down shows no rates (the modem's "--").
    std::strncpy(s.upstream, r.down[0] != '\0' && r.down[0] != '-' ? "1024" : "--",
                 sizeof s.upstream - 1);
    std::strncpy(s.downstream, r.down, sizeof s.downstream - 1);
    // The attenuation is set for a line that is down as well, so a test that wants it absent has
    // to overwrite it. The cycle record test expects 32.5 beside "DOWN" for this reason.
    std::strncpy(s.attenuation, "32.5", sizeof s.attenuation - 1);
    std::strncpy(s.hecCounter, r.hec, sizeof s.hecCounter - 1);
    std::strncpy(s.crcCounter, r.crc, sizeof s.crcCounter - 1);
    std::strncpy(s.pppoaState, r.pppoa, sizeof s.pppoaState - 1);
    std::strncpy(s.pppoeState, "NOTCONFIGURED", sizeof s.pppoeState - 1);
    return s;
}

// Reduces events to their kinds in the order in which they were added. Comparing the result with a
// whole list therefore checks order, number and duplicates at once, not just that a kind occurred.
std::vector<std::string> Kinds(const std::vector<WatchEvent>& events) {
    std::vector<std::string> kinds;
    for (const WatchEvent& e : events) kinds.push_back(e.kind);
    return kinds;
}

// Covers how texts become numbers: a unit after the number is ignored ("8128 kbps" gives 8128),
// while an empty text, "--" and a number too large for a double leave the has-flag false. Without
// the flag a reader could not tell an absent value from a measured zero.
TEST(LineSampleTest, NumbersAreReadFromTheTextsAndEmptyOnesStayAbsent) {
    MonitorStatus s = StatusOf({0, "UP", "8128 kbps", "", "17"});
    std::strncpy(s.attenuation, "--", sizeof s.attenuation - 1);
    std::strncpy(s.upstream, "1e999", sizeof s.upstream - 1);
    // The arguments after the status are the cycle's number within its session, the wall time and
    // the steady time. The tracker measures lengths with the last one and stamps events with the
    // one before it.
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

// The round trip covers the epoch itself, a leap day (951782400123 is 2000-02-29T00:00:00.123Z)
// and a time in late 2026 with milliseconds. A wrong leap year rule or a lost fraction would show
// as a difference.
TEST(LineSampleTest, IsoTimesGoBothWays) {
    for (const TimeMs time : {TimeMs{0}, TimeMs{951782400123}, TimeMs{1797322200250}}) {
        EXPECT_EQ(time, ParseIsoTime(IsoTime(time))) << IsoTime(time);
    }
    EXPECT_EQ("2026-12-15T07:30:00.250Z", IsoTime(ParseIsoTime("2026-12-15T07:30:00.250Z")));
    EXPECT_EQ(ParseIsoTime("2026-12-15T07:30:00.000Z"), ParseIsoTime("2026-12-15T07:30:00Z"));
    for (const char* bad : {"", "2026-12-15", "2026-12-15T07:30:00", "2026-13-15T07:30:00Z",
                            "2026-12-15T07:30:00+01:00"}) {
        // -1 marks a text that is refused, so that 0, the epoch, stays a valid time. A date alone,
        // a missing "Z", month 13 and a numeric zone offset are all refused rather than read in
        // part.
        EXPECT_EQ(-1, ParseIsoTime(bad)) << bad;
    }
}

// Follows both counters through six cycles. The first reading is just the base, so its 100 CRC
// errors count as no increase. When a counter goes down, the cycle reports a reset with an
// increase of 0, and the new value becomes the base: CRC 131, then 4, then 9 gives 1, 0 and 5.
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
    // The per-minute columns sum the increases less than 60 s old. At 60 s the CRC figure is 10 +
    // 20 + 1 = 31. At 80 s the 10 from 20 s is exactly a minute old and drops out, which leaves 20
    // + 1 + 0 = 21. At 100 s the 20 goes too: 1 + 0 + 5 = 6.
    const std::vector<Expected> expected{
        {0, 0, 0, 0, false},  {2, 10, 2, 10, false}, {0, 20, 2, 30, false},
        {3, 1, 5, 31, false}, {0, 0, 3, 21, true},   {1, 5, 4, 6, false},
    };
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        // A fresh list for each cycle, so that a reset event is matched to the cycle that raised
        // it and does not linger into the next comparison.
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
    // The totals are the sums of the increases, not the modem's own counters: HEC 2 + 0 + 3 + 0 +
    // 1 = 6 and CRC 10 + 20 + 1 + 0 + 5 = 36. They go on growing across the modem's restart.
    EXPECT_EQ(6u, tracker.lastFigures().hecTotal);
    EXPECT_EQ(36u, tracker.lastFigures().crcTotal);
}

// Runs one tracker through a drop, a return at a lower rate and a lost session. The events gather
// in one list until it is cleared, so the first list comparison covers five cycles and shows that
// the second DOWN cycle adds no further line_down.
TEST(CycleTrackerTest, ResyncsRateAndPppChangesAndOutagesAreEvents) {
    CycleTracker tracker;
    std::vector<WatchEvent> events;
    auto cycle = [&](const Recorded& r) {
        LineSample sample = SampleFromStatus(StatusOf(r), 1, r.time, r.time);
        tracker.OnCycle(&sample, &events);
    };
    cycle({0, "UP", "8128", "0", "0", "DOWN"});
    cycle({3000, "UP", "8000", "0", "0", "DOWN"});  // within 5 %: no event
    // The message after << is evaluated just when the check fails, and then the list is not empty,
    // so events[0] is not touched on an empty list. The cycle before it moved the rate by 128 of
    // 8128, about 1.6 %.
    EXPECT_TRUE(events.empty()) << events[0].text;
    cycle({6000, "DOWN", "", "0", "0", "DOWN"});
    cycle({9000, "DOWN", "", "0", "0", "DOWN"});
    // This one cycle gives three events: the line is back, PPPoA went from DOWN to CONNECTED, and
    // the rate is 6000 after about 8000. The rate is compared across the two cycles without a
    // rate, so a drop does not hide a slower resync.
    cycle({12000, "UP", "6000", "0", "0", "CONNECTED"});
    EXPECT_EQ((std::vector<std::string>{kLineDown, kLineUp, kPppChange, kRateChange}),
              Kinds(events));
    EXPECT_EQ("PPPoA DOWN -> CONNECTED", events[2].text);
    EXPECT_EQ(6000, events[3].value);
    EXPECT_EQ(1u, tracker.resyncs());
    events.clear();
    // A session that ends, a new start that fails again: one outage, ended by the next cycle.
    tracker.OnSessionEnded(15000, 15000, 11, &events);
    // A failed new start during an outage must not open a second one. The end event below
    // therefore keeps the start and the result of the first call, 15000 and 11, and not 16000 and
    // 9, and the outage count stays 1.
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

// Each text is a metric, an operator and a number, with blanks allowed around the operator. The
// units s, m and h belong to the outage metric and are turned into seconds (2m gives 120, 1h gives
// 3600); on a rate, "2000s" is refused, as is the unit "d". A refused text has to leave a message
// with "bad alarm" in it.
TEST(AlarmTest, ExpressionsParseOrSayWhatIsWrong) {
    struct Case {
        const char* text;
        bool ok;
        const char* metric;
        const char* op;
        double threshold;
    };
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
    // The first two texts give their length because a string made from the bare literal would stop
    // at the NUL. It would then be "crc_per_min>50" or "outage>5", which are valid alarms, and the
    // test would check nothing of the bytes behind the NUL.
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
    // The counterpart to the refused "1e308h": 1e300 times 3600 is 3.6e303, large but still
    // finite, so it is accepted. The limit is whether the result in seconds is finite, not how
    // large the written number looks.
    ASSERT_TRUE(ParseAlarm("outage>1e300h", &condition, &error)) << error;
    EXPECT_DOUBLE_EQ(3.6e303, condition.threshold);
}

// Alarms report changes of state, not states. The seven CRC values 10, 60, 70, 80, 40, 30, 90
// cross the threshold of 50 three times and so give raised, cleared, raised; 70, 80 and 30 add
// nothing.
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
    const double crcValues[] = {10, 60, 70, 80, 40, 30, 90};
    for (const double value : crcValues) {
        in.crcPerMin = value;
        alarms.Evaluate(in, 2, &events);
    }
    // 61 s is over the limit of 60 and raises the outage alarm once. The second evaluation with
    // the same input must stay silent, or a long outage would report again at every evaluation.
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
    // The event carries the value that crossed the threshold, 60, and not the threshold of 50. At
    // the end one alarm is still up: the last CRC value was 90 and nothing lowered it, while the
    // outage alarm has been cleared.
    EXPECT_EQ(60, events[0].value);
    EXPECT_EQ(1, alarms.raisedCount());
}

// Texts from the modem end up on a terminal, where ESC or the single byte 0x9B would start a
// control sequence. Checks that the live table, the status table and an event line each put '?' in
// place of such bytes.
TEST(LiveViewTest, TheModemsTextsCannotSteerTheTerminal) {
    LiveState state;
    state.haveCycle = true;
    state.status = StatusOf({0, "UP", "8128", "1", "2"});
    // The literal is split after \x9b because a hex escape takes in every hex digit that follows
    // it. Written in one piece, the '1' of "1m" would become part of the escape.
    std::strncpy(state.status.adslMode,
                 "G\x1b[2J\x9b"
                 "1m.DMT\r",
                 sizeof state.status.adslMode - 1);
    state.sample = SampleFromStatus(state.status, 1, 0, 0);
    WatchEvent event{kPppChange, 0, "PPPoA \x1b]0;title\x07 -> UP"};
    state.recent.push_back(event);
    for (const std::string& text :
         {LiveTable(state), StatusTable(state.status, 1, "2026-12-15T08:00:00Z"),
          EventLine(event)}) {
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            // Allows line feeds and rejects the other control codes, DEL and the range 0x80 to
            // 0x9F. The check goes byte by byte, so it suits these inputs, which hold no letters
            // beyond ASCII: a letter such as U+00C4 is C3 84 in UTF-8, and its second byte would
            // be rejected here.
            EXPECT_TRUE(c == '\n' ||
                        (byte >= 0x20 && byte != 0x7f && !(byte >= 0x80 && byte < 0xa0)))
                << static_cast<int>(byte) << " in " << text;
        }
    }
    // Each control byte becomes exactly one '?', and the printable rest of a sequence stays as
    // plain text. So ESC [2J reads as "?[2J", and the closing carriage return is a '?' as well.
    EXPECT_NE(std::string::npos, LiveTable(state).find("G?[2J?1m.DMT?"));
}

// The name is appended without a separator of its own, since gtest's TempDir() already ends with
// one. The tests share this folder, so each uses its own file name and removes the file at its
// end.
std::string TempPath(const char* name) {
    return ::testing::TempDir() + name;
}

// Opened in binary mode so that the lines hold the bytes as written: on Windows a text stream
// would turn CR LF into LF and hide a stray carriage return.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// A crash can leave the last line without its line feed. Opening the file must first end that
// line, or the next record would be glued to it and both would be lost. Four lines are expected:
// the old start, the cut-off piece on its own, and the two new records.
TEST(HistoryFileTest, AppendsToAnExistingFileAndMendsACutOffLastLine) {
    const std::string path = TempPath("watch_history.jsonl");
    {
        // Opening without append mode empties a file left by an earlier run. The enclosing block
        // closes the stream, so its text is written out before the history file opens the same
        // path.
        std::ofstream old(path, std::ios::binary);
        old << "{\"type\":\"start\",\"time\":\"2026-12-15T07:00:00.000Z\",\"modem\":\"a\"}\n"
            << "{\"type\":\"cycle\",\"ti";  // a crash while writing
    }
    HistoryFile history;
    std::string error;
    ASSERT_TRUE(history.Open(path, &error)) << error;
    ASSERT_TRUE(history.Append(StartRecord(ParseIsoTime("2026-12-15T08:00:00Z"), "m\xe9")));
    ASSERT_TRUE(history.Append(StopRecord(ParseIsoTime("2026-12-15T08:00:05Z"), "interrupted")));
    history.Close();
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("{\"type\":\"cycle\",\"ti", lines[1]);
    // The modem's 8-bit text comes out as UTF-8.
    EXPECT_EQ(
        "{\"type\":\"start\",\"schema\":2,\"time\":\"2026-12-15T08:00:00.000Z\",\"modem\":"
        "\"m\xc3\xa9\"}",
        lines[2]);
    std::remove(path.c_str());
}

// Pins the whole text of a cycle record, with its field order, since histories are read back
// later. Upstream, downstream and HEC had no number and are null, not 0, so a report can leave
// them out of its figures.
TEST(HistoryFileTest, ACycleRecordKeepsAbsentValuesAsNull) {
    MonitorStatus s = StatusOf({0, "DOWN", "", "", "7"});
    LineSample sample = SampleFromStatus(s, 3, ParseIsoTime("2026-12-15T08:00:00Z"), 0);
    // Set by hand because no tracker runs here; elsewhere CycleTracker::OnCycle fills in the
    // running cycle number. It differs from session_cycle, which starts again with each session: 9
    // and 3 in the expected text.
    sample.cycle = 9;
    CycleFigures f;
    f.crcDelta = 2;
    EXPECT_EQ(
        "{\"type\":\"cycle\",\"schema\":2,\"time\":\"2026-12-15T08:00:00.000Z\",\"cycle\":9,"
        "\"session_cycle\":3,\"adsl\":\"DOWN\",\"mode\":\"\",\"upstream\":null,\"downstream\":null,"
        "\"attenuation\":32."
        "5,"
        "\"hec\":null,\"crc\":7,\"hec_delta\":0,\"crc_delta\":2,\"hec_per_min\":0,\"crc_per_min\":"
        "0,"
        "\"pppoa\":\"NOTCONFIGURED\",\"pppoe\":\"NOTCONFIGURED\",\"pppoa_restart1\":\"\","
        "\"pppoa_restart2\":\"\",\"pppoa_interface1\":\"\",\"pppoa_interface2\":\"\","
        "\"pppoa_interface3\":\"\",\"pppoe_restart1\":\"\",\"pppoe_restart2\":\"\","
        "\"pppoe_interface1\":\"\",\"pppoe_interface2\":\"\",\"pppoe_interface3\":\"\"}",
        OneLine(CycleRecord(sample, f)));
}

// A deleted history is followed too where the system frees the name at once (Linux, Windows 10
// and later); older Windows and Wine keep a deleted open file's name until it is closed, so
// deletion is checked by the Linux whole-program test.
TEST(HistoryFileTest, ARotatedFileIsFollowedByANewOneAtThePath) {
    struct Case {
        const char* name;
        bool rename;  // renamed away (a log rotation), else deleted
    };
    for (const Case c : {Case{"rotated", true}}) {
        const std::string path = TempPath("watch_history_moved.jsonl");
        const std::string moved = path + ".1";
        // Opening appends to an existing file, so anything left by an earlier run would add lines
        // and break the counts below. Both names are cleared for that reason.
        std::remove(path.c_str());
        std::remove(moved.c_str());
        HistoryFile history;
        std::string error;
        ASSERT_TRUE(history.Open(path, &error)) << error;
        ASSERT_TRUE(history.Append(StartRecord(ParseIsoTime("2026-12-15T08:00:00Z"), "a")));
        if (c.rename) {
            // The file is renamed while the history still has it open. Without a check of the
            // path, the next record would go on into the renamed file; instead the append has to
            // make a new file at the old path.
            ASSERT_EQ(0, std::rename(path.c_str(), moved.c_str())) << c.name;
        } else {
            ASSERT_EQ(0, std::remove(path.c_str())) << c.name;
        }
        ASSERT_TRUE(history.Append(StopRecord(ParseIsoTime("2026-12-15T08:00:05Z"), "done")));
        history.Close();
        const std::vector<std::string> lines = Lines(path);
        // The new file holds just the stop record, so the earlier start record is not repeated
        // there. The renamed file keeps its one line, which shows that nothing was written to it
        // after the move.
        ASSERT_EQ(1u, lines.size()) << c.name;
        EXPECT_NE(std::string::npos, lines[0].find("\"type\":\"stop\"")) << c.name;
        if (c.rename) {
            EXPECT_EQ(1u, Lines(moved).size());
        }
        std::remove(path.c_str());
        std::remove(moved.c_str());
    }
}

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

// Traces the figures of kHistory. The cut-off line is the one bad line. The stop at 08:30 and the
// start at 09:30 make the gap of 3600000 ms, and the outage from 08:15 to 08:20 is 300000 ms. The
// one DOWN cycle opens a down period that the UP cycle at 08:30 ends.
TEST(ReportTest, SummaryOfAHistoryWithGapsOutagesAndResyncs) {
    std::istringstream in(kHistory);
    const HistoryData data = ReadHistory(in);
    EXPECT_EQ(1u, data.badLines);
    ASSERT_EQ(1u, data.outages.size());
    EXPECT_EQ(ParseIsoTime("2026-12-15T08:15:00Z"), data.outages[0].start);
    EXPECT_EQ(ParseIsoTime("2026-12-15T08:20:00Z"), data.outages[0].end);
    ASSERT_EQ(1u, data.downs.size());
    EXPECT_EQ(ParseIsoTime("2026-12-15T08:25:00Z"), data.downs[0].start);
    EXPECT_EQ(ParseIsoTime("2026-12-15T08:30:00Z"), data.downs[0].end);
    ASSERT_EQ(1u, data.gaps.size());
    const ReportSummary s = Summarize(data);
    EXPECT_EQ(6u, s.cycles);
    EXPECT_EQ(5u, s.upCycles);
    EXPECT_EQ(1u, s.resyncs);
    EXPECT_EQ(1u, s.outages);
    EXPECT_EQ(300000, s.outageMs);
    EXPECT_EQ(3600000, s.gapMs);
    EXPECT_EQ(3600000, s.watchedMs);  // two hours covered, one of them not watched
    EXPECT_EQ(6000, s.downstream.min);
    EXPECT_EQ(8000, s.downstream.max);
    // The mean covers the five cycles that have a rate: (8000 + 6000 + 7000 + 7000 + 7000) / 5 =
    // 7000. The cycle whose rate is null is left out; counted as 0 it would pull the mean down to
    // about 5833.
    EXPECT_DOUBLE_EQ(7000, s.downstream.mean());
    // Errors are divided by the watched hour and not by the two hours covered: 10 + 5 = 15 CRC
    // errors in one hour. Dividing by the whole span would give 7.5 and make a line look better
    // the less it was watched.
    EXPECT_DOUBLE_EQ(15, s.crcPerHour);
    EXPECT_DOUBLE_EQ(1, s.hecPerHour);
    const std::string text = SummaryText(s);
    EXPECT_NE(std::string::npos, text.find("Line up:          83.33 % of the cycles")) << text;
    EXPECT_NE(std::string::npos, text.find("Outages:          1, 5 min 00 s in all")) << text;
    EXPECT_NE(std::string::npos, text.find("Errors per hour:  CRC 15.0, HEC 1.0")) << text;
}

// Looks for the parts of the drawing by their text, so that it does not depend on coordinates. The
// title can hold a file name, so the markup characters in it must come out as entities or the SVG
// would not parse.
TEST(ReportTest, ThePlotHasItsPartsAndEscapesTheTitle) {
    std::istringstream in(kHistory);
    const std::string svg = PlotSvg(ReadHistory(in), "line <a&b>");
    EXPECT_EQ(0u, svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_NE(std::string::npos, svg.find("line &lt;a&amp;b&gt;"));
    for (const char* part : {"Rate (kbit/s)", "Attenuation (dB)", "Time (UTC)", "downstream",
                             "not watched", "<polyline", "fill=\"#999999\"", "fill=\"#d62728\""}) {
        EXPECT_NE(std::string::npos, svg.find(part)) << part;
    }
    EXPECT_EQ(std::string::npos, svg.find("nan"));
    // Numbers out of range are no values, and nothing drawn from them is infinite.
    std::istringstream huge(
        "{\"type\":\"cycle\",\"time\":\"2026-12-15T08:00:00Z\",\"adsl\":\"UP\",\"upstream\":1e400}"
        "\n"
        "{\"type\":\"cycle\",\"time\":\"2026-12-15T08:00:03Z\",\"adsl\":\"UP\",\"upstream\":900}"
        "\n");
    const HistoryData hugeData = ReadHistory(huge);
    ASSERT_EQ(2u, hugeData.cycles.size());
    // A number beyond the range of a double counts as no value, for which the cycle data uses -1,
    // but the cycle itself is kept. An infinite value would otherwise spread through the axis
    // scale into the coordinates.
    EXPECT_EQ(-1, hugeData.cycles[0].upstream);
    const std::string hugeSvg = PlotSvg(hugeData, "huge");
    EXPECT_EQ(std::string::npos, hugeSvg.find("inf"));
    EXPECT_EQ(std::string::npos, hugeSvg.find("nan"));
    // A history without records must still give a complete document, although there is no first
    // time, last time or highest rate from which to make a scale.
    std::istringstream empty("");
    EXPECT_NE(std::string::npos, PlotSvg(ReadHistory(empty), "empty").find("</svg>"));
}

// The expected lines end in a line feed, so that "42" does not also match "420". In the label the
// quote has to be escaped with a backslash, as the exposition format demands, and a PPP state
// other than CONNECTED gives 0.
TEST(MetricsTest, ExpositionTextHasHelpTypeAndTotals) {
    LineMetrics m;
    m.haveCycle = true;
    m.sessionUp = true;
    m.lineUp = true;
    m.hasDownstream = true;
    // Rates are exported in bytes per second: a line rate of 8128 kbit/s is 8128000 / 8 = 1016000.
    m.downstreamBytes = 1016000;
    m.pppoaState = "CONNECTED";
    m.pppoeState = "NOT\"CONF";
    m.crcTotal = 42;
    m.cycles = 7;
    const std::string text = ExpositionText(m);
    for (const char* line :
         {"# TYPE tellura_line_downstream_bytes_per_second gauge\n",
          "tellura_line_downstream_bytes_per_second 1016000\n",
          "# TYPE tellura_line_crc_errors_total counter\n", "tellura_line_crc_errors_total 42\n",
          "tellura_monitor_cycles_total 7\n",
          "tellura_ppp_connected{profile=\"pppoa\",state=\"CONNECTED\"} 1\n",
          "tellura_ppp_connected{profile=\"pppoe\",state=\"NOT\\\"CONF\"} 0\n"}) {
        EXPECT_NE(std::string::npos, text.find(line)) << line << text;
    }
    // Unknown values are left out rather than shown as zero.
    EXPECT_EQ(std::string::npos, text.find("upstream"));
}

TEST(MetricsTest, ListenAddressesAreNumericOrLocalhostWithAPort) {
    std::string host, error;
    int port = 0;
    EXPECT_TRUE(ParseListenAddress("127.0.0.1:9100", &host, &port, &error));
    EXPECT_EQ("127.0.0.1", host);
    EXPECT_EQ(9100, port);
    EXPECT_TRUE(ParseListenAddress("9200", &host, &port, &error));
    EXPECT_EQ("127.0.0.1", host);
    EXPECT_EQ(9200, port);
    EXPECT_TRUE(ParseListenAddress("localhost:9300", &host, &port, &error)) << error;
    EXPECT_EQ("127.0.0.1", host);
    EXPECT_EQ(9300, port);
    for (const char* bad : {"x9100", "modem.lan:9100", "localhost", "localhost:", "localhostx:9100",
                            "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:70000", "1.2.3:80",
                            "1.2.3.256:80", ":80", "127.0.0.1:80x"}) {
        EXPECT_FALSE(ParseListenAddress(bad, &host, &port, &error)) << bad;
    }
}

// A malformed request line gives 400, a well-formed one with a method other than GET gives 405,
// and GET on another path gives 404. The path must match exactly once the query after '?' is cut
// off, so "/metrics/" and "/metricsx" are not found. Methods are case-sensitive, so "get" counts
// as another method.
TEST(MetricsHttpTest, RequestHeadsGetTheirStatus) {
    const struct {
        const char* head;
        int status;
    } cases[] = {
        {"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200},
        {"GET /metrics?name[]=tellura_line_up HTTP/1.0\r\n\r\n", 200},
        {"GET /metrics HTTP/1.0\n\n", 200},
        {"GET / HTTP/1.1\r\n\r\n", 404},
        {"GET /metrics/ HTTP/1.1\r\n\r\n", 404},
        {"GET /metricsx HTTP/1.1\r\n\r\n", 404},
        {"POST /metrics HTTP/1.1\r\nContent-Length: 3\r\n\r\n", 405},
        {"HEAD /metrics HTTP/1.1\r\n\r\n", 405},
        {"get /metrics HTTP/1.1\r\n\r\n", 405},
        {"GET /metrics\r\n\r\n", 400},
        {"GET  /metrics HTTP/1.1\r\n\r\n", 400},
        {"GET metrics HTTP/1.1\r\n\r\n", 400},
        {"GET /metrics FTP/1.0\r\n\r\n", 400},
        {"GET /met\x01rics HTTP/1.1\r\n\r\n", 400},
        {"\r\n\r\n", 400},
    };
    for (const auto& c : cases) EXPECT_EQ(c.status, MetricsRequestStatus(c.head)) << c.head;
}

// A client of the responder, on the kit's own sockets.
class MetricsHttpServerTest : public ::testing::Test {
  protected:
    // Port 0 lets the system choose a free port, which comes back in port_, so test runs side by
    // side do not collide. The 500 is the time in milliseconds that a client has to send its head,
    // kept short because some tests wait for it to run out.
    void SetUp() override {
        ASSERT_TRUE(platform::SocketStartup());
        std::string error;
        server_ = StartHttpMetricsServer("127.0.0.1", 0, 500, &error, &port_);
        ASSERT_TRUE(server_) << error;
    }
    void TearDown() override {
        // The server has to end before the socket library is shut down, since its thread still
        // uses sockets. gtest runs TearDown even when SetUp failed; the pointer may then be null,
        // and reset() accepts that.
        server_.reset();
        platform::SocketCleanup();
    }

    platform::SocketHandle Connect() {
        return platform::TcpConnect(platform::LoopbackAddress(), static_cast<std::uint16_t>(port_),
                                    5000, nullptr);
    }

    // Everything the server sends until it closes (10 s at most).
    static std::string ReadAll(platform::SocketHandle s) {
        std::string got;
        char buffer[4096];
        // The wait starts anew for each piece that arrives. A close, a receive error and a wait
        // that runs out end the loop in the same way, so a test judges by the text that was
        // collected.
        while (platform::SocketWaitReadable(s, 10000)) {
            const long n = platform::SocketReceive(s, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    // Sends the request in the pieces given and reads the answer.
    std::string Fetch(const std::vector<std::string>& pieces) {
        const platform::SocketHandle s = Connect();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
        // compile in a function that returns a string.
        EXPECT_NE(platform::kInvalidSocket, s);
        for (const std::string& piece : pieces) {
            platform::SocketSendAll(s, piece.data(), piece.size());
            // The pause gives each piece time to arrive on its own. Sent back to back, the pieces
            // could reach the server as one, and a head split in the middle would not be tested.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::string answer = ReadAll(s);
        platform::SocketClose(s);
        return answer;
    }

    std::unique_ptr<MetricsServer> server_;
    int port_ = 0;
};

// Checks that the responder and ExpositionText give the same body byte for byte, and that
// Content-Length fits it. The request is cut inside the method, inside the Host value and before
// the last line feed, so the server has to look for the blank line in what it has gathered and not
// in each piece.
TEST_F(MetricsHttpServerTest, ServesTheSameTextAsTheMetricsFile) {
    LineMetrics m;
    m.haveCycle = m.lineUp = m.sessionUp = m.hasDownstream = true;
    m.downstreamBytes = 1016000;
    m.pppoaState = "CONNECTED";
    m.cycles = 3;
    server_->Update(m);
    const std::string body = ExpositionText(m);
    // The head split at odd places, the blank line itself in two pieces.
    const std::string answer =
        Fetch({"GE", "T /metrics?x=1 HTTP/1.1\r\nHost: 1", "27.0.0.1\r\n\r", "\n"});
    EXPECT_EQ(0u, answer.find("HTTP/1.0 200 OK\r\n")) << answer;
    EXPECT_NE(std::string::npos,
              answer.find("\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"));
    EXPECT_NE(std::string::npos, answer.find("\r\nConnection: close\r\n"));
    EXPECT_NE(std::string::npos,
              answer.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"));
    const std::size_t split = answer.find("\r\n\r\n");
    ASSERT_NE(std::string::npos, split);
    EXPECT_EQ(body, answer.substr(split + 4));
    // A later update is what the next request sees.
    m.downstreamBytes = 752000;
    // An update replaces what is served, without a restart. The search text starts with a line
    // feed so that it matches the sample line and not the HELP or TYPE line with the same name.
    server_->Update(m);
    EXPECT_NE(std::string::npos, Fetch({"GET /metrics HTTP/1.0\r\n\r\n"})
                                     .find("\ntellura_line_downstream_bytes_per_second 752000\n"));
}

// A refusal has to carry the right status line and none of the metrics. A 405 must also name the
// permitted method in an Allow header.
TEST_F(MetricsHttpServerTest, OtherPathsMethodsAndOversizedHeadsAreRefused) {
    EXPECT_EQ(0u, Fetch({"GET /other HTTP/1.1\r\n\r\n"}).find("HTTP/1.0 404 Not Found\r\n"));
    const std::string post = Fetch({"POST /metrics HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"});
    EXPECT_EQ(0u, post.find("HTTP/1.0 405 Method Not Allowed\r\n")) << post;
    EXPECT_NE(std::string::npos, post.find("\r\nAllow: GET\r\n"));
    EXPECT_EQ(std::string::npos, post.find("tellura_"));
    // Bytes that are no HTTP at all, closed by a blank line so that the server takes them as a
    // finished head. The length of 10 is given because the text holds a NUL, at which a plain
    // literal would end.
    EXPECT_EQ(0u, Fetch({std::string("\x16\x03\x01\x02\x00\x01\r\n\r\n", 10)})
                      .find("HTTP/1.0 400 Bad Request\r\n"));
    // This head has no blank line and is longer than the server accepts. The 431 has to come from
    // the size alone; waiting for the end of the head would run into the time limit instead.
    const std::string huge = "GET /metrics HTTP/1.1\r\nX-Fill: " + std::string(9000, 'a');
    EXPECT_EQ(0u, Fetch({huge}).find("HTTP/1.0 431 ")) << Fetch({huge}).substr(0, 80);
}

TEST_F(MetricsHttpServerTest, SilentAndSlowClientsDoNotStopTheNextOne) {
    // One client connects and says nothing; another sends a byte now and then and never ends
    // its head. Both are closed after the time limit, and the next request is answered.
    const platform::SocketHandle silent = Connect();
    ASSERT_NE(platform::kInvalidSocket, silent);
    const platform::SocketHandle slow = Connect();
    ASSERT_NE(platform::kInvalidSocket, slow);
    // Sends a byte every 100 ms for up to 1.5 s, three times the limit of 500 ms. A limit that
    // started again with each byte would not close this client; one for the whole head does. The
    // loop ends early when a send fails, which happens once the server has closed the connection.
    std::thread trickle([slow] {
        for (int i = 0; i < 15; ++i) {
            if (!platform::SocketSendAll(slow, "G", 1)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const std::string answer = Fetch({"GET /metrics HTTP/1.0\r\n\r\n"});
    // The thread uses the slow socket, so it has to be finished before that socket is closed
    // below. Joining after the fetch also means that the request was sent while the slow client
    // was still busy.
    trickle.join();
    EXPECT_EQ(0u, answer.find("HTTP/1.0 200 OK\r\n")) << answer;
    // The silent one got no answer, only the close.
    EXPECT_EQ("", ReadAll(silent));
    EXPECT_EQ("", ReadAll(slow));
    platform::SocketClose(silent);
    platform::SocketClose(slow);
}

TEST_F(MetricsHttpServerTest, EndsWhileAClientIsConnected) {
    const platform::SocketHandle silent = Connect();
    ASSERT_NE(platform::kInvalidSocket, silent);
    // Gives the server time to accept the connection, but stays far below the head limit of 500
    // ms. The close seen below thus comes from the server's end and not from the limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server_.reset();  // returns: the serving thread sees the end within its slice
    EXPECT_EQ("", ReadAll(silent));
    platform::SocketClose(silent);
}

// Lines may end in LF or CR LF, and both kinds may occur in one head. Here the request line ends
// in a bare LF and the blank line is CR LF, so a search for just "\r\n\r\n" or "\n\n" would miss
// the end and wait for more.
TEST_F(MetricsHttpServerTest, AHeadEndingInABareLineFeedThenCrLfIsAnswered) {
    const std::string answer = Fetch({"GET /metrics HTTP/1.0\n\r\n"});
    EXPECT_EQ(0u, answer.find("HTTP/1.0 200 OK\r\n")) << answer;
}

// Everything a server answers to one GET /metrics on `port` (10 s at most for each read).
std::string Scrape(int port) {
    const platform::SocketHandle s = platform::TcpConnect(
        platform::LoopbackAddress(), static_cast<std::uint16_t>(port), 5000, nullptr);
    // No connection gives an empty text, which fails the callers' checks on the answer. The
    // function stands outside the fixture because its callers start servers of their own with
    // other settings.
    if (s == platform::kInvalidSocket) return "";
    const std::string request = "GET /metrics HTTP/1.0\r\n\r\n";
    platform::SocketSendAll(s, request.data(), request.size());
    std::string got;
    char buffer[4096];
    while (platform::SocketWaitReadable(s, 10000)) {
        const long n = platform::SocketReceive(s, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    platform::SocketClose(s);
    return got;
}

// Opens more silent connections than the server handles at once and then asks for the metrics. The
// limit for a head is a minute on the second server, while Scrape waits 10 s for an answer, so the
// server has to make room for the new client and cannot just wait for the idle ones to run out.
TEST(MetricsServerTest, IdleConnectionsDoNotHoldUpAScrape) {
    ASSERT_TRUE(platform::SocketStartup());
    struct Case {
        const char* name;
        bool buildsServer;  // the build's --listen server, else the responder with a long limit
    };
    for (const Case c : {Case{"--listen server", true}, Case{"responder", false}}) {
        std::string error;
        int port = 0;
        // A minute for a head: an idle client would hold a one-at-a-time server up that long.
        std::unique_ptr<MetricsServer> server =
            c.buildsServer ? StartMetricsServer("127.0.0.1", 0, &error, &port)
                           : StartHttpMetricsServer("127.0.0.1", 0, 60000, &error, &port);
        ASSERT_TRUE(server) << error;
        // More idle connections than are served at once.
        std::vector<platform::SocketHandle> idle;
        for (std::size_t i = 0; i < kMetricsConnectionLimit + 8; ++i) {
            idle.push_back(platform::TcpConnect(platform::LoopbackAddress(),
                                                static_cast<std::uint16_t>(port), 5000, nullptr));
            ASSERT_NE(platform::kInvalidSocket, idle.back());
        }
        const std::string answer = Scrape(port);
        EXPECT_EQ(0u, answer.find("HTTP/1.0 200 OK\r\n")) << c.name << ": " << answer;
        // The server has had no Update yet. It answers all the same and reports the modem as not
        // reachable, so a scrape right after the start gets a valid text.
        EXPECT_NE(std::string::npos, answer.find("tellura_modem_reachable 0")) << c.name;
        for (const platform::SocketHandle s : idle) platform::SocketClose(s);
        server.reset();
    }
    platform::SocketCleanup();
}

// The sample lines' names with their labels, and their values.
std::map<std::string, std::string> Samples(const std::string& exposition) {
    // Turns an exposition, or a whole HTTP answer that holds one, into a map from name with labels
    // to value. Being sorted, the maps of two texts list their names in the same order and can be
    // compared directly.
    std::map<std::string, std::string> samples;
    // An HTTP answer's head is skipped.
    const std::size_t head = exposition.find("\r\n\r\n");
    std::istringstream lines(head == std::string::npos ? exposition : exposition.substr(head + 4));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        // Split at the last blank and not the first, because a label value in quotes may hold
        // blanks itself, while the number at the end has none.
        const std::size_t blank = line.rfind(' ');
        samples[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return samples;
}

// Takes one server through the states of a watch and compares the names it serves with those of
// ExpositionText for the same metrics. A value that is not known has to be missing from both; a 0
// in its place would look like a measurement.
TEST(MetricsServerTest, UnknownValuesAreAbsentAndTheServerShowsWhatTheFileShows) {
    ASSERT_TRUE(platform::SocketStartup());
    std::string error;
    int port = 0;
    std::unique_ptr<MetricsServer> server = StartMetricsServer("127.0.0.1", 0, &error, &port);
    ASSERT_TRUE(server) << error;
    LineMetrics up;
    up.haveCycle = up.lineUp = up.sessionUp = true;
    up.hasUpstream = up.hasDownstream = up.hasAttenuation = true;
    up.upstreamBytes = 128000;
    up.downstreamBytes = 1016000;
    up.attenuationDb = 32.5;
    up.pppoaState = "CONNECTED";
    up.pppoeState = "NOTCONFIGURED";
    up.cycles = 3;
    up.lastGoodCycleSeconds = 1796000000;
    LineMetrics down = up;
    down.lineUp = false;
    down.hasUpstream = down.hasDownstream = false;
    down.pppoaState = "DOWN";
    down.cycles = 4;
    // The modem refuses connections after cycles with the line up: nothing of the line is known.
    LineMetrics unreachable = up;
    // The copy keeps lineUp and the rates of the last good cycle, as a watch would still hold
    // them. sessionUp alone has to hide them, or the line would seem to be up while the modem does
    // not answer.
    unreachable.sessionUp = false;
    unreachable.outages = 1;
    struct Case {
        const char* name;
        const LineMetrics* metrics;  // null: before any update
        std::vector<std::string> absent;
    };
    const LineMetrics none;
    const std::vector<Case> cases{
        {"before the first cycle",
         nullptr,
         {"tellura_line_up", "tellura_line_upstream_bytes_per_second",
          "tellura_line_attenuation_decibels", "tellura_line_last_good_cycle_timestamp_seconds"}},
        {"line up", &up, {}},
        {"line down",
         &down,
         {"tellura_line_upstream_bytes_per_second", "tellura_line_downstream_bytes_per_second"}},
        {"modem unreachable",
         &unreachable,
         {"tellura_line_up", "tellura_line_upstream_bytes_per_second",
          "tellura_line_downstream_bytes_per_second", "tellura_line_attenuation_decibels",
          "tellura_ppp_connected{profile=\"pppoa\",state=\"CONNECTED\"}"}},
    };
    // The order of the cases matters, since the server keeps the last update. The case without
    // metrics has to come first, while nothing has been set, and is compared with a default
    // LineMetrics.
    for (const Case& c : cases) {
        if (c.metrics != nullptr) server->Update(*c.metrics);
        const std::map<std::string, std::string> served = Samples(Scrape(port));
        const std::map<std::string, std::string> file =
            Samples(ExpositionText(c.metrics != nullptr ? *c.metrics : none));
        ASSERT_FALSE(served.empty()) << c.name;
        std::vector<std::string> servedNames, fileNames;
        for (const auto& sample : served) servedNames.push_back(sample.first);
        for (const auto& sample : file) fileNames.push_back(sample.first);
        EXPECT_EQ(fileNames, servedNames) << c.name;
        for (const std::string& name : c.absent) {
            EXPECT_EQ(0u, served.count(name)) << c.name << ": " << name;
            EXPECT_EQ(0u, file.count(name)) << c.name << ": " << name;
        }
        if (c.metrics != nullptr && c.metrics->sessionUp) {
            EXPECT_EQ(c.metrics->lineUp ? "1" : "0", served.at("tellura_line_up")) << c.name;
        }
    }
    server.reset();
    platform::SocketCleanup();
}

TEST(MetricsHttpServerStartTest, ATakenPortOrABadAddressIsAMessage) {
    ASSERT_TRUE(platform::SocketStartup());
    std::string error;
    int port = 0;
    // The first server takes a free port, and the second call asks for that same port, so the
    // clash does not depend on which ports the machine has in use.
    auto first = StartHttpMetricsServer("127.0.0.1", 0, 500, &error, &port);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(StartHttpMetricsServer("127.0.0.1", port, 500, &error));
    EXPECT_NE(std::string::npos, error.find("port " + std::to_string(port) + " is in use"))
        << error;
    EXPECT_FALSE(StartHttpMetricsServer("localhost", 9100, 500, &error));
    first.reset();
    platform::SocketCleanup();
}

// True when `text` is well-formed UTF-8.
bool ValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the sequence; 0 marks bytes that cannot start one,
        // which are 0x80 to 0xC1 and those above 0xF4. For a raw Latin-1 E9 followed by a quote, n
        // is 3, but the quote is no continuation byte (0x22 & 0xC0 is 0), so the text is refused.
        std::size_t n = b < 0x80                 ? 1
                        : b >= 0xC2 && b <= 0xDF ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

bool HasByte(const std::string& text, char byte) {
    return text.find(byte) != std::string::npos;
}

TEST(ModemTextTest, EveryOutputGetsTheModemsBytesInItsOwnSafeForm) {
    // A mode and a PPP state as a hostile or broken modem gives them: a Latin-1 letter, an
    // escape sequence, a quote, a backslash and markup.
    MonitorStatus status = StatusOf({0, "UP", "8128", "1", "2"});
    // Octal escapes end after three digits, so the text behind them cannot be drawn into the
    // escape, as it can be with hex escapes. \351 is the Latin-1 byte E9 and \033 is ESC.
    std::strncpy(status.adslMode, "G.dmt \351 \033[31m<&>", sizeof status.adslMode - 1);
    std::strncpy(status.pppoaState, "CONN\351\"CTING\\", sizeof status.pppoaState - 1);
    const LineSample sample = SampleFromStatus(status, 1, 0, 0);
    LineMetrics metrics;
    metrics.haveCycle = metrics.sessionUp = true;
    metrics.pppoaState = sample.pppoaState;
    metrics.pppoeState =
        "\x9b"
        "31m";
    const std::string csv = StatusCsvRow(status, "2026-12-15T08:00:00Z");
    const std::string exposition = ExpositionText(metrics);
    const std::string json = OneLine(CycleRecord(sample, CycleFigures{}));
    const std::string table = StatusTable(status, 1, "2026-12-15T08:00:00Z");
    struct Case {
        const char* output;
        std::string text;
        bool utf8;         // the format is UTF-8
        std::string must;  // what the mode or state must read as
    };
    const std::vector<Case> cases{
        {"csv", csv, true, "G.dmt \xc3\xa9 ?[31m<&>"},
        {"exposition", exposition, true, "state=\"CONN\xc3\xa9\\\"CTING\\\\\"}"},
        {"exposition C1", exposition, true, "profile=\"pppoe\",state=\"?31m\"}"},
        {"json", json, true, "\"mode\":\"G.dmt \xc3\xa9 \\u001b[31m<&>\""},
        {"terminal", table, false, "G.dmt " + platform::ToDisplayText("\351", 1252) + " ?[31m<&>"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(std::string::npos, c.text.find(c.must)) << c.output << ": " << c.text;
        EXPECT_FALSE(HasByte(c.text, '\x1b')) << c.output;
        EXPECT_FALSE(HasByte(c.text, '\x9b')) << c.output;
        if (c.utf8) {
            EXPECT_TRUE(ValidUtf8(c.text)) << c.output << ": " << c.text;
        }
    }
    // Each exposition line still parses: no line was split by the modem's text.
    std::istringstream lines(exposition);
    std::string line;
    while (std::getline(lines, line)) {
        // A line feed let through from the modem would leave a line that starts with neither "# "
        // nor a metric name, and the whole scrape would be refused by a strict reader.
        EXPECT_TRUE(line.rfind("# ", 0) == 0 || line.rfind("tellura_", 0) == 0) << line;
    }
    // JSON can carry the control character in escaped form, so nothing is lost there: parsing
    // gives the ESC back. That differs from the '?' in the other outputs, which cannot be undone.
    EXPECT_EQ(nlohmann::json::parse(json)["mode"].get<std::string>(), "G.dmt \xc3\xa9 \x1b[31m<&>");
}

// Wall and steady times are passed apart, so that the wall clock can jump while the steady one
// runs on. Lengths and the minute window have to come from the steady clock, while the start and
// end stamps shown to the user come from the wall clock.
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
    // From steady 24000 to 41000 is 17000 ms. The wall stamps would give 40000 - 3600000 - 23000,
    // a negative length, which is why the event carries its duration in a field of its own and
    // does not leave it to be worked out from start and end.
    EXPECT_EQ(17000, events[1].durationMs);
    EXPECT_EQ(wall + 23000, events[1].start);  // the time stamps stay those of the wall clock
    EXPECT_EQ(wall + 40000 - hour, events[1].end);
    EXPECT_NE(std::string::npos, events[1].text.find("after 17.0 s")) << events[1].text;
    // 80 s after the increase of 5 (steady), the window holds only the newest increase.
    EXPECT_EQ(1u, cycle(wall + 100000 - hour, 101000, "6").hecPerMin);
    // The record keeps the measured length in seconds, 17000 ms as 17.0. The report uses this
    // value when it is there, so an outage across a clock change keeps its true length in the
    // history.
    const nlohmann::ordered_json record = EventRecord(events[1]);
    EXPECT_EQ(17.0, record["duration_s"].get<double>());
}

// Here the outage ends, by the wall clock, almost an hour before it began. With duration_s the
// report takes the 5.0 s as 5000 ms; an older record has no such field, and the difference, being
// negative, counts as 0. The outage itself is counted in both cases.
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
        std::istringstream in(
            std::string(
                R"({"type":"start","time":"2026-12-15T08:59:00.000Z","modem":"x"}
{"type":"event","time":"2026-12-15T09:00:00.000Z","event":"outage_begin","start":"2026-12-15T09:00:00.000Z","result":11}
{"type":"event","time":"2026-12-15T08:00:05.000Z","event":"outage_end","start":"2026-12-15T09:00:00.000Z","result":11)") +
            c.endRecord + "\n" +
            R"({"type":"stop","time":"2026-12-15T08:00:07.000Z","reason":"cycles done"})" + "\n");
        const HistoryData data = ReadHistory(in);
        const ReportSummary s = Summarize(data);
        EXPECT_EQ(1u, s.outages) << c.name;
        EXPECT_EQ(c.outageMs, s.outageMs) << c.name;
        EXPECT_EQ(c.outageMs, s.longestOutageMs) << c.name;
        // The earliest time in the file is the first one of the report, although it stands in a
        // later record than 08:59. Taking the first record's time would make the covered span
        // negative.
        EXPECT_EQ(ParseIsoTime("2026-12-15T08:00:05Z"), s.first) << c.name;
        const std::string text = SummaryText(s);
        const std::size_t outages = text.find("Outages:");
        // Cuts out the "Outages:" line by itself, since a '-' is normal elsewhere in the summary,
        // for instance in dates, and would spoil the search for a minus sign.
        const std::string line = text.substr(outages, text.find('\n', outages) - outages);
        EXPECT_EQ(std::string::npos, line.find('-')) << c.name << ": " << line;
    }
}

// A damaged or edited history must not blow up the report. The span to the year 9999 would need a
// huge number of ticks at a fixed spacing, so the spacing has to grow with the span; the bounds
// below check the number of ticks and the size of the text.
TEST(ReportTest, ValuesNoWatchWritesAreNotTrusted) {
    // Three lines running to the year 9999: at most eight time ticks, a small plot.
    std::istringstream far(
        R"({"type":"cycle","time":"2026-12-15T08:00:00.000Z","adsl":"UP","upstream":900}
{"type":"cycle","time":"2026-12-15T08:00:03.000Z","adsl":"UP","upstream":900}
{"type":"cycle","time":"9999-12-31T23:59:59.000Z","adsl":"UP","upstream":900}
)");
    const std::string svg = PlotSvg(ReadHistory(far), "far");
    std::size_t ticks = 0;
    for (std::size_t at = svg.find("stroke=\"#333\"/><text"); at != std::string::npos;
         at = svg.find("stroke=\"#333\"/><text", at + 1)) {
        ++ticks;
    }
    EXPECT_GE(ticks, 2u);
    EXPECT_LE(ticks, 8u);
    EXPECT_LT(svg.size(), 200000u);
    // Increases that are no 64-bit count: the record is skipped, never wrapped round to a small
    // count; through the quick scanner and through the full parser (an escaped text).
    struct Case {
        const char* line;
        std::uint64_t crc;
        std::uint64_t badLines;
    };
    // 18446744073709551617 is 2^64 + 1 and would wrap round to 1, so the line is counted as bad
    // instead. One less than 2^64 is still a valid count. The line with the escaped quote in
    // "mode" takes the other reading path, which has to refuse the number as well.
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
        // Each line is read twice, so 7 gives 14, while the largest count stays where it is
        // because the sum saturates. A refused line adds nothing to the CRC sum but counts twice
        // as bad.
        EXPECT_EQ(c.crc == UINT64_MAX ? UINT64_MAX : 2 * c.crc, s.crc) << c.line;
        EXPECT_EQ(2 * c.badLines, s.badLines) << c.line;
    }
    // A history file name in an 8-bit code page (an accented folder on Windows) and one in
    // UTF-8 both give a well-formed title.
    for (const std::string& name : {std::string("C:\\Donn\xe9"
                                                "es\\line.jsonl"),
                                    std::string("/srv/Donn\xc3\xa9"
                                                "es/l")}) {
        // The empty history leaves the title as the one thing that varies. The 8-bit name has to
        // be converted and the UTF-8 name left alone: converting it a second time would turn C3 A9
        // into four bytes and the search below would fail.
        std::istringstream none("");
        const std::string plot = PlotSvg(ReadHistory(none), "ADSL line, " + name);
        EXPECT_TRUE(ValidUtf8(plot)) << name;
        EXPECT_NE(std::string::npos, plot.find("Donn\xc3\xa9"
                                               "es"))
            << plot.substr(0, 400);
    }
}

// On Linux a folder can be opened for reading and fails at the first read, so a check of the open
// alone would pass it off as an empty history. The second half shows that the same data object can
// then be filled from a real file.
TEST(ReportTest, AFolderIsNoHistory) {
    HistoryData data;
    std::string error;
    EXPECT_FALSE(ReadHistoryFile(::testing::TempDir(), &data, &error));
    EXPECT_FALSE(error.empty());
    const std::string path = TempPath("watch_history_read.jsonl");
    {
        std::ofstream file(path, std::ios::binary);
        file << R"({"type":"cycle","time":"2026-12-15T08:00:00Z","adsl":"UP"})"
             << "\n";
    }
    EXPECT_TRUE(ReadHistoryFile(path, &data, &error)) << error;
    EXPECT_EQ(1u, data.cycles.size());
    std::remove(path.c_str());
}

}  // namespace
}  // namespace line_watch

namespace line_watch {
namespace {

// Shortens the tests below, which do not care about a clock change: one time serves as wall and
// steady time. A test that needs them apart overwrites the sample's time afterwards.
LineSample SampleAt(TimeMs time, const char* adsl, const char* down, const char* hec,
                    const char* crc, unsigned long sessionCycle) {
    return SampleFromStatus(StatusOf({time, adsl, down, hec, crc}), sessionCycle, time, time);
}

// An unreadable counter leaves the last value that was read as the base, so errors made meanwhile
// are not lost: 1150 - 1000 = 150. The reset is found in the same way, with 7 compared to 1160
// across the unreadable cycle, and the next increase is 9 - 7 = 2, for a total of 162.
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

// A state of DOWN beside a live rate cannot be true, so the cycle is marked unreadable and changes
// nothing in the line's state. A run of such cycles gives one event, not one for each. After the
// real drop, an unreadable cycle does not bring the line up either; the next UP cycle does.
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
    // The second pass uses a new tracker, so that it starts without the state left by the first
    // one, and times of a real date, since its records go through the history's time texts and
    // back.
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
    // Cycles 0, 3 and 6 are up, 1, 2 and 5 are unreadable, and 4 is down. The share is taken from
    // the four that were read, 3 / 4 = 75 %; dividing by all seven would count noise as time
    // without a line.
    EXPECT_EQ(3u, summary.upCycles);
    EXPECT_EQ(3u, summary.unreadableCycles);
    // Three cycles up of the four whose state was read.
    EXPECT_NE(std::string::npos, SummaryText(summary).find("Line up:          75.00 %"))
        << SummaryText(summary);
}

// A session is given up some time after the modem fell silent, so the outage starts when the next
// cycle was due: the last cycle plus the period, but not later than the end of the session. For
// the dropped session, 3000 + 3000 would be 6000, after its end at 3500, so 3500 is used.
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
        // Sets the wall clock far from the steady one, so that mixing them up shows. The cycles
        // above carry small wall times, so the expected start has to be reckoned back from the end
        // of the session: for the silent modem, its wall time less 19000 - 9000 = 10000 ms.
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
        // The length runs from the reckoned start to the first new cycle, 10 s after the session
        // was given up. For the silent modem that is 29000 - 9000 = 20000 ms, so the time until it
        // was given up is part of the outage.
        EXPECT_EQ(c.ended + 10000 - c.start, events[0].durationMs) << c.name;
    }
}

TEST(CycleTrackerTest, DropsTooCloseTogetherAreAFlapThatEndsWhenTheLineStaysQuiet) {
    // A flap is set here as three drops within ten minutes. The loop below drops the session at 6,
    // 17, 28 and 39 s, so the flap begins at the third drop, and the fourth must not report it
    // again.
    TrackerOptions options;
    options.flapDrops = 3;
    options.flapWindowMs = 600000;
    CycleTracker tracker(options);
    // AlarmSet takes finished conditions, so a lambda called on the spot parses the text and
    // returns one. It uses EXPECT because a fatal assertion cannot stand in a function that
    // returns a value.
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
        // The list also holds the begin and end of each outage. Just the flap and alarm kinds are
        // kept, so that the comparison shows their order and that each came once.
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
    // The flap ends by time alone, without a new cycle or drop: the last drop is more than the
    // window of 600000 ms ago. The hourly count goes its own way and falls to 0 once the last of
    // the four outages is over an hour old.
    tracker.CheckFlap(t + 600000, t + 600000, &events);
    EXPECT_EQ((std::vector<std::string>{kFlapEnd}), Kinds(events));
    EXPECT_FALSE(tracker.flapping());
    EXPECT_EQ(0u, tracker.outagesLastHour(t + 3600000));
}

// The pause doubles with each ended session up to 30000 ms, so 16000 is followed by 30000 and not
// 32000. A good cycle puts it back to 1000, but not while the line flaps: there 2000 goes on to
// 4000 and 8000, or a line that drops after each short session would be dialled again every
// second.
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

// An event marks the start of a burst, which is a cycle with an increase after one without. HEC 0,
// 5, 9 is one burst and gives one event. The cycle that repeats 9 and 3 ends both bursts, so the
// last increases count as new, with CRC listed before HEC.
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

// Just sessionUp changes between the two passes; the old rates and lineUp stay set. Values that
// describe the line now have to vanish when the modem cannot be reached, while the totals stay,
// since a counter that disappears and comes back would leave holes in its history.
TEST(MetricsTest, WhileTheModemIsUnreachableTheLineIsUnknown) {
    LineMetrics m;
    m.haveCycle = m.lineUp = true;
    m.hasUpstream = m.hasDownstream = m.hasAttenuation = true;
    m.upstreamBytes = 128000;
    m.downstreamBytes = 1016000;
    m.attenuationDb = 32.5;
    m.pppoaState = "CONNECTED";
    m.crcTotal = 5;
    m.outages = 1;
    for (const bool reachable : {true, false}) {
        m.sessionUp = reachable;
        const std::string text = ExpositionText(m);
        for (const char* name : {"tellura_line_up ", "tellura_line_upstream_bytes_per_second ",
                                 "tellura_line_downstream_bytes_per_second ",
                                 "tellura_line_attenuation_decibels ", "tellura_ppp_connected{"}) {
            // The line feed in front matches sample lines and not the HELP and TYPE lines, and the
            // blank or brace at the end of each name keeps a longer name from matching.
            EXPECT_EQ(reachable, text.find(std::string("\n") + name) != std::string::npos)
                << name << " reachable=" << reachable << "\n"
                << text;
        }
        EXPECT_NE(std::string::npos, text.find(std::string("tellura_modem_reachable ") +
                                               (reachable ? "1" : "0") + "\n"));
        EXPECT_NE(std::string::npos, text.find("tellura_line_crc_errors_total 5\n"));
        EXPECT_NE(std::string::npos, text.find("tellura_modem_outages_total 1\n"));
    }
}

}  // namespace
}  // namespace line_watch

namespace line_watch {
namespace {

// The table printed to a pipe and the live view have to agree row by row. Each row is looked for
// between line feeds, so a row that is merely part of a longer live line does not pass.
TEST(LiveViewTest, ThePipedTableHasTheLiveViewsRowsWithUnits) {
    LiveState state;
    state.haveCycle = true;
    state.status = StatusOf({0, "UP", "8128 kbps", "3", "9"});
    state.sample = SampleFromStatus(state.status, 2, ParseIsoTime("2026-12-15T08:00:00Z"), 0);
    state.sample.cycle = 2;
    // The figures are set by hand and need not fit the counters. The HEC figures stay at their
    // default, so their row shows "+0 this cycle, 0 in the last minute" beside a counter of 3.
    state.figures.crcDelta = 4;
    state.figures.crcPerMin = 6;
    const std::string piped = CycleTable(state.status, state.sample, state.figures);
    const std::string live = LiveTable(state);
    std::istringstream rows(piped);
    std::string row;
    // The heading is read and checked by itself, since it carries the cycle's number and time and
    // is not compared with the live view. The count of 19 covers the rows below it and catches a
    // row that gets lost, which the loop alone would not notice.
    std::getline(rows, row);
    EXPECT_EQ("Line status, cycle 2, 2026-12-15T08:00:00.000Z", row);
    int count = 0;
    while (std::getline(rows, row)) {
        ++count;
        EXPECT_NE(std::string::npos, live.find("\n" + row + "\n")) << row << "\n" << live;
    }
    EXPECT_EQ(19, count);
    for (const char* must :
         {"  Downstream rate     8128 kbit/s\n", "  Upstream rate       1024 kbit/s\n",
          "  Attenuation         32.5 dB\n",
          "  CRC errors          9           +4 this cycle, 6 in the last minute\n",
          "  HEC errors          3           +0 this cycle, 0 in the last minute\n"}) {
        EXPECT_NE(std::string::npos, piped.find(must)) << must << piped;
    }
    // An unreadable state is said as such.
    const MonitorStatus noisy = StatusOf({0, "DOWN", "8128", "3", "9"});
    const std::string unreadable =
        CycleTable(noisy, SampleFromStatus(noisy, 3, 0, 0), CycleFigures{});
    EXPECT_NE(std::string::npos, unreadable.find("ADSL line           DOWN (unreadable"))
        << unreadable;
}

}  // namespace
}  // namespace line_watch

namespace line_watch {
namespace {

// Builds the same short watch twice, once as fixed text in the old layout and once through today's
// tracker and record functions, and expects equal summaries. A change to the record layout that
// leaves older files unreadable, or read differently, fails here.
TEST(ReportTest, AHistoryOfTheFirstSchemaReadsAsTheCurrentOne) {
    // The same watch as the first layout wrote it (no "schema") and as records written now.
    const std::string first =
        R"({"type":"start","time":"2026-12-15T08:00:00.000Z","modem":"127.0.0.1"}
{"type":"cycle","time":"2026-12-15T08:00:03.000Z","cycle":1,"session_cycle":1,"adsl":"UP","mode":"G.DMT","upstream":1024,"downstream":8128,"attenuation":32.5,"hec":0,"crc":10,"hec_delta":0,"crc_delta":0,"hec_per_min":0,"crc_per_min":0,"pppoa":"CONNECTED","pppoe":"NOTCONFIGURED"}
{"type":"cycle","time":"2026-12-15T08:00:06.000Z","cycle":2,"session_cycle":2,"adsl":"DOWN","mode":"","upstream":null,"downstream":null,"attenuation":null,"hec":0,"crc":14,"hec_delta":0,"crc_delta":4,"hec_per_min":0,"crc_per_min":4,"pppoa":"DOWN","pppoe":"NOTCONFIGURED"}
{"type":"event","time":"2026-12-15T08:00:06.000Z","event":"line_down","text":"ADSL line down"}
{"type":"stop","time":"2026-12-15T08:00:09.000Z","reason":"interrupted"}
)";
    std::stringstream now;
    now << OneLine(StartRecord(ParseIsoTime("2026-12-15T08:00:00Z"), "127.0.0.1")) << "\n";
    CycleTracker tracker;
    std::vector<WatchEvent> events;
    // The samples follow the fixed text: 3 s and 6 s after the start, CRC 10 and then 14 for an
    // increase of 4, and a drop in the second cycle. The records are written in the same order
    // too, with each cycle before its events.
    for (const Recorded& r : {Recorded{3000, "UP", "8128", "0", "10", "CONNECTED"},
                              Recorded{6000, "DOWN", "--", "0", "14", "DOWN"}}) {
        const TimeMs time = ParseIsoTime("2026-12-15T08:00:00Z") + r.time;
        LineSample sample = SampleFromStatus(StatusOf(r), 1, time, r.time);
        const CycleFigures f = tracker.OnCycle(&sample, &events);
        now << OneLine(CycleRecord(sample, f)) << "\n";
        for (const WatchEvent& e : events) now << OneLine(EventRecord(e)) << "\n";
        events.clear();
    }
    now << OneLine(StopRecord(ParseIsoTime("2026-12-15T08:00:09Z"), "interrupted")) << "\n";
    EXPECT_NE(std::string::npos, now.str().find("\"schema\":2,")) << now.str();
    std::stringstream old(first);
    const ReportSummary a = Summarize(ReadHistory(old));
    const ReportSummary b = Summarize(ReadHistory(now));
    EXPECT_EQ(0u, a.badLines);
    EXPECT_EQ(0u, b.badLines);
    EXPECT_EQ(2u, a.cycles);
    // Comparing the whole summary text covers each figure it shows at once. The check for one
    // resync after it makes sure that the two are not equal just because both missed the drop.
    EXPECT_EQ(SummaryText(a), SummaryText(b));
    EXPECT_NE(std::string::npos, SummaryText(a).find("Resyncs:          1\n")) << SummaryText(a);
}

}  // namespace
}  // namespace line_watch
