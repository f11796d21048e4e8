// The trace log's entries byte for byte, its secrets, and whole entries from concurrent writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "modem_session/session_trace.h"
#include "test_files.h"

namespace modem_session {
namespace {

// A fixed time for exact comparisons. tm counts years from 1900 and months from 0, so 106 and 2
// mean March 2006; the one-digit month, hour, minute and second also show the padding with zeros.
std::tm March14() {
    std::tm t{};
    t.tm_year = 2006 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 14;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    return t;
}

// A dump column is two hex digits and a blank, so three unused columns are nine spaces.
std::string Blank(int columns) {
    return std::string(static_cast<std::size_t>(columns) * 3, ' ');
}

TEST(TraceFormat, DumpOfAbcAndCarriageReturn) {
    std::string entry =
        SessionTrace::FormatEntry(March14(), false, "\n", "Buffer Received", "abc\r", 4);
    // Columns 1-4 used, 5-8 blank, the " : " after the eighth, 9-16 blank, then the characters.
    std::string line = "  61 62 63 0d " + Blank(3) + "  " + " : " + Blank(8) + "  " + "abc." +
                       std::string(12, ' ');
    // Two blanks of indent, the hex columns and the gaps take 54 characters, and 16 places for the
    // text make 70. Short lines are padded to the same width.
    EXPECT_EQ(line.size(), 70u);
    EXPECT_EQ(entry, "2006/03/14 09:05:07 Buffer Received\n" + line + "\n");
}

TEST(TraceFormat, DateOrderFollowsTheLocaleRule) {
    std::string french =
        SessionTrace::FormatEntry(March14(), true, "\n", "Buffer Received", "x", 1);
    std::string english =
        SessionTrace::FormatEntry(March14(), false, "\n", "Buffer Received", "x", 1);
    // rfind with position 0 can match only at the very start, so this tests a prefix.
    EXPECT_EQ(french.rfind("14/03/2006 09:05:07 Buffer Received\n", 0), 0u) << french;
    EXPECT_EQ(english.rfind("2006/03/14 09:05:07 Buffer Received\n", 0), 0u) << english;
}

TEST(TraceFormat, SixteenBytesOneLineSeventeenTwo) {
    // Sixteen bytes fill a dump line exactly and must not start an empty second one; the
    // seventeenth, 'G' or 47 in hex, gets a line of its own.
    const std::string bytes = "0123456789ABCDEFG";
    std::string one =
        SessionTrace::FormatEntry(March14(), false, "\r\n", nullptr, bytes.data(), 16);
    std::string full = "  30 31 32 33 34 35 36 37 : 38 39 41 42 43 44 45 46   0123456789ABCDEF";
    ASSERT_EQ(full.size(), 70u);
    EXPECT_EQ(one, "2006/03/14 09:05:07 " + full + "\r\n");  // no title: straight to the dump

    std::string two = SessionTrace::FormatEntry(March14(), false, "\r\n", "T", bytes.data(), 17);
    std::string last =
        "  47 " + Blank(6) + "  " + " : " + Blank(8) + "  " + "G" + std::string(15, ' ');
    ASSERT_EQ(last.size(), 70u);
    EXPECT_EQ(two, "2006/03/14 09:05:07 T\r\n" + full + "\r\n" + last + "\r\n");
}

TEST(TraceFormat, PrintableRangeAndLineLimit) {
    // The bytes on both sides of each limit: 32 to 127 appear as themselves, while 31, 128, 0 and
    // 255 become dots. 127 counts as printable here.
    const unsigned char edge[] = {31, 32, 126, 127, 128, 0, 255};
    std::string entry = SessionTrace::FormatEntry(March14(), false, "\n", "t", edge, sizeof(edge));
    EXPECT_NE(entry.find("1f 20 7e 7f 80 00 ff"), std::string::npos);
    EXPECT_NE(entry.find(". ~\x7f...   "), std::string::npos) << entry;

    // 1300 bytes would need 82 lines of 16; the limit of 80 lines keeps the first 1280.
    std::string big(1300, 'z');
    std::string cut =
        SessionTrace::FormatEntry(March14(), false, "\n", "t", big.data(), big.size());
    std::size_t lines = 0;
    for (char c : cut) lines += c == '\n';
    EXPECT_EQ(lines, 1u + 80u);  // title line and 80 dump lines: bytes past 1280 are dropped
}

TEST(TraceFormat, SecretsAreStars) {
    const char sent[] = "abcd\r";
    // Offset and length within the data: the four letters are hidden, and the carriage return
    // after them stays visible.
    SecretSpan password{0, 4};
    std::string entry = SessionTrace::FormatEntry(March14(), false, "\n", "CFG Buffer transmitted",
                                                  sent, 5, &password, 1);
    EXPECT_NE(entry.find("  2a 2a 2a 2a 0d "), std::string::npos) << entry;
    EXPECT_NE(entry.find("****."), std::string::npos);
    // Both forms must be gone, the characters here and their hex digits in the next check, since
    // either one would reveal the secret.
    EXPECT_EQ(entry.find("abcd"), std::string::npos);
    EXPECT_EQ(entry.find("61 62"), std::string::npos);

    const char line[] = "ppp set user bob pass hunter2";
    // "ppp set user bob pass " is 22 characters long, and "hunter2" has 7. The first 16 bytes end
    // right after "bob", so "user bob" stands unbroken on the first dump line.
    SecretSpan ppp{22, 7};
    std::string masked =
        SessionTrace::FormatEntry(March14(), false, "\n", "t", line, sizeof(line) - 1, &ppp, 1);
    EXPECT_NE(masked.find("user bob"), std::string::npos);
    EXPECT_EQ(masked.find("hunter2"), std::string::npos);
}

// Takes the place of the system clock, so the file tests can compare whole time stamps.
bool FixedClock(std::tm* out) {
    *out = March14();
    return true;
}

TEST(TraceFile, AppendsEntriesAndSkipsEmptyOnes) {
    test_files::TempDir dir;
    std::string path = dir.File("Taliq.log");
    SessionTrace trace(path, true, "\r\n", &FixedClock);
    // An entry without bytes does not even create the file.
    trace.Write("Buffer Received", "", 0);
    EXPECT_FALSE(test_files::Exists(path));
    trace.Write("Buffer Received", "ab", 2);
    trace.Write("CFG Buffer transmitted", "cd", 2);
    std::string text = test_files::Read(path);
    // The first entry must still stand at the very start after the second write, which shows that
    // entries are appended.
    EXPECT_EQ(text.rfind("14/03/2006 09:05:07 Buffer Received\r\n  61 62", 0), 0u);
    EXPECT_NE(text.find("14/03/2006 09:05:07 CFG Buffer transmitted\r\n  63 64"),
              std::string::npos);
}

TEST(TraceFile, UnwritablePlaceDropsTheEntry) {
    test_files::TempDir dir;
    SessionTrace trace(dir.File("missing-folder") + "/x/Taliq.log", false, "\n", &FixedClock);
    trace.Write("t", "abc", 3);  // nothing to check but that it returns quietly
    // The trace must not create missing folders on the way to its file.
    EXPECT_FALSE(test_files::Exists(dir.File("missing-folder")));
}

TEST(TraceFile, ConcurrentWritersKeepEntriesWhole) {
    test_files::TempDir dir;
    std::string path = dir.File("Taliq.log");
    const int kEntries = 200;
    // Each thread has its own trace object on the same path, so entries must stay whole without
    // any object shared between the writers.
    auto writer = [&](char fill) {
        SessionTrace trace(path, false, "\n", &FixedClock);
        // 200 bytes give 12 full lines and one of 8 bytes.
        std::string bytes(200, fill);  // 13 dump lines an entry
        for (int i = 0; i < kEntries; ++i) trace.Write(fill == 'a' ? "A" : "B", bytes.data(), 200);
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    // Every entry: its title line, then 13 dump lines all of its own writer's byte.
    std::istringstream in(test_files::Read(path));
    std::string line;
    int entries = 0;
    while (std::getline(in, line)) {
        // A title line has its own length, so a 70-character dump line in this place would show
        // that two entries were mixed.
        ASSERT_EQ(line.size(), std::string("2006/03/14 09:05:07 A").size()) << line;
        // The title is a single letter at the end of the line and names the writer whose byte must
        // fill the next 13 lines.
        char fill = line.back() == 'A' ? 'a' : 'b';
        ++entries;
        for (int i = 0; i < 13; ++i) {
            ASSERT_TRUE(std::getline(in, line));
            ASSERT_EQ(line.size(), 70u);
            // The text part starts after 54 characters. Blanks are accepted below because the last
            // line of an entry is only half full.
            std::string chars = line.substr(54);
            for (char c : chars) ASSERT_TRUE(c == fill || c == ' ') << line;
        }
    }
    // Whole entries are not enough: none of the 400 may be lost either.
    EXPECT_EQ(entries, 2 * kEntries);
}

}  // namespace
}  // namespace modem_session
