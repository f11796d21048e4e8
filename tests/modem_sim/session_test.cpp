// The simulated modem over the network: login, negotiation, commands, paging and reboot.
#include <gtest/gtest.h>

#include <thread>

#include "sim_fixture.h"
#include "sim_parts.h"

using modem_sim::NegotiationAnswer;
using modem_sim_test::SimulatorTest;
using modem_sim_test::TelnetPeer;

namespace {

// The fixture's config has to be filled in before StartSim. LogIn follows these settings, as the
// recorded "root" and "pw" show, so the test needs no login dialogue of its own.
TEST_F(SimulatorTest, LogsInWithConfiguredTextsAndRecordsEveryLine) {
    config.loginText = "User name:";
    config.passwordText = "Pass:";
    config.prompt = "V7K8# ";
    config.login = "root";
    config.password = "pw";
    StartSim();
    TelnetPeer peer;
    LogIn(peer);
    EXPECT_EQ(sim->ReceivedLines(), (std::vector<std::string>{"root", "pw"}));
    const std::string answer = Run(peer, "home");
    // The answer has three parts: the echoed command with its line end, the acknowledgement and
    // the configured prompt. A command without report lines puts nothing between the first two.
    EXPECT_EQ(answer, "home\r\nOK\r\nV7K8# ");
    EXPECT_EQ(sim->ReceivedLines().back(), "home");
    sim->ClearReceived();
    EXPECT_TRUE(sim->ReceivedLines().empty());
}

TEST_F(SimulatorTest, EchoesTypedTextButNotThePassword) {
    StartSim();
    TelnetPeer peer;
    ASSERT_TRUE(peer.Connect(sim->port()));
    ASSERT_TRUE(peer.ReadUntil("Login: "));
    peer.SendLine("admin");
    std::string got;
    ASSERT_TRUE(peer.ReadUntil("Password: ", &got));
    // ReadUntil hands back the text up to and including the match, so an exact comparison shows
    // the echo too. After the password only the line end comes back, which keeps the next output
    // on a line of its own.
    EXPECT_EQ(got, "admin\r\nPassword: ");
    peer.SendLine("admin");
    ASSERT_TRUE(peer.ReadUntil("Nodra> ", &got));
    EXPECT_EQ(got, "\r\nNodra> ");
}

TEST_F(SimulatorTest, RawClientThatNeverAgreesGetsNoEcho) {
    StartSim();
    // This peer leaves the simulator's offer to echo unanswered. Echo starts only once the client
    // agrees, so even the line end after "admin" is missing from the text below.
    TelnetPeer peer(/*answer=*/false);
    ASSERT_TRUE(peer.Connect(sim->port()));
    ASSERT_TRUE(peer.ReadUntil("Login: "));
    peer.SendLine("admin");
    std::string got;
    ASSERT_TRUE(peer.ReadUntil("Password: ", &got));
    EXPECT_EQ(got, "Password: ");
}

TEST_F(SimulatorTest, WrongPasswordShowsErrorAndAsksAgain) {
    config.loginErrorText = "Access denied";
    StartSim();
    TelnetPeer peer;
    ASSERT_TRUE(peer.Connect(sim->port()));
    ASSERT_TRUE(peer.ReadUntil("Login: "));
    peer.SendLine("admin");
    ASSERT_TRUE(peer.ReadUntil("Password: "));
    peer.SendLine("wrong");
    std::string got;
    ASSERT_TRUE(peer.ReadUntil("Login: ", &got));
    // The leading line break is the echoed end of the password line, then come the error text on
    // its own line and the next question. The login name is asked again too, not just the
    // password.
    EXPECT_EQ(got, "\r\nAccess denied\r\nLogin: ");
    peer.SendLine("admin");
    ASSERT_TRUE(peer.ReadUntil("Password: "));
    peer.SendLine("admin");
    EXPECT_TRUE(peer.ReadUntil("Nodra> "));
}

TEST_F(SimulatorTest, BadLoginDropsWhenConfiguredOrAfterTheLastAttempt) {
    struct Case {
        bool dropOnBadLogin;
        int maxAttempts;
        int attemptsBeforeDrop;
    };
    // In the first case one bad login is enough although three attempts are allowed, so
    // dropOnBadLogin wins over the limit. In the second, attempt 1 leads to a new question and
    // attempt 2, the last one allowed, to the drop.
    for (const Case c : {Case{true, 3, 1}, Case{false, 2, 2}}) {
        config.dropOnBadLogin = c.dropOnBadLogin;
        config.maxLoginAttempts = c.maxAttempts;
        StartSim();
        TelnetPeer peer;
        ASSERT_TRUE(peer.Connect(sim->port()));
        for (int i = 1; i <= c.attemptsBeforeDrop; ++i) {
            ASSERT_TRUE(peer.ReadUntil("Login: "));
            peer.SendLine("intruder");
            ASSERT_TRUE(peer.ReadUntil("Password: "));
            peer.SendLine("guess");
        }
        // With two attempts the first error text is consumed while the loop waits for the second
        // "Login: ". What is left here is the error of the last attempt, after which no further
        // question may follow.
        EXPECT_TRUE(peer.ReadUntil("Login incorrect\r\n"));
        EXPECT_TRUE(peer.WaitClosed(3000)) << "attempts " << c.attemptsBeforeDrop;
        EXPECT_EQ(peer.text().find("Login: "), std::string::npos);
        // The simulator has to stop before the next round, which starts it again with other
        // settings.
        sim->Stop();
    }
}

TEST_F(SimulatorTest, WithoutLoginAndPasswordTextsGoesStraightToThePrompt) {
    config.loginText = "";
    config.passwordText = "";
    // The banner is emptied as well, so that the prompt must be the very first text of the session
    // and can be compared exactly.
    config.banner = "";
    StartSim();
    TelnetPeer peer;
    ASSERT_TRUE(peer.Connect(sim->port()));
    std::string got;
    ASSERT_TRUE(peer.ReadUntil("Nodra> ", &got));
    EXPECT_EQ(got, "Nodra> ");
}

TEST_F(SimulatorTest, AsksItsOwnOptionsAndRecordsEveryAnswer) {
    StartSim();
    TelnetPeer peer;
    LogIn(peer);
    // In order: WILL 1, WILL 3, DO 24, a subnegotiation that asks for the value of option 24, and
    // DO 31. That makes 3 + 3 + 3 + 6 + 3 = 18 bytes, and the raw stream has to begin with them.
    const std::string expected(
        "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0"
        "\xff\xfd\x1f",
        18);
    EXPECT_EQ(modem_sim::DefaultNegotiation(), expected);
    EXPECT_EQ(peer.raw().substr(0, expected.size()), expected);
    // The list follows the order of the requests: DO 1, DONT 3, WILL 24, the value of option 24,
    // WONT 31. The value needs its length spelled out because it begins with a NUL. The peer sends
    // these answers ahead of its login lines on the same connection, so they are recorded by the
    // time LogIn returns.
    const std::vector<NegotiationAnswer> answers{{253, 1, ""},
                                                 {254, 3, ""},
                                                 {251, 24, ""},
                                                 {250, 24, std::string("\0NVT", 4)},
                                                 {252, 31, ""}};
    EXPECT_EQ(sim->NegotiationAnswers(), answers);
}

TEST_F(SimulatorTest, ConfigurationScriptChangesTheModemState) {
    StartSim();
    TelnetPeer peer;
    LogIn(peer);
    // The PO script of the WAN configuration library.
    for (const char* line :
         {"home", "sndcp", "pppoastop 0", "pppoadel 0", "pppoestop 0", "pppoedel 0", "home", "atm",
          "deletevc 0 35", "vcadd 0 35 ubr aal5 -o -peak 377", "home", "sndcp",
          "pppoa 0 -o -encap vc -auth CHAP -user jean@isp -pass s3cret -vpi 0 -vci 35 -nat "
          "enable",
          "pppoadefault 0", "pppoastart 0", "home", "save"}) {
        // Stopping or deleting something that does not exist is acknowledged as well. The script
        // depends on it, as it clears away both profiles and circuit 0/35 before it sets up its
        // own.
        const std::string answer = Run(peer, line);
        EXPECT_NE(answer.find("OK\r\n"), std::string::npos) << line << ": " << answer;
    }
    const modem_sim::ModemState s = sim->state();
    // The modem starts with one circuit of its own, 8/35, which the script leaves alone. The new
    // one is appended, so it is found at index 1.
    ASSERT_EQ(s.circuits.size(), 2u);
    EXPECT_EQ(s.circuits[1].vpi, 0);
    EXPECT_EQ(s.circuits[1].vci, 35);
    EXPECT_EQ(s.circuits[1].peak, 377);
    EXPECT_TRUE(s.pppoa.configured && s.pppoa.started && s.pppoa.defaultRoute && s.pppoa.nat);
    EXPECT_EQ(s.pppoa.user, "jean@isp");
    EXPECT_EQ(s.pppoa.password, "s3cret");
    EXPECT_EQ(s.pppoa.auth, "CHAP");
    EXPECT_FALSE(s.pppoe.configured);
    EXPECT_TRUE(s.saved);
    EXPECT_EQ(s.saveCount, 1);
    // The list shows the user but never the password.
    Run(peer, "sndcp");
    const std::string list = Run(peer, "pppoalist");
    EXPECT_NE(list.find("Profile# 0 [CONNECTED], "), std::string::npos);
    EXPECT_NE(list.find("INTERFACE : pppoa : ppp0 : 0/35 : nat\r\n"), std::string::npos);
    EXPECT_NE(list.find("jean@isp"), std::string::npos);
    EXPECT_EQ(list.find("s3cret"), std::string::npos);
}

TEST_F(SimulatorTest, UnknownCommandGetsAnErrorAndAPromptButNoAcknowledgement) {
    config.ackText = "Command accepted";
    StartSim();
    TelnetPeer peer;
    LogIn(peer);
    // Commands are looked up in the current group only, so "mon" fails from home and would work
    // after "adsl". The custom acknowledgement then replaces "OK", while an empty line brings just
    // a new prompt.
    EXPECT_EQ(Run(peer, "mon"), "mon\r\nUnknown command: mon\r\nNodra> ");  // not in its group
    EXPECT_EQ(Run(peer, "adsl"), "adsl\r\nCommand accepted\r\nNodra> ");
    EXPECT_EQ(Run(peer, ""), "\r\nNodra> ");
}

TEST_F(SimulatorTest, WirelessQueryAnswersFromState) {
    StartSim();
    // Set works on the running simulator, so the session opened afterwards sees the new values
    // without a restart.
    ASSERT_TRUE(sim->Set("ssid", "Maison"));
    ASSERT_TRUE(sim->Set("wep_key", "a1b2c3d4e5"));
    ASSERT_TRUE(sim->Set("wpa", "on"));
    ASSERT_TRUE(sim->Set("wpa_password", "p@ss word"));
    TelnetPeer peer;
    LogIn(peer);
    Run(peer, "wlan");
    // The key is printed in groups of four characters: "a1b2c3d4e5" becomes "a1b2 c3d4 e5". Inside
    // the "wpa" group the same word "status" gives a different report, which includes the
    // password.
    EXPECT_EQ(Run(peer, "status"),
              "status\r\nWireless LAN status\r\nSSID is Maison\r\nChannel is 6\r\n"
              "WEP key 1: a1b2 c3d4 e5\r\nWPA is Enabled\r\nOK\r\nNodra> ");
    Run(peer, "wpa");
    EXPECT_EQ(Run(peer, "status"),
              "status\r\nWPA is Enabled\r\nPassword : p@ss word\r\nOK\r\nNodra> ");
}

TEST_F(SimulatorTest, PagesLongOutputAndGoesOnAfterAKey) {
    // With three lines to a page, the seven report lines and the acknowledgement split into 3, 3
    // and 2. The echoed command is not counted: the first page shows it above three full report
    // lines.
    config.pageLines = 3;
    StartSim();
    TelnetPeer peer;
    LogIn(peer);
    Run(peer, "adsl");
    peer.SendLine("mon");  // seven report lines and the acknowledgement: three pages
    std::string page;
    ASSERT_TRUE(peer.ReadUntil("--- MORE ---", &page));
    EXPECT_EQ(page,
              "mon\r\nADSL Monitoring is Successful\r\nadslMode : G.DMT\r\n"
              "Upstream rate = 1024 kbps\r\n--- MORE ---");
    // Nothing more may arrive until a key is sent, so the test listens for a while before it looks
    // for a prompt.
    EXPECT_TRUE(peer.Drain(200));
    EXPECT_EQ(peer.text().find("Nodra> "), std::string::npos) << "waits for a key";
    peer.Send(" ");
    ASSERT_TRUE(peer.ReadUntil("--- MORE ---", &page));
    EXPECT_NE(page.find("Downstream rate = 8128 kbps\r\n"), std::string::npos);
    peer.Send(" ");
    ASSERT_TRUE(peer.ReadUntil("Nodra> ", &page));
    EXPECT_NE(page.find("CRC counter : 3\r\nOK\r\n"), std::string::npos);
    // 'q' drops the rest.
    peer.SendLine("mon");
    ASSERT_TRUE(peer.ReadUntil("--- MORE ---"));
    peer.Send("q");
    // After 'q' the prompt follows without the remaining lines. The downstream rate would have
    // opened the second page, so its absence shows that the rest was skipped.
    ASSERT_TRUE(peer.ReadUntil("Nodra> ", &page));
    EXPECT_EQ(page.find("Downstream"), std::string::npos);
    // The pager's keys are no lines.
    EXPECT_EQ(sim->ReceivedLines().back(), "mon");
}

TEST_F(SimulatorTest, RebootDropsTheConnectionAndForgetsWhatWasNotSaved) {
    StartSim();
    TelnetPeer peer;
    LogIn(peer);
    Run(peer, "wlan");
    Run(peer, "ssid Saved-Name");
    Run(peer, "home");
    Run(peer, "save");
    Run(peer, "wlan");
    Run(peer, "ssid Lost-Name");
    // Changing a value after "save" clears the saved flag. The running state now differs from the
    // stored one, which is what the reboot below brings back.
    EXPECT_FALSE(sim->state().saved);
    peer.SendLine("reboot");
    EXPECT_TRUE(peer.ReadUntil("Rebooting...\r\n"));
    // The state is read only after the connection has closed, when the reboot has happened. The
    // saved flag is set again because running and stored state agree, while the reboot count is
    // kept rather than rolled back with the rest.
    EXPECT_TRUE(peer.WaitClosed(3000));
    const modem_sim::ModemState s = sim->state();
    EXPECT_EQ(s.ssid, "Saved-Name");
    EXPECT_EQ(s.rebootCount, 1);
    EXPECT_TRUE(s.saved);
    // The modem is back for the next session.
    TelnetPeer again;
    LogIn(again);
}

TEST_F(SimulatorTest, ServesSeveralSessionsAtOnce) {
    StartSim();
    TelnetPeer a, b;
    LogIn(a);
    LogIn(b);
    EXPECT_EQ(sim->activeSessions(), 2);
    EXPECT_NE(Run(a, "adsl").find("OK"), std::string::npos);
    EXPECT_NE(Run(b, "wlan").find("OK"), std::string::npos);
    a.Close();
    b.Close();
    // The simulator notices a closed connection on its own time, so the count is polled for up to
    // 100 × 20 ms, two seconds, instead of being read once. The number of accepted sessions does
    // not fall when they end.
    for (int i = 0; i < 100 && sim->activeSessions() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(sim->activeSessions(), 0);
    EXPECT_EQ(sim->sessionsAccepted(), 2);
}

}  // namespace
