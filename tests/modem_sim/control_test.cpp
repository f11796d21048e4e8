// The control port and its client: the round trip that out-of-process tests rely on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "sim_control_client.h"
#include "sim_fixture.h"

using modem_sim::SimControlClient;
using modem_sim_test::SimulatorTest;
using modem_sim_test::TelnetPeer;

namespace {

// Adds a connected control client to the simulator fixture, so a test can drive the simulator
// through the port and compare the effect with the simulator object itself.
class ControlTest : public SimulatorTest {
  protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // Must be set between the base SetUp and StartSim. Zero leaves the choice of the port to
        // the start, after which control_port() gives the real number.
        config.controlPort = 0;
        StartSim();
        ASSERT_NE(sim->control_port(), 0);
        ASSERT_TRUE(client.Connect(sim->control_port()));
    }
    void TearDown() override {
        // The client lets go before the base class takes the simulator down.
        client.Close();
        SimulatorTest::TearDown();
    }
    SimControlClient client;
};

TEST_F(ControlTest, SetFaultStateAndRecordsRoundTrip) {
    ASSERT_TRUE(client.Set("prompt", "Box> "));
    ASSERT_TRUE(client.Set("ssid", "Through the control port"));
    // The running simulator already has the new prompt; this brings the fixture's own settings in
    // line before LogIn.
    config.prompt = "Box> ";
    TelnetPeer peer;
    LogIn(peer);
    Run(peer, "sndcp");
    Run(peer, "pppoe 0 -o -user bob -pass hidden");
    auto state = client.State();
    EXPECT_EQ(state["ssid"], "Through the control port");
    EXPECT_EQ(state["pppoe.user"], "bob");
    EXPECT_EQ(state["pppoe.password_length"], "6");
    // Uses count because reading the key with square brackets would add it to the map.
    EXPECT_EQ(state.count("pppoe.password"), 0u) << "secrets are never shown";
    // A secret can only be compared, not read: the state gives its length, and Match answers yes
    // or no.
    EXPECT_TRUE(client.Match("pppoe.password", "hidden"));
    EXPECT_FALSE(client.Match("pppoe.password", "other"));
    EXPECT_EQ(client.Received(), (std::vector<std::string>{"admin", "admin", "sndcp",
                                                           "pppoe 0 -o -user bob -pass hidden"}));
    const auto negotiation = client.Negotiation();
    EXPECT_EQ(negotiation, (std::vector<std::string>{"DO 1", "DONT 3", "WILL 24",
                                                     "SB 24 0 78 86 84", "WONT 31"}));
    // Empties the record only; the telnet session stays open and is used again below.
    ASSERT_TRUE(client.ClearReceived());
    EXPECT_TRUE(client.Received().empty());
    // A fault switched from outside takes effect on the running session.
    ASSERT_TRUE(client.Fault("drop_after_command", "1"));
    peer.SendLine("pppoelist");
    EXPECT_TRUE(peer.WaitClosed(3000));
}

TEST_F(ControlTest, LineBytesAndValuesSurviveTheEscapes) {
    // Tab, backslash and a control byte have to come through the line-based protocol unchanged.
    // The literal holds 13 characters.
    ASSERT_TRUE(client.Set("wpa_password", std::string("tab\there\\and\x01", 13)));
    EXPECT_EQ(sim->state().wpaPassword, std::string("tab\there\\and\x01", 13));
    TelnetPeer peer;
    LogIn(peer);
    peer.SendLine(std::string("odd\x02\xe9", 5));
    // SendLine does not show that the line has arrived. This is the third one, after the user name
    // and the password.
    ASSERT_TRUE(sim->WaitForLines(3, std::chrono::seconds(3)));
    EXPECT_EQ(client.Received().back(), std::string("odd\x02\xe9", 5));
}

TEST_F(ControlTest, ErrorsComeBackWithAReason) {
    std::string error;
    EXPECT_FALSE(client.Command("LAUNCH", nullptr, &error));
    // Looks only for the telling words, so the rest of the message may change.
    EXPECT_NE(error.find("unknown request"), std::string::npos);
    EXPECT_FALSE(client.Set("no_such_key", "1"));
    EXPECT_NE(client.lastError().find("no_such_key"), std::string::npos);
    EXPECT_FALSE(client.Fault("explode"));
    EXPECT_FALSE(client.Match("ssid", "x"));
    EXPECT_TRUE(client.Command("PING"));  // the connection goes on after errors
}

// The control port takes a fault as the command line writes it, and as it always took it.
TEST_F(ControlTest, FaultsTakeTheCommandLineSpelling) {
    struct Case {
        const char* request;
        int dripDelayMs;
        std::size_t oversizedReport;
    };
    // The cases run in order on one simulator without a reset between them, so "drip=off" must
    // undo the 40 ms before it, and "clear" the report size. Without a number, oversized_report
    // takes 41000.
    const Case cases[] = {
        {"FAULT drip=20", 20, 0},
        {"FAULT drip 35", 35, 0},
        {"FAULT drip = 40", 40, 0},
        {"FAULT drip=off", 0, 0},
        {"FAULT oversized_report=50000", 0, 50000},
        {"FAULT oversized_report", 0, 41000},
        {"FAULT clear", 0, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(client.Command(c.request, nullptr, &error)) << c.request << ": " << error;
        EXPECT_EQ(sim->faults().dripDelayMs, c.dripDelayMs) << c.request;
        EXPECT_EQ(sim->faults().oversizedReport, c.oversizedReport) << c.request;
    }
    std::string error;
    // A value that is neither a number nor "off" is refused, and the message has to name the
    // fault.
    EXPECT_FALSE(client.Command("FAULT drip=soon", nullptr, &error));
    EXPECT_NE(error.find("drip"), std::string::npos) << error;
}

TEST_F(ControlTest, ResetRestoresEverything) {
    ASSERT_TRUE(client.Set("adsl", "down"));
    // Refusing applies to the telnet port only; the control port still answers, so the reset below
    // can get through.
    ASSERT_TRUE(client.Fault("refuse"));
    TelnetPeer refused;
    EXPECT_FALSE(refused.Connect(sim->port()));
    ASSERT_TRUE(client.Reset());
    EXPECT_EQ(client.State()["adsl"], "up");
    TelnetPeer peer;
    LogIn(peer);
    std::vector<std::string> sessions;
    ASSERT_TRUE(client.Command("SESSIONS", &sessions));
    // Only the login after the reset is counted; the refused attempt leaves no trace in the
    // numbers.
    EXPECT_EQ(sessions, (std::vector<std::string>{"accepted=1", "active=1"}));
}

TEST_F(ControlTest, SpawnGivesEachConnectionItsOwnSimulator) {
    std::uint16_t ownPort = 0;
    // From here on this client's requests go to the new simulator, while sim remains the shared
    // one.
    ASSERT_TRUE(client.Spawn(&ownPort));
    EXPECT_NE(ownPort, sim->port());
    ASSERT_TRUE(client.Set("ssid", "Private"));
    EXPECT_EQ(sim->state().ssid, "Tellura-Home") << "the shared simulator is untouched";
    TelnetPeer peer;
    ASSERT_TRUE(peer.Connect(ownPort));
    ASSERT_TRUE(peer.ReadUntil("Login: "));
    peer.SendLine("admin");
    ASSERT_TRUE(peer.ReadUntil("Password: "));
    // The password prompt has already come back, so the user name is known to be recorded, and
    // nothing else has been sent yet.
    EXPECT_EQ(client.Received(), std::vector<std::string>{"admin"});
    EXPECT_TRUE(sim->ReceivedLines().empty());
    std::uint16_t again = 0;
    // One control connection can have only one simulator of its own.
    EXPECT_FALSE(client.Spawn(&again));
    // The private simulator ends with its control connection.
    client.Quit();
    EXPECT_TRUE(peer.WaitClosed(3000));
    bool refused = false;
    // The port may close a little after the session does, so this tries up to 100 times with 20 ms
    // between, about two seconds.
    for (int i = 0; i < 100 && !refused; ++i) {
        TelnetPeer late;
        refused = !late.Connect(ownPort);
        if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(refused);
}

TEST_F(ControlTest, ShutdownRequestReachesTheOwner) {
    // Without a request the wait must run out and return false, which shows that the later success
    // comes from the command.
    EXPECT_FALSE(sim->WaitForShutdownRequest(std::chrono::milliseconds(10)));
    ASSERT_TRUE(client.Command("SHUTDOWN"));
    // The request only signals the owner: the simulator still answers the command, and the owner
    // decides when to stop.
    EXPECT_TRUE(sim->WaitForShutdownRequest(std::chrono::seconds(3)));
}

TEST(ControlClient, GivesUpOnAPeerThatNeverAnswers) {
    // This test has no fixture, so it starts and ends the socket library itself.
    ASSERT_TRUE(platform::SocketStartup());
    std::uint16_t port = 0;
    const platform::SocketHandle listener =
        platform::TcpListen(platform::LoopbackAddress(), 0, &port);
    ASSERT_NE(listener, platform::kInvalidSocket);
    SimControlClient client;
    client.set_reply_limit(std::chrono::milliseconds(200));
    // The system completes the connection while it waits in the listener's queue, so one thread
    // can connect first and accept afterwards.
    ASSERT_TRUE(client.Connect(port));
    // Accepted but never written to: the client has a living connection and must give up by its
    // own limit of 200 ms.
    const platform::SocketHandle mute = platform::TcpAccept(listener, 5000);
    std::string error;
    EXPECT_FALSE(client.Command("PING", nullptr, &error));
    // Running out of time is reported with the same text as a broken connection.
    EXPECT_EQ(error, "control connection lost");
    client.Close();
    platform::SocketClose(mute);
    platform::SocketClose(listener);
    platform::SocketCleanup();
}

TEST(SimPorts, FromPortFileAndEnvironment) {
    // The path that gtest returns already ends with a separator.
    const std::string path = ::testing::TempDir() + "modem_sim_test.ports";
    {
        std::ofstream out(path);
        // Carriage returns at the line ends must not spoil the numbers, and a key that SimPorts
        // does not need, such as pid, must do no harm.
        out << "port=2323\r\ncontrol_port=2424\r\npid=77\r\n";
    }
    modem_sim::SimPorts ports;
    ASSERT_TRUE(modem_sim::ReadSimPortFile(path, &ports));
    EXPECT_EQ(ports.port, 2323);
    EXPECT_EQ(ports.controlPort, 2424);
    {
        std::ofstream out(path);
        // Opening the file again empties it, so the control port is now missing and the whole file
        // must be refused.
        out << "port=2323\n";
    }
    EXPECT_FALSE(modem_sim::ReadSimPortFile(path, &ports));
    // With the file gone, the same call covers the case of no file at all.
    std::remove(path.c_str());
    EXPECT_FALSE(modem_sim::ReadSimPortFile(path, &ports));
}

}  // namespace
