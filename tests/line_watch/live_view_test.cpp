// The live table and the piped one: the modem's texts made harmless, units and increases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "line_watch/live_view.h"
#include "line_watch/status_view.h"
#include "watch_test_support.h"

namespace line_watch {
namespace {

// Fills a LiveState by hand, renders it as text and searches the result. A status from StatusOf
// goes through SampleFromStatus to make the sample, so both halves of the state describe the same
// reading. The first test puts control bytes into the modem's mode and an event's text and scans
// each rendering byte by byte. The second takes the piped table as the reference and looks up its
// rows in the live one.
TEST(LiveViewTest, TheModemsTextsCannotSteerTheTerminal) {
    LiveState state;
    state.haveCycle = true;
    state.status = StatusOf({0, "UP", "8128", "1", "2"});
    // The literal is in two parts because a hex escape takes in every hex digit after it: \x9b
    // followed directly by 1 would be read as one longer escape.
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
            // The range 0x80 to 0x9f is refused along with ESC and DEL, since a terminal in an
            // 8-bit mode can take 0x9b alone as the start of a control sequence.
            EXPECT_TRUE(c == '\n' ||
                        (byte >= 0x20 && byte != 0x7f && !(byte >= 0x80 && byte < 0xa0)))
                << static_cast<int>(byte) << " in " << text;
        }
    }
    // One '?' stands for each control byte (ESC, 0x9b and the carriage return); the printable rest
    // of a sequence, such as [2J, stays.
    EXPECT_NE(std::string::npos, LiveTable(state).find("G?[2J?1m.DMT?"));
}

TEST(LiveViewTest, ThePipedTableHasTheLiveViewsRowsWithUnits) {
    LiveState state;
    state.haveCycle = true;
    state.status = StatusOf({0, "UP", "8128 kbps", "3", "9"});
    state.sample = SampleFromStatus(state.status, 2, ParseIsoTime("2026-12-15T08:00:00Z"), 0);
    state.sample.cycle = 2;
    state.figures.crcDelta = 4;
    state.figures.crcPerMin = 6;
    const std::string piped = CycleTable(state.status, state.sample, state.figures);
    const std::string live = LiveTable(state);
    std::istringstream rows(piped);
    std::string row;
    std::getline(rows, row);
    EXPECT_EQ("Line status, cycle 2, 2026-12-15T08:00:00.000Z", row);
    int count = 0;
    while (std::getline(rows, row)) {
        ++count;
        // The line feeds on both sides make this a match of the whole row, so a difference in
        // column widths or units fails too.
        EXPECT_NE(std::string::npos, live.find("\n" + row + "\n")) << row << "\n" << live;
    }
    // Guards the loop above, which would pass without comparing anything if the piped table held
    // just its heading.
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
