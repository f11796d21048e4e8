// The history file: appended to, mended after a crash, followed when rotated, nulls kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "line_watch/history.h"
#include "line_watch/line_sample.h"
#include "watch_test_support.h"

namespace line_watch {
namespace {

TEST(HistoryFileTest, AppendsToAnExistingFileAndMendsACutOffLastLine) {
    const std::string path = TempPath("watch_history.jsonl");
    {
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

TEST(HistoryFileTest, ACycleRecordKeepsAbsentValuesAsNull) {
    MonitorStatus s = StatusOf({0, "DOWN", "", "", "7"});
    LineSample sample = SampleFromStatus(s, 3, ParseIsoTime("2026-12-15T08:00:00Z"), 0);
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
        std::remove(path.c_str());
        std::remove(moved.c_str());
        HistoryFile history;
        std::string error;
        ASSERT_TRUE(history.Open(path, &error)) << error;
        ASSERT_TRUE(history.Append(StartRecord(ParseIsoTime("2026-12-15T08:00:00Z"), "a")));
        if (c.rename) {
            ASSERT_EQ(0, std::rename(path.c_str(), moved.c_str())) << c.name;
        } else {
            ASSERT_EQ(0, std::remove(path.c_str())) << c.name;
        }
        ASSERT_TRUE(history.Append(StopRecord(ParseIsoTime("2026-12-15T08:00:05Z"), "done")));
        history.Close();
        const std::vector<std::string> lines = Lines(path);
        ASSERT_EQ(1u, lines.size()) << c.name;
        EXPECT_NE(std::string::npos, lines[0].find("\"type\":\"stop\"")) << c.name;
        if (c.rename) {
            EXPECT_EQ(1u, Lines(moved).size());
        }
        std::remove(path.c_str());
        std::remove(moved.c_str());
    }
}

}  // namespace
}  // namespace line_watch
