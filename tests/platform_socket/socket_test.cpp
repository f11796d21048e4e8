// The platform socket layer: loopback connections, shutdown from another thread, time limits.
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "sim_control_client.h"

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

// Gives each test a listener on the loopback address and closes whatever the three handle members
// hold at the end. A test that closes one itself must set the member back to kInvalidSocket, or
// TearDown would close the same handle twice.
class SocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SocketStartup());
        // Port 0 leaves the choice to the system; the number it picked comes back in port, which
        // the tests connect to.
        listener = TcpListen(LoopbackAddress(), 0, &port);
        ASSERT_NE(listener, kInvalidSocket);
        ASSERT_NE(port, 0);
    }
    void TearDown() override {
        // Handles a test never opened are still kInvalidSocket here, so SocketClose has to accept
        // that value.
        for (SocketHandle s : {client, server, listener}) SocketClose(s);
        SocketCleanup();
    }
    // A connected pair: client (connecting side) and server (accepted side).
    void Connect() {
        // One thread can do both ends, because the system completes the connection in the
        // listener's queue before it is accepted.
        client = TcpConnect(LoopbackAddress(), port);
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_NE(client, kInvalidSocket);
        server = TcpAccept(listener, 5000);
        ASSERT_NE(server, kInvalidSocket);
    }
    // Loops because TCP may hand over one send in several pieces. Five seconds of silence, a close
    // or an error ends the loop early, so the caller gets a short string instead of hanging.
    // Nothing is trimmed: bytes beyond size that came with the last read are returned too.
    std::string ReceiveExactly(SocketHandle s, std::size_t size) {
        std::string got;
        char buffer[65536];
        while (got.size() < size) {
            if (!SocketWaitReadable(s, 5000)) break;
            const long n = SocketReceive(s, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    SocketHandle listener = kInvalidSocket;
    SocketHandle client = kInvalidSocket;
    SocketHandle server = kInvalidSocket;
    std::uint16_t port = 0;
};

TEST_F(SocketTest, ConnectSendAndReceiveBothWays) {
    Connect();
    SocketSetNoDelay(client);
    ASSERT_TRUE(SocketSendAll(client, "Login: ", 7));
    EXPECT_EQ(ReceiveExactly(server, 7), "Login: ");
    ASSERT_TRUE(SocketSendAll(server, "admin\r", 6));
    EXPECT_EQ(ReceiveExactly(client, 6), "admin\r");
}

TEST_F(SocketTest, SendAllDeliversALargeBufferWhole) {
    Connect();
    std::string big(3 * 1024 * 1024, '\0');
    // The pattern repeats every 251 bytes, which divides no power-of-two block size, so lost or
    // swapped blocks show. For example, i = 36 gives 252 % 251 = 1.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
    std::string got;
    // The reader has to run alongside the send: 3 MiB can exceed what the socket buffers hold, and
    // the sender would then wait for room.
    std::thread reader([&] { got = ReceiveExactly(server, big.size()); });
    EXPECT_TRUE(SocketSendAll(client, big.data(), big.size()));
    reader.join();
    EXPECT_TRUE(got == big) << "received " << got.size() << " of " << big.size() << " bytes";
}

TEST_F(SocketTest, PeerCloseReadsAsZero) {
    Connect();
    SocketClose(client);
    client = kInvalidSocket;
    char byte;
    // A close by the peer also makes the socket readable; the receive then reports the end of the
    // stream as 0.
    ASSERT_TRUE(SocketWaitReadable(server, 5000));
    EXPECT_EQ(SocketReceive(server, &byte, 1), 0);
}

TEST_F(SocketTest, ShutdownFromAnotherThreadWakesABlockedReceive) {
    Connect();
    std::atomic<bool> returned{false};
    // Starts at 1 so that the final check fails unless the receive has stored its own result.
    long result = 1;
    std::thread receiver([&] {
        char buffer[16];
        result = SocketReceive(client, buffer, sizeof buffer);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned) << "the receive must block while nothing arrives";
    SocketShutdown(client);
    // Polls up to a deadline before joining, because a join would wait forever if the shutdown did
    // not end the receive.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!returned && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(returned) << "shutdown did not wake the receive";
    receiver.join();
    EXPECT_LE(result, 0);
    // The handle is still open for its owner, who closes it once (in TearDown).
}

TEST_F(SocketTest, AcceptGivesUpAfterItsTimeLimit) {
    const auto start = Clock::now();
    EXPECT_EQ(TcpAccept(listener, 200), kInvalidSocket);
    // The lower bound is 150 ms for a 200 ms limit, which tolerates a wait that ends slightly
    // early.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
    // A connection that does come is accepted within the limit.
    client = TcpConnect(LoopbackAddress(), port);
    ASSERT_NE(client, kInvalidSocket);
    server = TcpAccept(listener, 5000);
    EXPECT_NE(server, kInvalidSocket);
}

TEST_F(SocketTest, WaitReadableTimesOutThenSeesData) {
    Connect();
    EXPECT_FALSE(SocketWaitReadable(server, 100));
    ASSERT_TRUE(SocketSendAll(client, "x", 1));
    EXPECT_TRUE(SocketWaitReadable(server, 5000));
}

TEST_F(SocketTest, ConnectToAClosedPortFails) {
    SocketClose(listener);
    listener = kInvalidSocket;
    EXPECT_EQ(TcpConnect(LoopbackAddress(), port), kInvalidSocket);
}

TEST(SocketAddress, DottedTextsAndHostNames) {
    ASSERT_TRUE(SocketStartup());
    struct Case {
        const char* text;
        bool valid;
    };
    for (const Case& c : {Case{"127.0.0.1", true}, Case{"10.0.0.138", true},
                          Case{"192.168.1.300", false}, Case{"modem", false}, Case{"", false}}) {
        std::uint32_t address = 0;
        EXPECT_EQ(ParseDottedAddress(c.text, &address), c.valid) << c.text;
        if (c.valid) {
            char text[16];
            FormatDottedAddress(address, text);
            EXPECT_STREQ(text, c.text);
        }
    }
    std::uint32_t address = 0;
    EXPECT_FALSE(ParseDottedAddress(nullptr, &address));
    char text[16];
    FormatDottedAddress(LoopbackAddress(), text);
    EXPECT_STREQ(text, "127.0.0.1");
    ASSERT_TRUE(LookUpHostName("localhost", &address));
    FormatDottedAddress(address, text);
    EXPECT_EQ(std::string(text).rfind("127.", 0), 0u) << text;
    EXPECT_FALSE(LookUpHostName("", &address));
    SocketCleanup();
}

// The Windows build's sockets against the native simulated modem (and the Linux build's against
// the same program): the program runs as a ctest fixture, found through KIT_SIM_PORT_FILE.
TEST(SocketAgainstSimulatedModem, LogsInThroughARealTelnetService) {
    modem_sim::SimPorts ports;
    if (!modem_sim::SimPortsFromEnvironment(&ports)) {
        GTEST_SKIP() << "no simulated modem fixture (KIT_SIM_PORT_FILE not set)";
    }
    modem_sim::SimControlClient control;
    ASSERT_TRUE(control.Connect(ports.controlPort)) << control.lastError();
    std::uint16_t telnetPort = 0;
    ASSERT_TRUE(control.Spawn(&telnetPort)) << control.lastError();

    ASSERT_TRUE(SocketStartup());
    const SocketHandle s = TcpConnect(LoopbackAddress(), telnetPort);
    ASSERT_NE(s, kInvalidSocket);
    std::string got;
    char buffer[512];
    // The negotiation bytes and the prompt may arrive separately, so the search runs over
    // everything collected so far.
    while (got.find("Login: ") == std::string::npos && SocketWaitReadable(s, 5000)) {
        const long n = SocketReceive(s, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got.compare(0, 3, "\xff\xfb\x01"), 0) << "opens with IAC WILL ECHO";
    ASSERT_NE(got.find("Login: "), std::string::npos);
    // Three negotiation bytes plus "admin" and a carriage return make nine. The literal is split
    // because \x1f would otherwise take the "a" of "admin" as one more hex digit.
    ASSERT_TRUE(SocketSendAll(s,
                              "\xff\xfc\x1f"
                              "admin\r",
                              9));  // WONT NAWS, then the user
    std::vector<std::string> lines;
    // The modem handles the line in its own time: up to 100 polls, 20 ms apart, allow it about two
    // seconds.
    for (int i = 0; i < 100 && lines.empty(); ++i) {
        lines = control.Received();
        if (lines.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(lines, std::vector<std::string>{"admin"});
    const auto negotiation = control.Negotiation();
    ASSERT_FALSE(negotiation.empty());
    // Option 31 is the 0x1f sent above, in decimal.
    EXPECT_EQ(negotiation[0], "WONT 31");
    SocketClose(s);
    SocketCleanup();
}

}  // namespace
