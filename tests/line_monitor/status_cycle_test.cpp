// The monitoring cycle: command order, gathering, publishing and the pause, byte by byte.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "line_monitor/status_cycle.h"

namespace line_monitor {
namespace {

class RecordingPort : public MonitorSessionPort {
  public:
    void SendCommand(const char* line) override { events.push_back(std::string("send ") + line); }
    void ArmResponseTimer() override { ++arms; }
    void PauseBetweenCycles() override { events.push_back("pause"); }
    void Publish(const MonitorStatus& status) override {
        events.push_back("publish");
        published.push_back(status);
    }
    std::vector<std::string> events;
    std::vector<MonitorStatus> published;
    int arms = 0;
};

class StatusCycleTest : public ::testing::Test {
  protected:
    void Say(const std::string& text) {
        for (unsigned char c : text) dialogue.Feed(c);
    }
    RecordingPort port;
    StatusCycle dialogue{"=> ", &port};
};

const char kAdsl[] =
    "mon\r\nADSL Monitoring is Successful\r\nadslMode : G.dmt\r\nUpstream = 1024\r\n"
    "Downstream = 8128\r\nAttenuation (dB): 30.5\r\nHEC counter : 3\r\nCRC counter : 4\r\n";
const char kPppoa[] = "pppoalist\r\nProfile# 0 [CONNECTED],\r\nINTERFACE :: a : b : c\r\n";
const char kPppoe[] = "pppoelist\r\nno profiles\r\n";

TEST_F(StatusCycleTest, OneCycleSendsSevenCommandsAndPublishesOnce) {
    Say("Welcome\r\n=> ");
    Say("adsl\r\n=> ");
    Say(kAdsl);
    Say("=> ");
    Say("home\r\n=> sndcp\r\n=> ");
    Say(kPppoa);
    Say("=> ");
    Say(kPppoe);
    Say("=> ");
    ASSERT_TRUE(port.published.empty());  // published once the cycle's last answer came
    Say("home\r\n=> ");
    const std::vector<std::string> expected = {
        "send adsl",      "send mon",  "send home", "send sndcp", "send pppoalist",
        "send pppoelist", "send home", "publish",   "pause",      "send adsl"};
    EXPECT_EQ(expected, port.events);
    EXPECT_EQ(StatusCycle::State::AdslPrompt, dialogue.state());
    EXPECT_EQ(9, port.arms);  // every command, plus the one before the pause

    ASSERT_EQ(1u, port.published.size());
    const MonitorStatus& s = port.published[0];
    EXPECT_STREQ("UP", s.adslState);
    EXPECT_STREQ("G.dmt", s.adslMode);
    EXPECT_STREQ("1024", s.upstream);
    EXPECT_STREQ("8128", s.downstream);
    EXPECT_STREQ("30.5", s.attenuation);
    EXPECT_STREQ("3", s.hecCounter);
    EXPECT_STREQ("4", s.crcCounter);
    EXPECT_STREQ("CONNECTED", s.pppoaState);
    EXPECT_STREQ("a", s.pppoaInterface1);
    EXPECT_STREQ("c", s.pppoaInterface3);
    EXPECT_STREQ("NOTCONFIGURED", s.pppoeState);
    EXPECT_STREQ("", s.pppoeInterface1);
}

TEST_F(StatusCycleTest, PromptRuleDoesNotRetryAMismatchedByte) {
    Say("=>=> ");  // the second '=' breaks the first attempt and is not retried
    EXPECT_TRUE(port.events.empty());
    Say("=> ");
    EXPECT_EQ(std::vector<std::string>{"send adsl"}, port.events);
}

TEST_F(StatusCycleTest, OversizedReportIsCutButItsPromptStillCounts) {
    Say("=> => ");
    ASSERT_EQ(StatusCycle::State::AdslReport, dialogue.state());
    Say("Upstream = 1\r\n");
    Say(std::string(50000, 'z'));
    EXPECT_EQ(StatusCycle::kResponseCapacity - 1, dialogue.responseLength());
    EXPECT_EQ('\0', dialogue.response()[dialogue.responseLength()]);
    Say("\r\nDownstream = 2\r\n=> ");  // lost beyond the cut, but the prompt is matched
    EXPECT_EQ(StatusCycle::State::HomePrompt, dialogue.state());
    EXPECT_EQ(0u, dialogue.responseLength());
    EXPECT_STREQ("1", dialogue.status().upstream);
    EXPECT_STREQ("", dialogue.status().downstream);
}

TEST_F(StatusCycleTest, ReportsOfTheNextCycleStartFromAnEmptyResponse) {
    for (int cycle = 0; cycle < 2; ++cycle) {
        Say(cycle == 0 ? "=> => " : "=> ");
        Say(cycle == 0 ? "Upstream = 1\r\n=> " : "Downstream = 2\r\n=> ");
        Say("=> => ");
        Say("Profile# 0 [UP\r\n=> ");
        Say("=> => ");
    }
    ASSERT_EQ(2u, port.published.size());
    EXPECT_STREQ("1", port.published[0].upstream);
    EXPECT_STREQ("", port.published[1].upstream);  // each report empties its fields first
    EXPECT_STREQ("2", port.published[1].downstream);
    EXPECT_STREQ("UP", port.published[1].pppoaState);
}

// One whole cycle as an echoing modem answers it; `stray` is put in after the command that
// `after` names, before that command's echo.
std::string EchoedCycle(const std::string& upstream, const std::string& stray = "",
                        const std::string& after = "") {
    auto exchange = [&](const std::string& command, const std::string& answer) {
        return (after == command ? stray : "") + command + "\r\n" + answer + "=> ";
    };
    return exchange("adsl", "") +
           exchange("mon", "ADSL Monitoring is Successful\r\nUpstream = " + upstream + "\r\n") +
           exchange("home", "") + exchange("sndcp", "") +
           exchange("pppoalist", "Profile# 0 [CONNECTED],\r\n") +
           exchange("pppoelist", "no profiles\r\n") + exchange("home", "");
}

TEST_F(StatusCycleTest, AStrayPromptIsSkippedAndOnlyItsCycleGoesUnpublished) {
    // An unsolicited line redrawn with the prompt, before the echo of "sndcp": the old reading
    // took it for the answer and put every later report one command off, for good.
    Say("Welcome\r\n=> ");
    Say(EchoedCycle("1", "\r\nPPP link up\r\n=> ", "sndcp"));
    Say(EchoedCycle("2"));
    Say(EchoedCycle("3"));
    ASSERT_TRUE(dialogue.echoing());
    ASSERT_EQ(2u, port.published.size());
    for (const MonitorStatus& s : port.published) {
        EXPECT_STREQ("UP", s.adslState);
        EXPECT_STREQ("CONNECTED", s.pppoaState);
        EXPECT_STREQ("NOTCONFIGURED", s.pppoeState);
    }
    EXPECT_STREQ("2", port.published[0].upstream);
    EXPECT_STREQ("3", port.published[1].upstream);
    // The commands went out in their order, one per real prompt.
    std::vector<std::string> sends;
    for (const std::string& e : port.events) {
        if (e.rfind("send ", 0) == 0) sends.push_back(e.substr(5));
    }
    const std::vector<std::string> cycle = {"adsl",      "mon",       "home", "sndcp",
                                            "pppoalist", "pppoelist", "home"};
    ASSERT_EQ(sends.size(), 22u);
    for (std::size_t i = 0; i < 21; ++i) EXPECT_EQ(cycle[i % 7], sends[i]) << i;
}

TEST_F(StatusCycleTest, AStrayPromptInsideAReportLeavesThatCycleUnpublished) {
    // After the echo of "mon": the report is cut short, so the cycle is out of step; the
    // echo of "home" then ties the exchange again.
    Say("=> ");
    Say(EchoedCycle("1"));
    std::string cycle = EchoedCycle("2");
    cycle.insert(cycle.find("Upstream"), "\r\nLine retrain\r\n=> ");
    Say(cycle);
    Say(EchoedCycle("3"));
    ASSERT_EQ(2u, port.published.size());
    EXPECT_STREQ("1", port.published[0].upstream);
    EXPECT_STREQ("3", port.published[1].upstream);
    EXPECT_STREQ("CONNECTED", port.published[1].pppoaState);
}

TEST_F(StatusCycleTest, AValueCutByTheLimitIsDroppedNotPublishedShort) {
    Say("=> => ");
    ASSERT_EQ(StatusCycle::State::AdslReport, dialogue.state());
    // "HEC counter : 12345" straddles the 39 999th byte: only "12" would fit.
    const std::string line = "HEC counter : 12345\r\n";
    Say("CRC counter : 7\r\n");
    const std::size_t before = 39997 - std::string("HEC counter : ").size();
    Say(std::string(before - dialogue.responseLength() - 2, 'z') + "\r\n");
    ASSERT_EQ(before, dialogue.responseLength());
    Say(line + "=> ");
    EXPECT_STREQ("", dialogue.status().hecCounter);
    EXPECT_STREQ("7", dialogue.status().crcCounter);
}

// A modem that answers whatever the dialogue sends, in order: with or without echo, with a
// group prompt that names the command group ("Nodra/adsl> "), and with an unsolicited line
// redrawn with the prompt right after its first prompt. Each "mon" report carries its number
// as the upstream rate; PPPoA and PPPoE answer with different values, so a report read one
// exchange off shows.
class AnsweringModem : public MonitorSessionPort {
  public:
    struct Kind {
        const char* name;
        bool echo;
        bool groupPrompts;
        const char* unsolicited;  // sent right after the first prompt
        const char* midReport;    // sent between the echo of "pppoelist" and its report
    };
    explicit AnsweringModem(const Kind& kind) : kind_(kind) {}

    void SendCommand(const char* line) override { inbox_.push_back(line); }
    void ArmResponseTimer() override {}
    void PauseBetweenCycles() override {}
    void Publish(const MonitorStatus& status) override { published.push_back(status); }

    // Logs in, then answers `answers` commands.
    void Run(StatusCycle& dialogue, int answers) {
        Say(dialogue, std::string("Welcome\r\n") + Prompt() + kind_.unsolicited);
        for (int i = 0; i < answers && !inbox_.empty(); ++i) {
            const std::string command = inbox_.front();
            inbox_.pop_front();
            Say(dialogue, Answer(command));
        }
    }
    std::vector<MonitorStatus> published;
    int reports = 0;

  private:
    static void Say(StatusCycle& dialogue, const std::string& text) {
        for (unsigned char c : text) dialogue.Feed(c);
    }
    std::string Prompt() const { return "Nodra" + (kind_.groupPrompts ? group_ : "") + "> "; }
    std::string Answer(const std::string& command) {
        std::string out = kind_.echo ? command + "\r\n" : "\r\n";
        if (command == "pppoelist" && cycles_++ == 1) out += kind_.midReport;
        if (command == "adsl" || command == "sndcp") group_ = "/" + command;
        if (command == "home") group_.clear();
        if (command == "mon") {
            out +=
                "ADSL Monitoring is Successful\r\nUpstream = " + std::to_string(++reports) + "\r\n";
        } else if (command == "pppoalist") {
            out += "Profile# 0 [CONNECTED],\r\nINTERFACE :: pppoa : a1 : a2\r\n";
        } else if (command == "pppoelist") {
            out += "Profile# 0 [IDLE],\r\nINTERFACE :: pppoe : e1 : e2\r\n";
        }
        return out + Prompt();
    }

    Kind kind_;
    int cycles_ = 0;
    std::string group_;
    std::deque<std::string> inbox_;
};

TEST(StatusCycleModems, EveryPublishedCycleIsReadInStep) {
    const AnsweringModem::Kind kinds[] = {
        {"no echo", false, false, "", ""},
        {"no echo, the command's name in the group prompt", false, true, "", ""},
        {"echo, group prompts", true, true, "", ""},
        {"echo, unsolicited line with a prompt before the first echo", true, false,
         "\r\n*** ADSL link is up ***\r\nNodra> ", ""},
        {"echo, group prompts, unsolicited line before the first echo", true, true,
         "\r\n*** ADSL link is up ***\r\nNodra> ", ""},
        {"echo, unsolicited line with a prompt inside the last report", true, false, "",
         "*** PPP session up ***\r\nNodra/sndcp> "},
    };
    for (const AnsweringModem::Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        AnsweringModem modem(kind);
        StatusCycle dialogue("> ", &modem);
        modem.Run(dialogue, 7 * 4);
        EXPECT_EQ(kind.echo, dialogue.echoing());
        // Four cycles' worth of answers: at most the first may go unpublished.
        EXPECT_GE(modem.published.size(), 3u);
        for (const MonitorStatus& s : modem.published) {
            EXPECT_STREQ("UP", s.adslState);
            EXPECT_NE("", std::string(s.upstream));
            EXPECT_STREQ("CONNECTED", s.pppoaState);
            EXPECT_STREQ("a1", s.pppoaInterface2);
            EXPECT_STREQ("IDLE", s.pppoeState);
            EXPECT_STREQ("e1", s.pppoeInterface2);
        }
        // The last record is the last report's: the dialogue is in step at the end.
        if (!modem.published.empty()) {
            EXPECT_EQ(std::to_string(modem.reports), modem.published.back().upstream);
        }
    }
}

TEST(StatusCycleEmptyPrompt, NeverMatches) {
    RecordingPort port;
    StatusCycle dialogue("", &port);
    for (unsigned char c : std::string("=> anything\r\n")) dialogue.Feed(c);
    EXPECT_TRUE(port.events.empty());
}

}  // namespace
}  // namespace line_monitor
