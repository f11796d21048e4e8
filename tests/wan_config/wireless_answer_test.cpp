// The wireless answer reader's two phases and the masking of keys for the trace, at every place
// where the connection may cut the modem's answer.
#include "wan_config/wireless_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wan_config {
namespace {

// A literal with its NUL bytes, without the terminator.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
    // N counts the terminator, hence N - 1. Building the string from the pointer alone would stop
    // at the first NUL and lose the rest of an answer with CR NUL line ends.
    return std::string(literal, N - 1);
}

// Feeds data bytes; every "> " that ends a piece stands for a matched prompt.
struct Reader {
    // The parser is told the prompt's text because those bytes arrive through OnData like the
    // rest; it has to keep them out of a value that runs up to the prompt.
    WirelessAnswerParser parser{"> "};
    ModemInfo info;
    // The answer text and then its prompt; the result of the decision at that prompt.
    bool Answer(const std::string& text) {
        // The loop variable is unsigned so that bytes from 0x80 up arrive as 128 to 255 and not as
        // negative numbers. OnPrompt comes only after the prompt's last byte.
        for (unsigned char c : text + "> ") parser.OnData(c);
        return parser.OnPrompt(&info);
    }
};

// Answers without an SSID line, such as the greeting, change nothing: the phase stays, and even
// the WEP key in the second answer is not kept.
TEST(WirelessStatusPhase, WaitsForAnAnswerWithTheSsid) {
    Reader r;
    EXPECT_FALSE(r.Answer("Welcome\r\n"));
    EXPECT_FALSE(r.Answer("wlan\r\nWEP key 1: 1234\r\n"));
    EXPECT_EQ(r.parser.phase(), WirelessAnswerParser::Phase::WirelessStatus);
    EXPECT_STREQ(r.info.WepKey1, "");
}

TEST(WirelessStatusPhase, AnswerTable) {
    struct Case {
        const char* name;
        std::string answer;
        bool done;
        const char* ssid;
        const char* wep;
    };
    // The values are treated differently: a WEP key loses its blanks ("12 34 56 78 90" becomes
    // "1234567890"), while an SSID keeps them. The decision is true, meaning nothing more to ask,
    // unless the same answer says that WPA is enabled.
    const Case cases[] = {
        {"WPA off ends the query", "status\r\nSSID is Home Net\r\nWEP key 1: 12 34 56 78 90\r\n",
         true, "Home Net", "1234567890"},
        {"WPA on goes on", "SSID is X\r\nWEP key 1: ab\r\nWPA is Enabled\r\n", false, "X", "ab"},
        {"no WEP key leaves it empty", "SSID is X\r\n", true, "X", ""},
        {"SSID up to the prompt", "SSID is Last", true, "Last", ""},
        {"a line feed also ends a value", "SSID is LF\nWEP key 1: 9 9\n", true, "LF", "99"},
        {"CR NUL ends lines as a bare CR",
         Bytes("SSID is Nul\r\0WEP key 1: 55\r\0WPA is Enabled\r\0"), false, "Nul", "55"},
        {"a NUL inside the answer ends nothing", Bytes("SSID is A\0B\r\nWPA is Enabled\r\n"), false,
         "AB", ""},
        {"only the first SSID line counts", "SSID is one\rSSID is two\r", true, "one", ""},
        {"SSID cut to 55", "SSID is " + std::string(80, 's') + "\r", true,
         "sssssssssssssssssssssssssssssssssssssssssssssssssssssss", ""},
        {"WPA enabled in a later line of the same answer",
         "SSID is N\r\nWEP key 1: 1\r\nWPA mode: PSK\r\n\r\nWPA is Enabled\r\n", false, "N", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh reader, since the phase and the values found would otherwise
        // carry over from the row before.
        Reader r;
        EXPECT_EQ(r.Answer(c.answer), c.done);
        EXPECT_STREQ(r.info.Ssid, c.ssid);
        EXPECT_STREQ(r.info.WepKey1, c.wep);
        EXPECT_STREQ(r.info.WpaPassword, "");
        // A finished query stays in its phase; only WPA enabled moves the parser on to the
        // password phase.
        EXPECT_EQ(r.parser.phase(), c.done ? WirelessAnswerParser::Phase::WirelessStatus
                                           : WirelessAnswerParser::Phase::WpaPassword);
    }
}

TEST(WpaPasswordPhase, TheLastAnswerWithThePasswordWins) {
    Reader r;
    // The rest of the case makes sense only in the password phase, so a failure here ends it at
    // once.
    ASSERT_FALSE(r.Answer("SSID is N\r\nWPA is Enabled\r\n"));
    EXPECT_FALSE(r.Answer("wpa\r\n"));
    EXPECT_STREQ(r.info.WpaPassword, "");
    // Within one answer the first Password line counts; across answers a later one replaces the
    // value, as the next step shows. The decision stays false each time, so this phase does not
    // end the query by itself.
    EXPECT_FALSE(r.Answer("status\r\nPassword : first one\r\nPassword : ignored\r\n"));
    EXPECT_STREQ(r.info.WpaPassword, "first one");
    EXPECT_FALSE(r.Answer("SSID is Other\r\nPassword : second"));
    EXPECT_STREQ(r.info.WpaPassword, "second");
    EXPECT_STREQ(r.info.Ssid, "N");  // no longer read in this phase
}

TEST(WirelessAnswerParser, AHostileAnswerIsBounded) {
    Reader r;
    // The flood has no line end and is longer than the parser's limit, so the surplus has to be
    // dropped instead of stored, without spoiling the answer that follows.
    std::string flood(WirelessAnswerParser::kLongestAnswer + 5000, 'x');
    EXPECT_FALSE(r.Answer(flood));
    EXPECT_TRUE(r.Answer("SSID is after\r\n"));  // the next answer starts afresh
    EXPECT_STREQ(r.info.Ssid, "after");
}

// The chunk is a copy that is masked in place, so the caller's text stays raw. The masker comes by
// reference because its state must survive from one chunk to the next.
std::string Masked(SecretMasker& m, std::string chunk) {
    m.Mask(reinterpret_cast<unsigned char*>(&chunk[0]), chunk.size());
    return chunk;
}

TEST(SecretMasker, HidesEveryKeyAndThePasswordOnly) {
    SecretMasker m;
    // Each character of a value becomes one star, blanks included: "12 34" gives five. The text
    // keeps its length, and the SSID and the line ends stay readable.
    EXPECT_EQ(Masked(m,
                     "SSID is Net\r\nWEP key 1: 12 34\r\nWEP key 2: ab\r\nWEP key 3: cd\r\n"
                     "WEP key 4: ef\r\nPassword : a b\r\n> "),
              "SSID is Net\r\nWEP key 1: *****\r\nWEP key 2: **\r\nWEP key 3: **\r\n"
              "WEP key 4: **\r\nPassword : ***\r\n> ");
}

TEST(SecretMasker, FollowsValuesAndMarkersAcrossChunks) {
    SecretMasker m;
    // The chunk ends inside the value, so the masker must remember that it is still hiding; "34
    // 56" in the next chunk becomes five stars up to the CR.
    EXPECT_EQ(Masked(m, "WEP key 1: 12"), "WEP key 1: **");
    EXPECT_EQ(Masked(m, "34 56\r\nok"), "*****\r\nok");
    // Half a marker is shown as it is, but the match has to continue with "ord : " in the next
    // chunk for the password to be hidden.
    EXPECT_EQ(Masked(m, "Passw"), "Passw");
    EXPECT_EQ(Masked(m, "ord : secret\r\n"), "ord : ******\r\n");
    EXPECT_EQ(Masked(m, "plain\r\n"), "plain\r\n");
}

TEST(SecretMasker, TelnetCommandsAndNulBytesDoNotHideAMarker) {
    // What the reader sees as "Password : " the masker sees too.
    SecretMasker m;
    // A NUL and a three-byte telnet command split the marker. The blank after \x01 also matters to
    // the compiler, since a hexadecimal escape takes in every hex digit that follows it.
    const std::string raw = Bytes("Pass\0word\xff\xfb\x01 : s3cret\r\n");
    const std::string masked = Masked(m, raw);
    EXPECT_EQ(masked.find("s3cret"), std::string::npos) << masked;
    EXPECT_NE(masked.find("******\r\n"), std::string::npos);
}

// The whole wireless exchange as a modem sends it, cut at every byte position into two
// chunks, and into one chunk per byte: the reader's result never changes, and no byte of a
// secret reaches the traced text.
TEST(WirelessAnswer, EveryCutGivesTheSameResultAndHidesEverySecret) {
    // Both texts end with the prompt, so their lengths mark the bytes at which the decisions are
    // due. The CR NUL after the first key is there so that some cuts fall between these two bytes.
    const std::string first = Bytes(
        "status\r\nSSID is HomeNet\r\nWEP key 1: AAAA BBBB CCCC\r\0WEP key 2: 2222\r\n"
        "WEP key 3: 3333\r\nWEP key 4: 4444\r\nWPA is Enabled\r\n> ");
    const std::string second = "status\r\nPassword : Zq9 wpa-secret\r\n> ";
    const std::vector<std::string> secrets = {"AAAA", "BBBB", "CCCC", "2222",
                                              "3333", "4444", "Zq9",  "wpa-secret"};
    const std::string all = first + second;
    // Plays one exchange with a fresh parser and masker. Each chunk is masked in a copy for the
    // trace, while the parser gets the raw bytes.
    auto run = [&](const std::vector<std::string>& chunks, std::string* traced) {
        Reader r;
        SecretMasker m;
        std::size_t fed = 0;
        bool done = false;
        for (std::string chunk : chunks) {
            std::string copy = chunk;
            // A cut at 0 or at the end gives an empty chunk; &copy[0] is still valid for an empty
            // string, and the size passed is 0.
            m.Mask(reinterpret_cast<unsigned char*>(&copy[0]), copy.size());
            *traced += copy;
            for (unsigned char c : chunk) {
                r.parser.OnData(c);
                // Counting bytes over all chunks puts the two decisions at the same place in the
                // stream, however it was cut.
                ++fed;
                // The prompts end the two answers.
                if (fed == first.size() || fed == all.size()) done |= r.parser.OnPrompt(&r.info);
            }
        }
        // The first answer says that WPA is enabled and the second falls in the password phase, so
        // neither prompt finishes the query.
        EXPECT_FALSE(done);
        return r.info;
    };
    auto check = [&](const ModemInfo& info, const std::string& traced) {
        EXPECT_STREQ(info.Ssid, "HomeNet");
        EXPECT_STREQ(info.WepKey1, "AAAABBBBCCCC");
        EXPECT_STREQ(info.WpaPassword, "Zq9 wpa-secret");
        // The secrets are listed as pieces without blanks, so a value hidden only in part, for
        // instance after its first blank, is still found in the trace.
        for (const std::string& s : secrets) {
            EXPECT_EQ(traced.find(s), std::string::npos) << s << " in " << traced;
        }
        // Guards against a masker that passes by hiding everything.
        EXPECT_NE(traced.find("SSID is HomeNet"), std::string::npos);
    };
    // Both ends are included, so an empty first and an empty second chunk are tried as well.
    for (std::size_t cut = 0; cut <= all.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        std::string traced;
        const ModemInfo info = run({all.substr(0, cut), all.substr(cut)}, &traced);
        check(info, traced);
    }
    std::vector<std::string> bytes;
    // One string per byte; the count-and-character constructor keeps a NUL byte as a string of
    // length 1.
    for (char c : all) bytes.emplace_back(1, c);
    std::string traced;
    check(run(bytes, &traced), traced);
}

}  // namespace
}  // namespace wan_config
