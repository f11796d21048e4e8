// The kit's small HTTP responder for /metrics: statuses, slow and silent clients, a taken port.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "line_watch/metrics.h"
#include "line_watch/metrics_http.h"
#include "platform/socket.h"
#include "watch_test_support.h"

namespace line_watch {
namespace {

// Checks the responder first as a plain function from request head to status, then over loopback
// connections. For the socket tests the fixture starts a server on a free port, and Fetch
// connects, sends a request in pieces and collects bytes until the server closes. Update hands
// over the metrics that later requests are answered from, so a test updates before it fetches.
// Socket startup comes before the server and cleanup after its reset, an order the test without
// the fixture keeps as well.
TEST(MetricsHttpTest, RequestHeadsGetTheirStatus) {
    // The path must match exactly up to a '?': /metrics?name[]=... gives 200, but /metrics/ and
    // /metricsx give 404. Methods are case-sensitive, so "get" is 405. A request line that is
    // malformed, for instance without a version or with two blanks, is 400.
    const struct {
        const char* head;
        int status;
    } cases[] = {
        {"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200},
        {"GET /metrics?name[]=tellura_line_up HTTP/1.0\r\n\r\n", 200},
        {"GET /metrics HTTP/1.0\n\n", 200},
        {"GET / HTTP/1.1\r\n\r\n", 404},
        {"GET /metrics/ HTTP/1.1\r\n\r\n", 404},
        {"GET /metricsx HTTP/1.1\r\n\r\n", 404},
        {"POST /metrics HTTP/1.1\r\nContent-Length: 3\r\n\r\n", 405},
        {"HEAD /metrics HTTP/1.1\r\n\r\n", 405},
        {"get /metrics HTTP/1.1\r\n\r\n", 405},
        {"GET /metrics\r\n\r\n", 400},
        {"GET  /metrics HTTP/1.1\r\n\r\n", 400},
        {"GET metrics HTTP/1.1\r\n\r\n", 400},
        {"GET /metrics FTP/1.0\r\n\r\n", 400},
        {"GET /met\x01rics HTTP/1.1\r\n\r\n", 400},
        {"\r\n\r\n", 400},
    };
    for (const auto& c : cases) EXPECT_EQ(c.status, MetricsRequestStatus(c.head)) << c.head;
}

// A client of the responder, on the kit's own sockets.
class MetricsHttpServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::SocketStartup());
        std::string error;
        // Port 0 lets the system pick a free port, which comes back in port_, so parallel runs do
        // not collide. The 500 is the time limit in milliseconds for a client to send its head;
        // the tests with silent and slow clients depend on it being short.
        server_ = StartHttpMetricsServer("127.0.0.1", 0, 500, &error, &port_);
        ASSERT_TRUE(server_) << error;
    }
    void TearDown() override {
        // The server goes first because it still uses sockets until it has ended.
        server_.reset();
        platform::SocketCleanup();
    }

    platform::SocketHandle Connect() {
        return platform::TcpConnect(platform::LoopbackAddress(), static_cast<std::uint16_t>(port_),
                                    5000, nullptr);
    }

    // Everything the server sends until it closes (10 s at most).
    static std::string ReadAll(platform::SocketHandle s) {
        std::string got;
        char buffer[4096];
        while (platform::SocketWaitReadable(s, 10000)) {
            const long n = platform::SocketReceive(s, buffer, sizeof buffer);
            // Zero is the peer's close and a negative count an error; both end the reading, and so
            // does a wait that runs out. The caller gets whatever came before that, so an empty
            // string means no answer was received.
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    // Sends the request in the pieces given and reads the answer.
    std::string Fetch(const std::vector<std::string>& pieces) {
        const platform::SocketHandle s = Connect();
        EXPECT_NE(platform::kInvalidSocket, s);
        for (const std::string& piece : pieces) {
            platform::SocketSendAll(s, piece.data(), piece.size());
            // The pause makes it likely that each piece reaches the server in a receive of its
            // own; without it TCP could join them and the split would not be exercised.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::string answer = ReadAll(s);
        platform::SocketClose(s);
        return answer;
    }

    std::unique_ptr<MetricsServer> server_;
    int port_ = 0;
};

TEST_F(MetricsHttpServerTest, ServesTheSameTextAsTheMetricsFile) {
    LineMetrics m;
    // The upstream and attenuation flags stay false. What matters here is that the served body
    // equals ExpositionText for the same metrics, whichever values are present.
    m.haveCycle = m.lineUp = m.sessionUp = m.hasDownstream = true;
    m.downstreamBytes = 1016000;
    m.pppoaState = "CONNECTED";
    m.cycles = 3;
    server_->Update(m);
    const std::string body = ExpositionText(m);
    // The head split at odd places, the blank line itself in two pieces.
    const std::string answer =
        Fetch({"GE", "T /metrics?x=1 HTTP/1.1\r\nHost: 1", "27.0.0.1\r\n\r", "\n"});
    // A find result of 0 means that the answer starts with this text, not merely that it contains
    // it.
    EXPECT_EQ(0u, answer.find("HTTP/1.0 200 OK\r\n")) << answer;
    EXPECT_NE(std::string::npos,
              answer.find("\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"));
    EXPECT_NE(std::string::npos, answer.find("\r\nConnection: close\r\n"));
    EXPECT_NE(std::string::npos,
              answer.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"));
    const std::size_t split = answer.find("\r\n\r\n");
    ASSERT_NE(std::string::npos, split);
    // The body starts after the four bytes of the blank line and is compared whole, so a missing
    // or extra byte at the end fails as well.
    EXPECT_EQ(body, answer.substr(split + 4));
    // A later update is what the next request sees.
    m.downstreamBytes = 752000;
    server_->Update(m);
    EXPECT_NE(std::string::npos, Fetch({"GET /metrics HTTP/1.0\r\n\r\n"})
                                     .find("\ntellura_line_downstream_bytes_per_second 752000\n"));
}

TEST_F(MetricsHttpServerTest, OtherPathsMethodsAndOversizedHeadsAreRefused) {
    EXPECT_EQ(0u, Fetch({"GET /other HTTP/1.1\r\n\r\n"}).find("HTTP/1.0 404 Not Found\r\n"));
    // The path is right and the method wrong, so the answer is 405 with an Allow header rather
    // than 404, and no metric may appear in it.
    const std::string post = Fetch({"POST /metrics HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"});
    EXPECT_EQ(0u, post.find("HTTP/1.0 405 Method Not Allowed\r\n")) << post;
    EXPECT_NE(std::string::npos, post.find("\r\nAllow: GET\r\n"));
    EXPECT_EQ(std::string::npos, post.find("tellura_"));
    // The explicit length of 10 keeps the zero byte in the fifth place; built from the bare
    // literal, the string would end after four bytes.
    EXPECT_EQ(0u, Fetch({std::string("\x16\x03\x01\x02\x00\x01\r\n\r\n", 10)})
                      .find("HTTP/1.0 400 Bad Request\r\n"));
    // More than 9000 bytes without a closing blank line: the refusal has to come from the size,
    // since the head never ends.
    const std::string huge = "GET /metrics HTTP/1.1\r\nX-Fill: " + std::string(9000, 'a');
    EXPECT_EQ(0u, Fetch({huge}).find("HTTP/1.0 431 ")) << Fetch({huge}).substr(0, 80);
}

TEST_F(MetricsHttpServerTest, SilentAndSlowClientsDoNotStopTheNextOne) {
    // One client connects and says nothing; another sends a byte now and then and never ends
    // its head. Both are closed after the time limit, and the next request is answered.
    const platform::SocketHandle silent = Connect();
    ASSERT_NE(platform::kInvalidSocket, silent);
    const platform::SocketHandle slow = Connect();
    ASSERT_NE(platform::kInvalidSocket, slow);
    // Fifteen bytes 100 ms apart take about 1.5 s, three times the 500 ms limit. A failed send
    // ends the loop early, as the server may have closed the connection by then.
    std::thread trickle([slow] {
        for (int i = 0; i < 15; ++i) {
            if (!platform::SocketSendAll(slow, "G", 1)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const std::string answer = Fetch({"GET /metrics HTTP/1.0\r\n\r\n"});
    // The join comes before any use of ASSERT: leaving the test with the thread still joinable
    // would end the whole program through std::terminate. It also has to precede the close of
    // slow, which the thread sends on.
    trickle.join();
    EXPECT_EQ(0u, answer.find("HTTP/1.0 200 OK\r\n")) << answer;
    // The silent one got no answer, only the close.
    EXPECT_EQ("", ReadAll(silent));
    EXPECT_EQ("", ReadAll(slow));
    platform::SocketClose(silent);
    platform::SocketClose(slow);
}

TEST_F(MetricsHttpServerTest, EndsWhileAClientIsConnected) {
    const platform::SocketHandle silent = Connect();
    ASSERT_NE(platform::kInvalidSocket, silent);
    // Gives the server time to accept the client, yet stays well below the 500 ms limit, so that
    // the connection is still waiting for its head when the server is reset.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server_.reset();  // returns: the serving thread sees the end within its slice
    EXPECT_EQ("", ReadAll(silent));
    platform::SocketClose(silent);
}

TEST_F(MetricsHttpServerTest, AHeadEndingInABareLineFeedThenCrLfIsAnswered) {
    // The blank line is a CR LF after a bare LF. Neither CR LF CR LF nor LF LF occurs in these
    // bytes, so a search for those two endings alone would go on waiting.
    const std::string answer = Fetch({"GET /metrics HTTP/1.0\n\r\n"});
    EXPECT_EQ(0u, answer.find("HTTP/1.0 200 OK\r\n")) << answer;
}

TEST(MetricsHttpServerStartTest, ATakenPortOrABadAddressIsAMessage) {
    ASSERT_TRUE(platform::SocketStartup());
    std::string error;
    int port = 0;
    auto first = StartHttpMetricsServer("127.0.0.1", 0, 500, &error, &port);
    ASSERT_TRUE(first) << error;
    // The first server is still alive and holds the port, which is what makes this second start
    // fail.
    EXPECT_FALSE(StartHttpMetricsServer("127.0.0.1", port, 500, &error));
    EXPECT_NE(std::string::npos, error.find("port " + std::to_string(port) + " is in use"))
        << error;
    EXPECT_FALSE(StartHttpMetricsServer("localhost", 9100, 500, &error));
    first.reset();
    platform::SocketCleanup();
}

}  // namespace
}  // namespace line_watch
