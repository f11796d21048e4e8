// The simulated modem's fault modes, each switched on while the simulator runs.
#include <gtest/gtest.h>

#include <chrono>

#include "sim_fixture.h"

using modem_sim_test::SimulatorTest;
using modem_sim_test::TelnetPeer;

namespace {

// The banner text must still arrive, so the test shows that only the login question is held back,
// not the session's whole output. Switching the fault off is checked with a second connection,
// because the first session has already passed the point where it would have asked.
TEST_F(SimulatorTest, NoLoginFaultShowsTheBannerButNeverAsks) {
    StartSim();
    ASSERT_TRUE(sim->Fault("no_login"));
    TelnetPeer peer;
    ASSERT_TRUE(peer.Connect(sim->port()));
    EXPECT_TRUE(peer.ReadUntil("modem-router\r\n\r\n"));
    // A check for absence has to wait out its full timeout, so this costs half a second whenever
    // the test passes. A longer limit slows the suite, a shorter one could miss a late question.
    EXPECT_FALSE(peer.ReadUntil("Login: ", nullptr, std::chrono::milliseconds(500)));
    // Switched off again, the next session asks as usual.
    ASSERT_TRUE(sim->Fault("no_login", "off"));
    TelnetPeer next;
    LogIn(next);
}

TEST_F(SimulatorTest, SilenceAfterBytesSendsExactlyThatMany) {
    StartSim();
    // The limit counts raw bytes, telnet negotiation included: DefaultNegotiation() is 18 bytes,
    // which leaves 7 for text, the line break and the five letters "Taliq". A change to the
    // negotiation or to the banner moves the cut and needs a new expected string.
    ASSERT_TRUE(sim->Fault("silence_after_bytes", "25"));
    TelnetPeer peer(/*answer=*/false);
    ASSERT_TRUE(peer.Connect(sim->port()));
    EXPECT_TRUE(peer.Drain(300));
    EXPECT_EQ(peer.raw(), modem_sim::DefaultNegotiation() + std::string("\r\nTaliq"));
    peer.SendLine("admin");  // still read and recorded
    // Waiting for the recorded line proves that the simulator has handled the input before the
    // second drain. Otherwise the unchanged count of 25 could merely mean that it had not read the
    // line yet.
    ASSERT_TRUE(sim->WaitForLines(1, std::chrono::seconds(3)));
    EXPECT_TRUE(peer.Drain(200));
    EXPECT_EQ(peer.raw().size(), 25u);
}

TEST_F(SimulatorTest, SilenceAfterCommandHangsButKeepsTheConnection) {
    StartSim();
    TelnetPeer peer;
    LogIn(peer);
    // Set after the login, the count starts with "adsl" as command 1, which is answered normally.
    // "mon" is command 2 and gets no prompt.
    ASSERT_TRUE(sim->Fault("silence_after_command", "2"));
    Run(peer, "adsl");
    peer.SendLine("mon");
    EXPECT_FALSE(peer.ReadUntil("Nodra> ", nullptr, std::chrono::milliseconds(500)));
    EXPECT_EQ(sim->ReceivedLines().back(), "mon");
    // Silence and a dropped connection both look like a missing prompt, so the open socket and the
    // session count are checked to tell this fault from drop_after_command.
    EXPECT_FALSE(peer.WaitClosed(200));
    EXPECT_EQ(sim->activeSessions(), 1);
}

TEST_F(SimulatorTest, DropAfterCommandClosesOnThatCommand) {
    StartSim();
    // Set before the login on purpose: the two login lines do not count as commands. If they did,
    // the connection would close at the password, and "sndcp" would get no answer.
    ASSERT_TRUE(sim->Fault("drop_after_command", "2"));
    TelnetPeer peer;
    LogIn(peer);
    Run(peer, "sndcp");
    peer.SendLine("pppoastop 0");
    EXPECT_TRUE(peer.WaitClosed(3000));
    // Run has already consumed the acknowledgement of "sndcp", so an "OK" left in the text could
    // only belong to the command that drops the connection.
    EXPECT_EQ(peer.text().find("OK"), std::string::npos);
    EXPECT_EQ(sim->ReceivedLines(),
              (std::vector<std::string>{"admin", "admin", "sndcp", "pppoastop 0"}));
}

TEST_F(SimulatorTest, DripSendsByteAfterByteWithTheDelay) {
    // Without banner and negotiation the login question is the only thing sent, which makes the
    // byte count, and so the shortest possible duration, known.
    config.banner = "";
    config.negotiate = false;
    StartSim();
    ASSERT_TRUE(sim->Fault("drip", "30"));
    TelnetPeer peer;
    // The clock starts before the connection is made, since the simulator may begin to send as
    // soon as it accepts. Started later, it would miss some of the delays and the lower bound
    // could fail.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(peer.Connect(sim->port()));
    ASSERT_TRUE(peer.ReadUntil("Login: "));
    // Seven bytes, each followed by the delay: the text cannot be complete before six delays.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(6 * 30));
    ASSERT_TRUE(sim->Fault("drip", "off"));
    peer.SendLine("admin");
    EXPECT_TRUE(peer.ReadUntil("Password: "));
}

TEST_F(SimulatorTest, GarbageAndTelnetSequencesComeBeforeEveryOutput) {
    StartSim();
    ASSERT_TRUE(sim->Fault("garbage"));
    TelnetPeer peer;
    ASSERT_TRUE(peer.Connect(sim->port()));
    ASSERT_TRUE(peer.ReadUntil("Login: "));
    // The explicit length is needed because the text holds a NUL as its fifteenth byte, where a
    // plain C string would end. The search uses raw(), as the telnet sequences have to be compared
    // byte for byte.
    const std::string garbage("\xff\xf1\x07\x01#\xff\xf9\xfe\x80\xff\xff\xff\xfd\x1f\x00~", 16);
    EXPECT_NE(peer.raw().find(garbage + "Login: "), std::string::npos);
    peer.SendLine("admin");
    ASSERT_TRUE(peer.ReadUntil("Password: "));
    peer.SendLine("admin");
    ASSERT_TRUE(peer.ReadUntil("Nodra> "));
    // The option request inside the garbage is answered every time it comes.
    int refusals = 0;
    // The comparison yields 0 or 1, so the sum counts answers with command 252 (WONT) for option
    // 31. Login question, password question and prompt bring one request each, and the opening
    // negotiation asks for the same option too, hence a lower bound and not an exact number.
    for (const auto& a : sim->NegotiationAnswers()) refusals += a.command == 252 && a.option == 31;
    EXPECT_GE(refusals, 3);
}

TEST_F(SimulatorTest, OversizedReportPassesFortyThousandBytes) {
    // Zero turns paging off. With it on, the report would stop at the first "--- MORE ---", and
    // Run would wait for a prompt that needs a key first.
    config.pageLines = 0;
    StartSim();
    ASSERT_TRUE(sim->Fault("oversized_report"));
    TelnetPeer peer;
    LogIn(peer);
    Run(peer, "adsl");
    const std::string report = Run(peer, "mon");
    EXPECT_GT(report.size(), 40000u);
    // The rates lie within the first 40 000 bytes, the error counters beyond them.
    EXPECT_LT(report.find("Downstream rate = 8128 kbps"), 40000u);
    EXPECT_GT(report.find("HEC counter : 0"), 40000u);
    EXPECT_NE(report.find("CRC counter : 3"), std::string::npos);
}

TEST_F(SimulatorTest, OversizedReportIsPagedLikeAnyOther) {
    StartSim();
    ASSERT_TRUE(sim->Fault("oversized_report", "2000"));
    TelnetPeer peer;
    LogIn(peer);
    Run(peer, "adsl");
    peer.SendLine("mon");
    int pages = 0;
    std::string got;
    // Each timeout without a prompt is taken as a page waiting for a key. The text is cleared
    // before the key is sent, so that the next round can't find the previous page's marker, and
    // the limit of 100 ends the loop if the prompt stays away.
    while (!peer.ReadUntil("Nodra> ", &got, std::chrono::milliseconds(300))) {
        ASSERT_LT(++pages, 100);
        ASSERT_NE(got.find("--- MORE ---"), std::string::npos);
        peer.ClearText();
        peer.Send(" ");
    }
    EXPECT_GE(pages, 2);
}

TEST_F(SimulatorTest, RefuseClosesThePortUntilSwitchedOff) {
    StartSim();
    ASSERT_TRUE(sim->Fault("refuse"));
    TelnetPeer refused;
    EXPECT_FALSE(refused.Connect(sim->port()));
    ASSERT_TRUE(sim->Fault("refuse", "off"));
    TelnetPeer peer;
    LogIn(peer);
    // The refused attempt is not counted as a session, so only the login after switching off shows
    // up.
    EXPECT_EQ(sim->sessionsAccepted(), 1);
}

TEST_F(SimulatorTest, ResetClearsFaultsRecordsAndStateAndDropsSessions) {
    StartSim();
    TelnetPeer peer;
    LogIn(peer);
    Run(peer, "wlan");
    Run(peer, "ssid Changed");
    // The refusal is set while a session is open, so the reset has two separate things to undo:
    // the existing connection, checked by WaitClosed, and the closed port, checked by the last
    // login. That login also needs the default prompt back.
    ASSERT_TRUE(sim->Fault("refuse"));
    ASSERT_TRUE(sim->Set("prompt", "Other> "));
    sim->Reset();
    EXPECT_TRUE(peer.WaitClosed(3000));
    EXPECT_EQ(sim->state().ssid, "Tellura-Home");
    EXPECT_TRUE(sim->ReceivedLines().empty());
    EXPECT_FALSE(sim->faults().refuseConnections);
    EXPECT_EQ(sim->config().prompt, "Nodra> ");
    TelnetPeer next;
    LogIn(next);
}

TEST(FaultSettings, NamesArgumentsAndErrors) {
    struct Case {
        const char* name;
        const char* args;
        bool ok;
    };
    // Zero is valid for silence_after_bytes, where it means silence from the start, but not for
    // silence_after_command, whose count begins at 1. Some faults work without an argument, others
    // require one.
    const Case cases[] = {
        {"no_login", "", true},
        {"silence_after_bytes", "0", true},
        {"silence_after_bytes", "", false},
        {"silence_after_command", "0", false},
        {"drop_after_command", "3", true},
        {"drip", "x", false},
        {"oversized_report", "", true},
        {"refuse", "off", true},
        {"explode", "", false},
        {"clear", "", true},
    };
    for (const Case& c : cases) {
        // A new Faults object for each row keeps one case from depending on what an earlier one
        // switched on.
        modem_sim::Faults f;
        std::string error;
        EXPECT_EQ(modem_sim::ApplyFault(f, c.name, c.args, &error), c.ok)
            << c.name << " " << c.args;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.name;
        }
    }
    modem_sim::Faults f;
    // The error pointer may be null. Without an argument the report size becomes 41000, just above
    // the 40 000 bytes that the oversized report test relies on.
    ASSERT_TRUE(modem_sim::ApplyFault(f, "oversized_report", "", nullptr));
    EXPECT_EQ(f.oversizedReport, 41000u);
    // Dashes in a fault name count as underscores. Zero in both fields after "clear" is the
    // switched-off value.
    ASSERT_TRUE(modem_sim::ApplyFault(f, "drop-after-command", "4", nullptr));
    EXPECT_EQ(f.dropAfterCommand, 4);
    ASSERT_TRUE(modem_sim::ApplyFault(f, "clear", "", nullptr));
    EXPECT_EQ(f.oversizedReport, 0u);
    EXPECT_EQ(f.dropAfterCommand, 0);
}

}  // namespace
