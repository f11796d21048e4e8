// The wireless answer parser's two phases and the masking of keys for the trace.
#include "wan_config/wireless_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace wan_config {
namespace {

bool Parse(WirelessAnswerParser& p, const std::string& chunk, ModemInfo* info) {
    return p.Parse(chunk.data(), chunk.size(), info);
}

TEST(WirelessStatusPhase, WaitsForTheSsid) {
    WirelessAnswerParser p;
    ModemInfo info;
    EXPECT_FALSE(Parse(p, "wlan\r\n> status\r\nWEP key 1: 1234\r\n", &info));
    EXPECT_EQ(p.phase(), WirelessAnswerParser::Phase::WirelessStatus);
    EXPECT_STREQ(info.WepKey1, "");
}

TEST(WirelessStatusPhase, ChunkTable) {
    struct Case {
        const char* name;
        std::string chunk;
        bool done;
        const char* ssid;
        const char* wep;
    };
    const Case cases[] = {
        {"WPA off ends the query", "SSID is Home Net\r\nWEP key 1: 12 34 56 78 90\r\n> ", true,
         "Home Net", "1234567890"},
        {"WPA on goes on", "SSID is X\r\nWEP key 1: ab\r\nWPA is Enabled\r\n", false, "X", "ab"},
        {"no WEP key leaves it empty", "SSID is X\r\n> ", true, "X", ""},
        {"SSID to the chunk's end", "prompt> SSID is Last", true, "Last", ""},
        {"a line feed also ends a value", "SSID is LF\nWEP key 1: 9 9\n", true, "LF", "99"},
        {"a NUL ends the text early", std::string("SSID is A\0WPA is Enabled", 24), true, "A", ""},
        {"only the first marker counts", "SSID is one\rSSID is two\r", true, "one", ""},
        {"SSID cut to 55", "SSID is " + std::string(80, 's') + "\r", true,
         "sssssssssssssssssssssssssssssssssssssssssssssssssssssss", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WirelessAnswerParser p;
        ModemInfo info;
        EXPECT_EQ(Parse(p, c.chunk, &info), c.done);
        EXPECT_STREQ(info.Ssid, c.ssid);
        EXPECT_STREQ(info.WepKey1, c.wep);
        EXPECT_STREQ(info.WpaPassword, "");
        EXPECT_EQ(p.phase(), c.done ? WirelessAnswerParser::Phase::WirelessStatus
                                    : WirelessAnswerParser::Phase::WpaPassword);
    }
}

TEST(WirelessStatusPhase, EnabledInALaterChunkIsTooLate) {
    WirelessAnswerParser p;
    ModemInfo info;
    EXPECT_TRUE(Parse(p, "SSID is Net\r\nWEP key 1: 1\r\n", &info));
}

TEST(WpaPasswordPhase, LastChunkWithThePasswordWins) {
    WirelessAnswerParser p;
    ModemInfo info;
    ASSERT_FALSE(Parse(p, "SSID is N\r\nWPA is Enabled\r\n", &info));
    EXPECT_FALSE(Parse(p, "wpa\r\n> status\r\n", &info));
    EXPECT_STREQ(info.WpaPassword, "");
    EXPECT_FALSE(Parse(p, "Password : first one\r\nPassword : ignored\r\n", &info));
    EXPECT_STREQ(info.WpaPassword, "first one");
    EXPECT_FALSE(Parse(p, "SSID is Other\r\nPassword : second", &info));
    EXPECT_STREQ(info.WpaPassword, "second");
    EXPECT_STREQ(info.Ssid, "N");  // no longer read in this phase
}

TEST(WirelessAnswerParser, ChunkOf1024BytesIsParsedWhole) {
    std::string chunk(1024 - 12, '.');
    chunk += "SSID is tail";
    ASSERT_EQ(chunk.size(), 1024u);
    WirelessAnswerParser p;
    ModemInfo info;
    EXPECT_TRUE(Parse(p, chunk, &info));
    EXPECT_STREQ(info.Ssid, "tail");
}

std::string Masked(SecretMasker& m, std::string chunk) {
    m.Mask(reinterpret_cast<unsigned char*>(&chunk[0]), chunk.size());
    return chunk;
}

TEST(SecretMasker, HidesKeysAndPasswordsOnly) {
    SecretMasker m;
    EXPECT_EQ(Masked(m, "SSID is Net\r\nWEP key 1: 12 34\r\nPassword : a b\r\n> "),
              "SSID is Net\r\nWEP key 1: *****\r\nPassword : ***\r\n> ");
}

TEST(SecretMasker, FollowsValuesAndMarkersAcrossChunks) {
    SecretMasker m;
    EXPECT_EQ(Masked(m, "WEP key 1: 12"), "WEP key 1: **");
    EXPECT_EQ(Masked(m, "34 56\r\nok"), "*****\r\nok");
    EXPECT_EQ(Masked(m, "Passw"), "Passw");
    EXPECT_EQ(Masked(m, "ord : secret\r\n"), "ord : ******\r\n");
    EXPECT_EQ(Masked(m, "plain\r\n"), "plain\r\n");
}

}  // namespace
}  // namespace wan_config
