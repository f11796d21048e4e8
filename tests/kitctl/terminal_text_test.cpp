// What kitctl prints on a terminal: modem texts in the system's own form, tables that keep
// their columns apart.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "line_watch/modem_text.h"
#include "platform/text_encoding.h"
#include "text_table.h"

namespace {

using kitctl::TextTable;
namespace modem_text = line_watch::modem_text;

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

TEST(TerminalTextTest, ModemLettersShowAsTheSystemShowsItsOwnTexts) {
    struct Case {
        std::string modem;
        std::string shown;
    };
    // Latin letters as the system shows 8-bit texts (UTF-8 on Linux), controls as '?'.
    const std::vector<Case> cases{
        {"Caf\xe9", "Caf" + platform::ToDisplayText("\xe9", 1252)},
        {"Stra\xdf"
         "e \xc4rger",
         "Stra" + platform::ToDisplayText("\xdf", 1252) + "e " +
             platform::ToDisplayText("\xc4", 1252) + "rger"},
        {"a\x1b[2Jb\x9b", "a?[2Jb?"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown, modem_text::ForTerminal(c.modem)) << c.modem;
    }
    // The same letter as --json writes it, where the system's texts are UTF-8.
    if (platform::ToDisplayText("\xe9", 1252) != "\xe9") {
        EXPECT_EQ(modem_text::Utf8("Caf\xe9"), modem_text::ForTerminal("Caf\xe9"));
        EXPECT_EQ("Caf\xc3\xa9", modem_text::ForTerminal("Caf\xe9"));
    }
}

TEST(TextTableTest, ALongCellNeverRunsIntoTheNextColumn) {
    const std::string longId(60, 'x');
    const std::string table = TextTable({"INDEX", "DEVICE ID", "ADAPTER"},
                                        {{"2", "veth#0a:58:0a:f4:00:01", "veth0 (10.0.0.2)"},
                                         {"17", longId, "eth1 (192.168.1.2)"}});
    const std::vector<std::string> lines = LinesOf(table);
    ASSERT_EQ(3u, lines.size()) << table;
    // Every line's ADAPTER column begins at the same place, after the longest identifier and
    // at least two blanks.
    const std::size_t column = lines[0].find("ADAPTER");
    ASSERT_NE(std::string::npos, column);
    EXPECT_EQ(column, lines[1].find("veth0"));
    EXPECT_EQ(column, lines[2].find("eth1"));
    EXPECT_EQ(std::string(2, ' '), lines[2].substr(column - 2, 2));
    EXPECT_EQ(longId, lines[2].substr(lines[0].find("DEVICE ID"), longId.size()));
    EXPECT_EQ("INDEX  DEVICE ID", lines[0].substr(0, 16));
    // A UTF-8 letter takes one column: the next column stays in line.
    const std::vector<std::string> utf8 =
        LinesOf(TextTable({"SSID", "KEY"}, {{"Caf\xc3\xa9", "1"}, {"Bar", "2"}}));
    ASSERT_EQ(3u, utf8.size());
    EXPECT_EQ(7u, utf8[1].find('1'));  // "Caf", two bytes of one letter, two blanks
    EXPECT_EQ(6u, utf8[2].find('2'));
}

}  // namespace
