// Golden cases of the telnet negotiator: received bytes in, reply bytes and data bytes out.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "modem_session/telnet_codec.h"

namespace modem_session {
namespace {

using Bytes = std::vector<unsigned char>;

// Feeds received bytes to a TelnetNegotiator and checks the two ways they can lead: replies
// written to the sink, and bytes that Feed leaves to the caller as data. The golden table runs
// each case on a new negotiator, since earlier commands change how later ones are answered. The
// sink keeps each send apart, so the tests can check both the joined reply stream and the size of
// single sends. Two more tests cover the flags of a new session and the reply senders called
// directly.
class RecordingSink : public ByteSink {
  public:
    void Send(const unsigned char* bytes, std::size_t size) override {
        sends.emplace_back(bytes, bytes + size);
    }
    Bytes All() const {
        Bytes out;
        for (const Bytes& s : sends) out.insert(out.end(), s.begin(), s.end());
        return out;
    }
    std::vector<Bytes> sends;
};

struct Golden {
    const char* name;
    Bytes input;
    Bytes replies;  // every byte the negotiator sent, in order
    Bytes data;     // the bytes handed on to the dialogue
};

// GoogleTest finds this overload through the namespace of Golden, so it must stay in that
// namespace. Without it a failing case would be printed as raw bytes.
void PrintTo(const Golden& g, std::ostream* os) {
    *os << g.name;
}

class NegotiatorGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(NegotiatorGolden, AnswersByTheTable) {
    const Golden& g = GetParam();
    RecordingSink sink;
    TelnetNegotiator negotiator(sink);
    Bytes data;
    for (unsigned char b : g.input) {
        // Feed returns true for a byte it used up as part of a telnet sequence. It keeps its place
        // in the sequence between calls, so each byte has to be fed exactly once and in order.
        if (!negotiator.Feed(b)) data.push_back(b);
    }
    EXPECT_EQ(sink.All(), g.replies) << g.name;
    EXPECT_EQ(data, g.data) << g.name;
    // Every reply goes out as one send of 3 bytes (9 for the terminal type).
    for (const Bytes& s : sink.sends) EXPECT_TRUE(s.size() == 3 || s.size() == 9);
}

// In the byte lists 255 is IAC, 251 to 254 are WILL, WONT, DO and DONT, and 250 and 240 open and
// close a subnegotiation. Several cases repeat a command to show what is remembered: the second
// WILL ECHO gets no reply, and WONT ECHO is answered only after a WILL.
const Golden kGolden[] = {
    {"plain text passes", {'a', 'b', 13, 10}, {}, {'a', 'b', 13, 10}},
    {"IAC IAC is one data byte", {'x', 255, 255, 'y'}, {}, {'x', 255, 'y'}},
    {"WILL ECHO twice, then WONT ECHO",
     {255, 251, 1, 255, 251, 1, 255, 252, 1},
     {255, 253, 1, 255, 254, 1},
     {}},
    {"WONT ECHO before any WILL: nothing", {255, 252, 1}, {}, {}},
    {"DO ECHO refused", {255, 253, 1}, {255, 252, 1}, {}},
    {"DONT ECHO answered WONT", {255, 254, 1}, {255, 252, 1}, {}},
    {"DO 31 refused", {255, 253, 31}, {255, 252, 31}, {}},
    {"WILL 3 refused by the default entry", {255, 251, 3}, {255, 254, 3}, {}},
    {"DONT 5 nothing", {255, 254, 5}, {}, {}},
    {"WONT 5 nothing", {255, 252, 5}, {}, {}},
    {"WILL 21 twice: DO 3, WILL 3, DONT 1 once",
     {255, 251, 21, 255, 251, 21},
     {255, 253, 3, 255, 251, 3, 255, 254, 1},
     {}},
    {"WONT 21 after WILL 21, twice",
     {255, 251, 21, 255, 252, 21, 255, 252, 21},
     {255, 253, 3, 255, 251, 3, 255, 254, 1, 255, 254, 3, 255, 252, 3, 255, 254, 3, 255, 252, 3},
     {}},
    {"WONT 21 before WILL 21: nothing", {255, 252, 21}, {}, {}},
    {"DO 21 twice: DO 3 once", {255, 253, 21, 255, 253, 21}, {255, 253, 3}, {}},
    {"DONT 21 after DO 21, twice",
     {255, 253, 21, 255, 254, 21, 255, 254, 21},
     {255, 253, 3, 255, 254, 3, 255, 254, 3},
     {}},
    {"DONT 21 before DO 21: nothing", {255, 254, 21}, {}, {}},
    {"WILL TERMINAL-TYPE refused", {255, 251, 24}, {255, 254, 24}, {}},
    {"DO TERMINAL-TYPE agreed", {255, 253, 24}, {255, 251, 24}, {}},
    {"WONT and DONT TERMINAL-TYPE: nothing", {255, 252, 24, 255, 254, 24}, {}, {}},
    {"SB TERMINAL-TYPE SEND, twice",
     {255, 250, 24, 1, 255, 240, 255, 250, 24, 1, 255, 240},
     {255, 250, 24, 0, 'N', 'V', 'T', 255, 240, 255, 250, 24, 0, 'N', 'V', 'T', 255, 240},
     {}},
    {"SB TERMINAL-TYPE IS: nothing", {255, 250, 24, 0, 255, 240}, {}, {}},
    {"SB 31: only the first byte is stored, the rest is data",
     {255, 250, 31, 0, 80, 0, 24, 255, 240},
     {},
     {80, 0, 24}},
    {"SE without SB: nothing", {255, 240, 'z'}, {}, {'z'}},
    {"GA and NOP vanish", {'a', 255, 249, 'b', 255, 241, 'c'}, {}, {'a', 'b', 'c'}},
    {"a command byte below 240 is ignored", {255, 7, 'q'}, {}, {'q'}},
    {"sequence split inside a stream", {'>', 255, 253, 1, ' '}, {255, 252, 1}, {'>', ' '}},
};

// GoogleTest accepts only letters, digits and underscores here and needs a different name for each
// case. Names that differ only in punctuation would collide, as "a, b" and "a; b" both become
// "a__b".
std::string CaseName(const ::testing::TestParamInfo<Golden>& param) {
    std::string name;
    for (const char* p = param.param.name; *p; ++p) {
        char c = *p;
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += alnum ? c : '_';
    }
    return name;
}

// The parts join into names such as Table/NegotiatorGolden.AnswersByTheTable/DO_31_refused, which
// can be used to run a single case.
INSTANTIATE_TEST_SUITE_P(Table, NegotiatorGolden, ::testing::ValuesIn(kGolden), CaseName);

TEST(Negotiator, FlagsStartFalseForEverySession) {
    RecordingSink sink;
    {
        TelnetNegotiator first(sink);
        // WILL ECHO, WILL 21 and DO 21 set one flag each, in the order of the three checks below.
        for (unsigned char b : Bytes{255, 251, 1, 255, 251, 21, 255, 253, 21}) first.Feed(b);
        EXPECT_TRUE(first.remoteEcho());
        EXPECT_TRUE(first.sgaOffered());
        EXPECT_TRUE(first.sgaRequested());
    }
    // Both negotiators write to the same sink, so the replies of the first are dropped before the
    // second starts.
    sink.sends.clear();
    TelnetNegotiator second(sink);
    EXPECT_FALSE(second.remoteEcho());
    for (unsigned char b : Bytes{255, 251, 1}) second.Feed(b);
    // The reply itself proves the fresh start: had the echo flag carried over, this WILL ECHO
    // would count as a repeat and get no answer.
    EXPECT_EQ(sink.All(), (Bytes{255, 253, 1}));
}

TEST(Negotiator, ReplySendersMapCommands) {
    struct Case {
        void (TelnetNegotiator::*send)(unsigned char, unsigned char);
        unsigned char command, expected;
    };
    // Agreeing answers with the matching command of the other side, so WILL gives DO and DO gives
    // WILL. Refusing gives the negative form, so DO gives WONT, and SendCommand passes the command
    // through unchanged. Option 42 only has to come back as the third byte.
    const Case cases[] = {
        {&TelnetNegotiator::SendAgree, kWILL, kDO},  {&TelnetNegotiator::SendAgree, kWONT, kDONT},
        {&TelnetNegotiator::SendAgree, kDO, kWILL},  {&TelnetNegotiator::SendAgree, kDONT, kWONT},
        {&TelnetNegotiator::SendRefuse, kDO, kWONT}, {&TelnetNegotiator::SendRefuse, kWILL, kDONT},
        {&TelnetNegotiator::SendCommand, kDO, kDO},  {&TelnetNegotiator::SendCommand, kWONT, kWONT},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        TelnetNegotiator n(sink);
        (n.*c.send)(c.command, 42);
        // The cast makes a failure print the command as a number instead of a character.
        EXPECT_EQ(sink.All(), (Bytes{255, c.expected, 42})) << int(c.command);
    }
}

}  // namespace
}  // namespace modem_session
