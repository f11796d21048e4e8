// Reading a history back: a folder is none, and records of the first schema read alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "line_watch/history.h"
#include "line_watch/history_reader.h"
#include "line_watch/report.h"
#include "watch_test_support.h"

namespace line_watch {
namespace {

TEST(ReportTest, AFolderIsNoHistory) {
    HistoryData data;
    std::string error;
    // On Linux a folder can be opened as a file stream and fail only when read, so a successful
    // open alone does not prove there is a history.
    EXPECT_FALSE(ReadHistoryFile(::testing::TempDir(), &data, &error));
    EXPECT_FALSE(error.empty());
    const std::string path = TempPath("watch_history_read.jsonl");
    {
        // The inner block closes the file, so the line is on disk before it is read back. The
        // record has no schema and few fields, yet must count as a cycle.
        std::ofstream file(path, std::ios::binary);
        file << R"({"type":"cycle","time":"2026-12-15T08:00:00Z","adsl":"UP"})"
             << "\n";
    }
    // The same data object is used after the failed read, so the count of one also shows that no
    // cycle was left over from the folder.
    EXPECT_TRUE(ReadHistoryFile(path, &data, &error)) << error;
    EXPECT_EQ(1u, data.cycles.size());
    std::remove(path.c_str());
}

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
    // The rate beside DOWN is "--" because a live rate would contradict the state and make the
    // sample unreadable instead of a drop. CRC going from 10 to 14 gives the crc_delta of 4
    // written in the old text.
    for (const Recorded& r : {Recorded{3000, "UP", "8128", "0", "10", "CONNECTED"},
                              Recorded{6000, "DOWN", "--", "0", "14", "DOWN"}}) {
        const TimeMs time = ParseIsoTime("2026-12-15T08:00:00Z") + r.time;
        LineSample sample = SampleFromStatus(StatusOf(r), 1, time, r.time);
        // OnCycle comes before the record is written because its figures go into it. The events
        // follow their cycle, as in the old text, and are cleared so the next pass does not write
        // them again.
        const CycleFigures f = tracker.OnCycle(&sample, &events);
        now << OneLine(CycleRecord(sample, f)) << "\n";
        for (const WatchEvent& e : events) now << OneLine(EventRecord(e)) << "\n";
        events.clear();
    }
    now << OneLine(StopRecord(ParseIsoTime("2026-12-15T08:00:09Z"), "interrupted")) << "\n";
    // Shows that the new text really has the other layout; without this the comparison below could
    // be between two histories of the same schema.
    EXPECT_NE(std::string::npos, now.str().find("\"schema\":2,")) << now.str();
    std::stringstream old(first);
    const ReportSummary a = Summarize(ReadHistory(old));
    const ReportSummary b = Summarize(ReadHistory(now));
    // Equal summaries prove little if both readers skipped the same lines, so neither history may
    // have a bad one.
    EXPECT_EQ(0u, a.badLines);
    EXPECT_EQ(0u, b.badLines);
    EXPECT_EQ(2u, a.cycles);
    EXPECT_EQ(SummaryText(a), SummaryText(b));
    // The line is still down when the watch stops, so a drop counts as a resync without waiting
    // for the line to return.
    EXPECT_NE(std::string::npos, SummaryText(a).find("Resyncs:          1\n")) << SummaryText(a);
}

}  // namespace
}  // namespace line_watch
