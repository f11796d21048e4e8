// Settings-file reads: one table of cases that the Linux reader and the Windows call both pass.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/env_vars.h"

namespace {

// Every case reads this file; its lines try the rules one by one.
const char kSettings[] =
    "; the kit's settings\r\n"
    "[Telnet]\r\n"
    "IpAddress=10.0.0.138\r\n"
    "  Port   =   23  \r\n"
    "LoginPattern=\"login: \"\r\n"
    "Single='quoted'\r\n"
    "HalfQuoted=\"open\r\n"
    "Mixed=\"a'\r\n"
    "Lonely=\"\r\n"
    "NoEquals\r\n"
    "Empty=\r\n"
    "; Commented=1\r\n"
    "Twice=first\r\n"
    "twice=second\r\n"
    "Inner=a = b\r\n"
    "Inline=23 ; note\r\n"
    "\tTabbed\t=\tvalue\t\r\n"
    "Long=0123456789\r\n"
    "Signed=-42\r\n"
    "Plus=+7\r\n"
    "Junk=12abc\r\n"
    "Letters=abc\r\n"
    "Blanks=  \t  99\r\n"
    "Hex=0x10\r\n"
    "HexUpper=0X1f\r\n"
    "NegativeHex=-0x10\r\n"
    "Binary=0b101\r\n"
    "Octal=0o17\r\n"
    "HexJunk=0x1g\r\n"
    "Huge=4294967297\r\n"
    "Quoted=\"15\"\r\n"
    "\r\n"
    "[ Spaced Section ]\n"
    "Key=spaced\n"
    "[routerconfig]\n"
    "Vpi=8\n"
    "[Telnet]\n"
    "Later=only in the second section\n"
    "IpAddress=192.168.1.1\n"
    "[Broken\n"
    "AfterBroken=1\n"
    "[Last]\n"
    "Tail=end";

struct StringCase {
    const char* section;
    const char* key;
    const char* fallback;
    std::size_t size;
    const char* expected;
    std::size_t count;
};

const StringCase kStringCases[] = {
    {"Telnet", "IpAddress", "x", 64, "10.0.0.138", 10},      // first section of a name wins
    {"TELNET", "ipaddress", "x", 64, "10.0.0.138", 10},      // names ignore case
    {" Telnet ", " IpAddress ", "x", 64, "10.0.0.138", 10},  // blanks around asked names
    {"Telnet", "Port", "x", 64, "23", 2},                    // blanks around file names
    {"Telnet", "LoginPattern", "x", 64, "login: ", 7},       // quotes stripped
    {"Telnet", "Single", "x", 64, "quoted", 6},              // single quotes too
    {"Telnet", "HalfQuoted", "x", 64, "\"open", 5},          // one quote stays
    {"Telnet", "Mixed", "x", 64, "\"a'", 3},                 // unmatched pair stays
    {"Telnet", "Lonely", "x", 64, "\"", 1},                  // a lone quote stays
    {"Telnet", "NoEquals", "fallback", 64, "fallback", 8},   // no '=': default
    {"Telnet", "Empty", "fallback", 64, "", 0},              // present but empty
    {"Telnet", "; Commented", "x", 64, "1", 1},              // a comment is an odd key
    {"Telnet", "Commented", "none", 64, "none", 4},          // ... that hides nothing
    {"Telnet", "Twice", "x", 64, "first", 5},                // first occurrence
    {"Telnet", "Inner", "x", 64, "a = b", 5},                // first '=' splits
    {"Telnet", "Inline", "x", 64, "23 ; note", 9},           // no comments after values
    {"Telnet", "Tabbed", "x", 64, "value", 5},               // tabs are blanks
    {"Telnet", "Long", "x", 5, "0123", 4},                   // cut to the buffer
    {"Telnet", "Long", "x", 1, "", 0},                       // room for the zero only
    {"Telnet", "LoginPattern", "x", 4, "log", 3},            // unquoted, then cut
    {"Telnet", "Later", "none", 64, "none", 4},              // second section unread
    {"Telnet", "Missing", "default  ", 64, "default", 7},    // default loses blanks
    {"Telnet", "Missing", "0123456789", 5, "0123", 4},       // default cut too
    {"Telnet", "Missing", nullptr, 64, "", 0},               // no default
    {"Telnet", "", "dflt", 64, "dflt", 4},                   // empty key name
    {"Spaced Section", "Key", "x", 64, "spaced", 6},         // header blanks ignored
    {"RouterConfig", "VPI", "x", 64, "8", 1},
    {"Broken", "AfterBroken", "none", 64, "none", 4},  // no ']': no header
    {"Last", "Tail", "x", 64, "end", 3},               // last line, no line end
    {"Absent", "Tail", "nothing", 64, "nothing", 7},
};

struct IntCase {
    const char* key;
    int fallback;
    int expected;
};

const IntCase kIntCases[] = {
    {"Port", -1, 23},         {"Signed", -1, -42},   {"Plus", -1, 7},    {"Junk", -1, 12},
    {"Letters", -1, 0},       {"Blanks", -1, 99},    {"Hex", -1, 16},    {"HexUpper", -1, 0},
    {"NegativeHex", -1, -16}, {"Binary", -1, 5},     {"Octal", -1, 15},  {"HexJunk", -1, 1},
    {"Huge", -1, 1},          {"Quoted", -1, 15},    {"Empty", 77, 77},  {"Missing", 78, 78},
    {"NoEquals", 79, 79},     {"IpAddress", -1, 10}, {"Inline", -1, 23},
};

class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = platform::MakeTemporaryFolder();
        ASSERT_FALSE(folder_.empty());
        path_ = folder_ + "/settings.ini";
        std::ofstream(path_, std::ios::binary) << kSettings;
    }
    void TearDown() override { platform::RemoveFolderTree(folder_); }

    std::string folder_;
    std::string path_;
};

TEST_F(ProfileTest, StringReadsFollowTheWindowsRules) {
    for (const StringCase& c : kStringCases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        const std::size_t count = platform::ReadProfileString(c.section, c.key, c.fallback, buffer,
                                                              c.size, path_.c_str());
        EXPECT_EQ(std::string(buffer), c.expected) << "[" << c.section << "] " << c.key;
        EXPECT_EQ(count, c.count) << "[" << c.section << "] " << c.key;
    }
}

TEST_F(ProfileTest, IntegerReadsFollowTheWindowsRules) {
    for (const IntCase& c : kIntCases) {
        EXPECT_EQ(platform::ReadProfileInt("Telnet", c.key, c.fallback, path_.c_str()), c.expected)
            << c.key;
    }
}

// The same settings with old Mac line ends, and as UTF-16 with either byte order.
TEST_F(ProfileTest, CarriageReturnLinesAndUtf16FilesAreRead) {
    const std::string lines[] = {"[Telnet]", "IpAddress = 10.0.0.138", "Name=Caf\xc3\xa9", "[Last]",
                                 "Tail=end"};
    auto utf16 = [&](bool little) {
        std::string text = little ? "\xff\xfe" : "\xfe\xff";
        for (const std::string& line : lines) {
            // UTF-8 in the table, so the character 'é' is one unit.
            for (std::size_t i = 0; i < line.size(); ++i) {
                unsigned int unit = static_cast<unsigned char>(line[i]);
                if (unit == 0xC3) unit = 0xC0 | (static_cast<unsigned char>(line[++i]) & 0x3F);
                const char low = static_cast<char>(unit & 0xFF);
                const char high = static_cast<char>(unit >> 8);
                text += little ? std::string{low, high} : std::string{high, low};
            }
            text += little ? std::string("\r\0\n\0", 4) : std::string("\0\r\0\n", 4);
        }
        return text;
    };
    std::string carriageReturns;
    for (const std::string& line : lines) {
        carriageReturns += (line == lines[2] ? std::string("Name=Caf\xe9") : line) + "\r";
    }
    const struct {
        const char* title;
        std::string content;
    } cases[] = {{"carriage returns only", carriageReturns},
                 {"UTF-16 little-endian", utf16(true)},
                 {"UTF-16 big-endian", utf16(false)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string path = folder_ + "/encoded.ini";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        char buffer[64];
        EXPECT_EQ(platform::ReadProfileString("Telnet", "IpAddress", "missing", buffer,
                                              sizeof buffer, path.c_str()),
                  10u);
        EXPECT_STREQ(buffer, "10.0.0.138");
        platform::ReadProfileString("Telnet", "Name", "missing", buffer, sizeof buffer,
                                    path.c_str());
        EXPECT_STREQ(buffer, "Caf\xe9");  // the system's 8-bit code page
        platform::ReadProfileString("Last", "Tail", "missing", buffer, sizeof buffer, path.c_str());
        EXPECT_STREQ(buffer, "end");
    }
}

TEST_F(ProfileTest, MissingFileGivesTheDefaults) {
    const std::string missing = folder_ + "/missing.ini";
    char buffer[16];
    EXPECT_EQ(
        platform::ReadProfileString("Telnet", "Port", "23", buffer, sizeof buffer, missing.c_str()),
        2u);
    EXPECT_STREQ(buffer, "23");
    EXPECT_EQ(platform::ReadProfileInt("Telnet", "Port", 24, missing.c_str()), 24);
}

}  // namespace
