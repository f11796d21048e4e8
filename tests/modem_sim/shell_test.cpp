// The simulated modem's parts without a network: command shell, reports, telnet side, settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "sim_parts.h"

using namespace modem_sim;

namespace {

// Plays lines from the home group; returns the state as STATE shows it.
std::map<std::string, std::string> Play(const std::vector<std::string>& lines,
                                        ModemState start = {}) {
    // The starting state also serves as the saved one, so a "reboot" without an earlier "save"
    // goes back to it. ExecuteCommand changes the running state, the stored state and the group in
    // place, which is how one line affects the next.
    ModemState stored = start;
    Group group = Group::Home;
    for (const auto& line : lines) {
        const CommandResult r = ExecuteCommand(start, stored, group, line);
        // A rejected line is reported with the modem's own first answer line, if there is one. The
        // playback goes on after it, so one run shows all rejected lines of a script.
        EXPECT_TRUE(r.accepted) << line << (r.lines.empty() ? "" : ": " + r.lines[0]);
    }
    return DescribeState(start);
}

TEST(CommandShell, ScriptsOfTheWanLibraryLeaveTheExpectedState) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::map<std::string, std::string> expected;
    };
    // Of the three deleted circuits only 8/35 exists at the start, and the other two deletions
    // must still be accepted. 8/35 is then added again with peak 2800, so the list ends as
    // "8/35:2800" without a duplicate.
    const std::vector<std::string> nlHead = {"home",          "mirgull ULL",
                                             "home",          "sndcp",
                                             "pppoastop 0",   "pppoadel 0",
                                             "mer disable",   "mer delete",
                                             "home",          "atm",
                                             "deletevc 8 35", "deletevc 0 35",
                                             "deletevc 8 48", "vcadd 8 35 ubr aal5 -o -peak 2800",
                                             "home",          "sndcp"};
    // The shared head ends inside "sndcp", where the first two added lines belong. "save" comes
    // before "reboot", otherwise the restart would throw away the new profile and the expected
    // values with it.
    std::vector<std::string> nlUll = nlHead;
    for (const char* l : {"1483mer add mer0 8 35 llc", "mer enable", "home", "save", "reboot"}) {
        nlUll.push_back(l);
    }
    // Each case lists only the keys it cares about. The second gives no circuit and expects the
    // profile on 8/35. The third deletes the only circuit, so its list is empty, and keeps a name
    // with a space in one piece. The fourth has two spaces after "-encap": that is an empty value,
    // and "-auth" must not be swallowed as the value. Its one "pppoastart" counts as one restart.
    const Case cases[] = {
        {"NL ULL",
         nlUll,
         {{"mirgull", "ULL"},
          {"circuits", "8/35:2800"},
          {"mer.configured", "1"},
          {"mer.enabled", "1"},
          {"mer.vpi", "8"},
          {"mer.vci", "35"},
          {"mer.encap", "llc"},
          {"pppoa.configured", "0"},
          {"saved", "1"},
          {"save_count", "1"},
          {"reboot_count", "1"}}},
        {"generic with save",
         {"sndcp", "pppoestop 0", "pppoe 0 -o -user anna -pass pw1", "pppoestart 0", "exit",
          "save"},
         {{"pppoe.configured", "1"},
          {"pppoe.user", "anna"},
          {"pppoe.password_length", "3"},
          {"pppoe.started", "1"},
          {"pppoe.vpi", "8"},
          {"pppoe.vci", "35"},
          {"saved", "1"}}},
        {"standard A",
         {"sndcp", "mer disable", "mer delete", "pppoestop 0", "pppoedel 0", "pppoastop 0",
          "pppoadel 0", "home", "atm", "deletevc 8 35", "deletevc 0 35", "home", "isp",
          "set_country_isp France Telecom", "set_cnx_type PPPoA", "play_script", "home", "save",
          "reboot"},
         {{"circuits", ""},
          {"country_isp", "France Telecom"},
          {"cnx_type", "PPPoA"},
          {"isp_script_played", "1"},
          {"reboot_count", "1"}}},
        {"standard B with an empty encapsulation",
         {"atm", "vcadd 1 32 ubr aal5 -o -peak 377", "home", "sndcp", "pppoastop 0",
          "pppoa 0 -o -encap  -auth CHAP -user u -pass p -vpi 1 -vci 32 -nat enable",
          "pppoadefault 0", "pppoastart 0", "home", "save"},
         {{"circuits", "8/35:377,1/32:377"},
          {"pppoa.encap", ""},
          {"pppoa.auth", "CHAP"},
          {"pppoa.vpi", "1"},
          {"pppoa.vci", "32"},
          {"pppoa.default", "1"},
          {"pppoa.restarts", "1"}}},
    };
    for (const Case& c : cases) {
        const auto state = Play(c.lines);
        for (const auto& kv : c.expected) {
            // at() throws on an unknown key, so a misspelled name fails the test instead of
            // comparing against an empty text.
            EXPECT_EQ(state.at(kv.first), kv.second) << c.name << ": " << kv.first;
        }
    }
}

TEST(CommandShell, EmptyIspNameAndEmptyCredentialsAreKeptAsSent) {
    // The spaces carry meaning here: one after "mirgull" and two after "-user" and "-pass" mark
    // values that are present but empty. Trimming the line or merging its spaces would turn the
    // next option into the value. The password shows up only as its length.
    const auto state = Play({"mirgull ", "sndcp", "pppoa 0 -o -user  -pass  -vpi 8 -vci 35"});
    EXPECT_EQ(state.at("mirgull"), "");
    EXPECT_EQ(state.at("pppoa.user"), "");
    EXPECT_EQ(state.at("pppoa.password_length"), "0");
}

TEST(CommandShell, RejectsWhatTheModemWouldNot) {
    struct Case {
        Group group;
        const char* line;
    };
    const Case cases[] = {
        {Group::Home, "vcadd 8 35"},           // wrong group
        {Group::Atm, "vcadd 8"},               // missing VCI
        {Group::Atm, "vcadd 300 35"},          // VPI out of range
        {Group::Sndcp, "pppoa 1 -o -user u"},  // only profile 0
        {Group::Sndcp, "pppoa 0 -o -vpi x"},
        {Group::Sndcp, "pppoastart 0"},  // nothing configured yet
        {Group::Sndcp, "1483mer add mer0 8 35 bogus"},
        {Group::Isp, "play_script"},  // no profile chosen
        {Group::Wlan, "frobnicate"},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh states and directly in its own group, so a line is refused
        // for the reason noted beside it and not because of an earlier command.
        ModemState running, stored;
        Group group = c.group;
        const CommandResult r = ExecuteCommand(running, stored, group, c.line);
        EXPECT_FALSE(r.accepted) << c.line;
        // This has to be an ASSERT, since the next check reads the first line and an empty answer
        // would be out of bounds.
        ASSERT_FALSE(r.lines.empty()) << c.line;
        // rfind with position 0 can match only at the start, so comparing it with 0 is a test for
        // the prefix.
        EXPECT_TRUE(r.lines[0].rfind("Error: ", 0) == 0 ||
                    r.lines[0].rfind("Unknown command: ", 0) == 0)
            << c.line << ": " << r.lines[0];
        // A refused command must not mark the state as changed, or the modem would report unsaved
        // settings after a mere typing error.
        EXPECT_TRUE(running.saved) << c.line;
    }
}

TEST(Reports, AdslReportFollowsTheLine) {
    ModemState s;
    EXPECT_EQ(AdslReport(s), (std::vector<std::string>{
                                 "ADSL Monitoring is Successful", "adslMode : G.DMT",
                                 "Upstream rate = 1024 kbps", "Downstream rate = 8128 kbps",
                                 "Attenuation (dB): 32.5", "HEC counter : 0", "CRC counter : 3"}));
    // With the line down, mode, rates and attenuation turn into dashes, because they describe a
    // live connection. The error counters are still printed: the HEC count shows the new 7, the
    // CRC count its earlier 3.
    s.adslUp = false;
    s.hecCount = 7;
    EXPECT_EQ(AdslReport(s), (std::vector<std::string>{
                                 "ADSL Monitoring:  STRATIPHY is not in showtime", "adslMode : --",
                                 "Upstream rate = -- kbps", "Downstream rate = -- kbps",
                                 "Attenuation (dB): --", "HEC counter : 7", "CRC counter : 3"}));
}

TEST(Reports, ProfileStateWords) {
    ModemState s;
    // The flag selects the profile: true reports PPPoA, false PPPoE. Index 1 is the line that
    // holds the profile's state, or the note that none is configured.
    EXPECT_EQ(PppReport(s, true)[1], "No PPPoA profile configured");
    s.pppoe.configured = true;
    s.pppoe.vpi = 8;
    s.pppoe.vci = 35;
    EXPECT_EQ(PppReport(s, false)[1], "Profile# 0 [IDLE], default route: no");
    // The state word comes from two values. A profile that was not started is IDLE, a started one
    // is CONNECTED while the line is up and CONNECTING while it is down.
    s.pppoe.started = true;
    EXPECT_EQ(PppReport(s, false)[1], "Profile# 0 [CONNECTED], default route: no");
    s.adslUp = false;
    EXPECT_EQ(PppReport(s, false)[1], "Profile# 0 [CONNECTING], default route: no");
    s.pppoe.restarts = 4;
    EXPECT_EQ(PppReport(s, false)[4], "  RESTARTTIME : count : wait : idle : lcp : 4 : 30");
}

// Golden cases for the server side of telnet: bytes in, data, reply and record out.
TEST(TelnetServer, AnswersRequestsButNotAnswers) {
    struct Case {
        const char* name;
        std::string in;
        std::string data;
        std::string reply;
        std::size_t recorded;
    };
    // In the byte strings \xfd is DO, \xfe DONT, \xfb WILL and \xfc WONT, each after \xff (IAC).
    // Unknown requests are refused in the matching form: DO 5 gets WONT 5, WILL 39 gets DONT 39.
    // Some strings are split before a "b" because a hex escape takes in all hex digits that
    // follow, and "\xffb" would be read as one number.
    const Case cases[] = {
        {"answers to its own requests stay unanswered",
         std::string("\xff\xfd\x01\xff\xfe\x03"
                     "\xff\xfb\x18\xff\xfc\x1f",
                     12),
         "", "", 4},
        {"unknown DO is refused", "\xff\xfd\x05", "", "\xff\xfc\x05", 1},
        {"unknown WILL is refused", "\xff\xfb\x27", "", "\xff\xfe\x27", 1},
        {"client asks to suppress go-ahead", "\xff\xfd\x03", "", "",
         1},  // already requested by this side: taken as the answer
        {"doubled IAC is data",
         "a\xff\xff"
         "b",
         "a\xff"
         "b",
         "", 0},
        {"NOP and GA vanish", "x\xff\xf1y\xff\xf9z", "xyz", "", 0},
        {"subnegotiation with a doubled IAC",
         std::string("\xff\xfa\x18\x00N\xff\xffT\xff\xf0ok", 12), "ok", "", 1},
    };
    for (const Case& c : cases) {
        TelnetServer server;
        // The server has to know which requests it has already sent. That lets it take DO 1 as the
        // answer to its own WILL 1 and stay quiet. Without this call the same bytes would look
        // like new requests.
        server.NoteSent(DefaultNegotiation());
        std::string data, reply;
        std::vector<NegotiationAnswer> answers;
        server.Feed(reinterpret_cast<const std::uint8_t*>(c.in.data()), c.in.size(), &data, &reply,
                    &answers);
        EXPECT_EQ(data, c.data) << c.name;
        EXPECT_EQ(reply, c.reply) << c.name;
        EXPECT_EQ(answers.size(), c.recorded) << c.name;
    }
    TelnetServer server;
    server.NoteSent(DefaultNegotiation());
    std::string data, reply;
    std::vector<NegotiationAnswer> answers;
    // The table only counts the recorded answers, so this part checks the content. Between the
    // option number and the closing \xff\xf0 lie five bytes, two of them a doubled IAC that stands
    // for one data byte, so four are recorded. The length is given because of the NUL inside.
    const std::string sub("\xff\xfa\x18\x00N\xff\xffT\xff\xf0", 10);
    server.Feed(reinterpret_cast<const std::uint8_t*>(sub.data()), sub.size(), &data, &reply,
                &answers);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (NegotiationAnswer{250, 24, std::string("\0N\xffT", 4)}));
}

TEST(TelnetServer, EchoFollowsTheClient) {
    TelnetServer server;
    server.NoteSent(DefaultNegotiation());
    std::string data, reply;
    std::vector<NegotiationAnswer> answers;
    auto feed = [&](const std::string& bytes) {
        // Only the reply is cleared, so each check below sees just what the latest bytes caused.
        // Data and answers keep adding up over the calls.
        reply.clear();
        server.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &data,
                    &reply, &answers);
    };
    // Having offered to echo is not enough: echoing stays off until the client agrees.
    EXPECT_FALSE(server.echoing());
    feed("\xff\xfd\x01");  // DO ECHO
    EXPECT_TRUE(server.echoing());
    EXPECT_EQ(reply, "");
    feed("\xff\xfe\x01");  // DONT ECHO later
    EXPECT_FALSE(server.echoing());
    // The offer was settled by the first DO, so this DONT is a new request and has to be confirmed
    // with WONT. For the same reason the DO that follows gets a WILL, while the very first one got
    // no reply.
    EXPECT_EQ(reply, "\xff\xfc\x01");
    feed("\xff\xfd\x01");  // asked again: agreed again
    EXPECT_TRUE(server.echoing());
    EXPECT_EQ(reply, "\xff\xfb\x01");
}

TEST(Settings, TextsNumbersSwitchesAndErrors) {
    SimulatorConfig c;
    std::string error;
    // The doubled backslash passes the four characters \x3e to the setting, which turns them into
    // '>' itself. The space at the end is part of the value and must survive.
    EXPECT_TRUE(ApplySetting(c, "prompt", "V7K8\\x3e ", &error));
    EXPECT_EQ(c.prompt, "V7K8> ");
    // Names may be written with dashes or, as with "WPA" below, in capitals. Switches understand
    // "enabled" as well as "on".
    EXPECT_TRUE(ApplySetting(c, "login-text", "login:\\r\\n", &error));
    EXPECT_EQ(c.loginText, "login:\r\n");
    EXPECT_TRUE(ApplySetting(c, "WPA", "enabled", &error));
    EXPECT_TRUE(c.initialState.wpaEnabled);
    // A circuit is written as VPI/VCI with an optional peak after a colon, and a space after the
    // comma is allowed. Values for the modem go into initialState, not into the simulator's own
    // settings.
    EXPECT_TRUE(ApplySetting(c, "circuits", "8/35, 0/38:2800", &error));
    ASSERT_EQ(c.initialState.circuits.size(), 2u);
    EXPECT_EQ(c.initialState.circuits[1].peak, 2800);
    EXPECT_TRUE(ApplySetting(c, "pppoe.started", "on", &error));
    EXPECT_TRUE(c.initialState.pppoe.started);
    // The control port takes -1, although negative numbers are not valid everywhere: page_lines
    // refuses -2 below.
    EXPECT_TRUE(ApplySetting(c, "control_port", "-1", &error));
    EXPECT_EQ(c.controlPort, -1);
    // One entry for each kind of mistake: an unknown escape, a port above 65535, a negative count,
    // a word that is no switch, a circuit without its slash, an unknown field of a known profile
    // and an unknown key.
    for (const auto& bad : std::vector<std::pair<std::string, std::string>>{{"prompt", "bad\\q"},
                                                                            {"port", "70000"},
                                                                            {"page_lines", "-2"},
                                                                            {"wpa", "maybe"},
                                                                            {"circuits", "8-35"},
                                                                            {"pppoa.color", "red"},
                                                                            {"no_such_key", "1"}}) {
        // The text is emptied first, so a message left over from the previous entry can't pass for
        // a new one.
        error.clear();
        EXPECT_FALSE(ApplySetting(c, bad.first, bad.second, &error)) << bad.first;
        EXPECT_FALSE(error.empty()) << bad.first;
    }
}

TEST(Settings, FileWithSectionsCommentsAndQuotedValues) {
    const std::string path = ::testing::TempDir() + "modem_sim_settings.ini";
    {
        // The inner block closes the stream, which writes the text to disk before the file is
        // loaded.
        std::ofstream out(path);
        // The quotes protect the space at the end of the prompt. That line also ends in \r\n while
        // the others end in \n, and the spaces around '=' are optional. Both comment signs and the
        // section header have to be skipped.
        out << "; the demo modem\n[modem]\nprompt = \"Box> \"\r\nlogin=root\n# comment\n"
               "upstream = 640\nack =\n";
    }
    SimulatorConfig c;
    std::string error;
    ASSERT_TRUE(LoadSettingsFile(path, c, &error)) << error;
    EXPECT_EQ(c.prompt, "Box> ");
    EXPECT_EQ(c.login, "root");
    EXPECT_EQ(c.initialState.upstreamKbps, 640);
    // A key with nothing after the '=' sets an empty text. It is not treated as missing, which
    // would have left the default acknowledgement in place.
    EXPECT_EQ(c.ackText, "");
    {
        std::ofstream out(path);
        out << "login = a\nthis line is wrong\n";
    }
    EXPECT_FALSE(LoadSettingsFile(path, c, &error));
    EXPECT_NE(error.find(":2:"), std::string::npos) << error;
    std::remove(path.c_str());
    // With the file removed, loading must report failure rather than carry on with the settings it
    // already has.
    EXPECT_FALSE(LoadSettingsFile(path, c, &error));
}

}  // namespace
