// Whole sessions against the kit's simulated modem: its login, acknowledgement, paging and faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modem_session/session_runner.h"
#include "modem_simulator.h"

namespace modem_session {
namespace {

// A fixture object is built anew for each test, so the settings a test changes do not carry over
// to the next one. A test adjusts them before it runs the session.
class SimSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Start());
        CopyHostValue(session.settings.IpAddress, "127.0.0.1");
        // The simulator knows its port only once it has started, so Start comes first.
        session.settings.Port = sim.port();
        CopyHostValue(session.settings.LoginPattern, "Login: ");
        CopyHostValue(session.settings.PasswordPattern, "Password: ");
        CopyHostValue(session.settings.PromptPattern, "Nodra> ");
        CopyHostValue(session.settings.CmdAcknoledge, "OK");
        CopyHostValue(session.settings.Login, "admin");
        CopyHostValue(session.settings.Password, "admin");
        session.settings.EnterKey = 13;
        // Three seconds instead of the default ten, so that a case in which the modem falls silent
        // ends sooner.
        session.waits.responseTimeoutMs = 3000;
    }
    void Script(std::initializer_list<const char*> lines) {
        for (const char* l : lines) session.script.Append(l);
    }
    modem_sim::ModemSimulator sim;
    ModemSession session;
};

TEST_F(SimSession, PlaysAScriptWithAcknowledgements) {
    Script({"adsl", "home", "sndcp"});
    EXPECT_EQ(RunCommandScript(session), kSessionComplete);
    // The user name and the password are recorded like any other line, so the script's own
    // commands begin at the third entry.
    EXPECT_EQ(sim.ReceivedLines(),
              (std::vector<std::string>{"admin", "admin", "adsl", "home", "sndcp"}));
    // The simulator's own requests, answered by the table.
    std::vector<std::pair<int, int>> answers;
    // Reduces each answer to its command and option and keeps the order, so the comparison below
    // fixes the sequence too.
    for (const modem_sim::NegotiationAnswer& a : sim.NegotiationAnswers()) {
        answers.emplace_back(a.command, a.option);
    }
    EXPECT_EQ(answers, (std::vector<std::pair<int, int>>{{kDO, kOptEcho},
                                                         {kDONT, kOptSuppressGoAhead},
                                                         {kWILL, kOptTerminalType},
                                                         {kSB, kOptTerminalType},
                                                         {kWONT, 31}}));
}

TEST_F(SimSession, FaultsEndOrSpareTheSession) {
    struct Case {
        const char* fault;
        const char* args;
        int result;
    };
    // The first two cases take the modem away after the second command and must break the session
    // off. The other two only disturb the stream, and the script must still be played to its end.
    const Case cases[] = {
        {"drop_after_command", "2", kSessionBrokenOff},
        {"silence_after_command", "2", kSessionBrokenOff},
        {"garbage", "", kSessionComplete},
        {"drip", "2", kSessionComplete},
    };
    for (const Case& c : cases) {
        // Resetting before each fault keeps the previous case's fault out of this one's result.
        sim.Reset();
        std::string error;
        ASSERT_TRUE(sim.Fault(c.fault, c.args, &error)) << c.fault << ": " << error;
        Script({"adsl", "home", "sndcp"});
        EXPECT_EQ(RunCommandScript(session), c.result) << c.fault;
    }
}

TEST_F(SimSession, WrongPasswordNeverReachesThePrompt) {
    CopyHostValue(session.settings.Password, "wrong");
    // No prompt follows a wrong password, so this run has to wait out a timer; one second keeps it
    // short.
    session.waits.responseTimeoutMs = 1000;
    Script({"adsl"});
    EXPECT_EQ(RunCommandScript(session), kSessionBrokenOff);
    std::vector<std::string> lines = sim.ReceivedLines();
    // Checked before lines[1] is read. It asks for at least two lines, so the test leaves open
    // what is sent after the refused login.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "wrong");
    // The command must be absent: script lines may go out only after the prompt.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "adsl"), 0);
}

// Sends "mon" at the first prompt, hands over what came back at the second, and ends.
class ReportOnce : public MonitorDialogue {
  public:
    void OnData(unsigned char byte) override {
        // Keeps only what arrives after the second prompt, which is the answer to "mon"; the login
        // text and the answer to "adsl" are passed over.
        if (prompts == 2) report += static_cast<char>(byte);
    }
    void OnPrompt(SessionControl& control) override {
        ++prompts;
        // The prompt count drives the dialogue: "adsl" goes out at the first prompt, "mon" at the
        // second, and the third marks the end of the report.
        if (prompts == 1) {
            control.SendCommandLine("adsl");
        } else if (prompts == 2) {
            control.SendCommandLine("mon");
            report.clear();
        } else {
            control.PublishStatus(report.c_str());
            control.EndSession();
        }
    }
    int prompts = 0;
    std::string report;
};

TEST_F(SimSession, MonitorModeTurnsThePages) {
    session.profile = kLineMonitorProfile;
    CopyHostValue(session.settings.CmdAcknoledge, "");
    // Three lines a page make the simulator split the report, which puts the page marker into the
    // text checked below.
    ASSERT_TRUE(sim.Set("page_lines", "3"));
    ReportOnce monitor;
    std::string published;
    // Captures nothing and reaches the target string through the context pointer. It copies the
    // text, so the result can still be read after RunSession has returned.
    auto publisher = [](void* context, const void* status) {
        *static_cast<std::string*>(context) = static_cast<const char*>(status);
    };
    // A dialogue that ends itself through EndSession is also expected to give kSessionBrokenOff,
    // so this result alone does not mean a failure.
    EXPECT_EQ(RunSession(session, SessionMode::Monitor, &monitor, publisher, &published),
              kSessionBrokenOff);
    // Exactly three: a page marker must not be taken for a prompt.
    EXPECT_EQ(monitor.prompts, 3);
    EXPECT_NE(published.find("--- MORE ---"), std::string::npos) << published;
    std::vector<std::string> lines = sim.ReceivedLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "mon"), 1);
}

}  // namespace
}  // namespace modem_session
