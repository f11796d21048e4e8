// kitctl's tables on a terminal: columns kept apart whatever the cells hold.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "text_table.h"

namespace {

using kitctl::TextTable;

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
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
