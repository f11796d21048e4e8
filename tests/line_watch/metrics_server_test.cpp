// The build's /metrics server: idle clients do not hold a scrape up, and it shows what the file
// shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "line_watch/metrics.h"
#include "line_watch/metrics_http.h"
#include "platform/socket.h"
#include "watch_test_support.h"

namespace line_watch {
namespace {

// Everything a server answers to one GET /metrics on `port` (10 s at most for each read).
std::string Scrape(int port) {
    const platform::SocketHandle s = platform::TcpConnect(
        platform::LoopbackAddress(), static_cast<std::uint16_t>(port), 5000, nullptr);
    // A failed connection gives an empty string, which the callers notice because they look for a
    // status line or for samples in the answer.
    if (s == platform::kInvalidSocket) return "";
    const std::string request = "GET /metrics HTTP/1.0\r\n\r\n";
    platform::SocketSendAll(s, request.data(), request.size());
    std::string got;
    char buffer[4096];
    // The request asks for no length check: the end of the answer is the server's close, and a
    // wait that runs out returns what has arrived so far.
    while (platform::SocketWaitReadable(s, 10000)) {
        const long n = platform::SocketReceive(s, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    platform::SocketClose(s);
    return got;
}

TEST(MetricsServerTest, IdleConnectionsDoNotHoldUpAScrape) {
    ASSERT_TRUE(platform::SocketStartup());
    struct Case {
        const char* name;
        bool buildsServer;  // the build's --listen server, else the responder with a long limit
    };
    // Both ways of starting a server must pass the same check. Each round has its own port, and
    // its server is gone before the next one starts.
    for (const Case c : {Case{"--listen server", true}, Case{"responder", false}}) {
        std::string error;
        int port = 0;
        // A minute for a head: an idle client would hold a one-at-a-time server up that long.
        std::unique_ptr<MetricsServer> server =
            c.buildsServer ? StartMetricsServer("127.0.0.1", 0, &error, &port)
                           : StartHttpMetricsServer("127.0.0.1", 0, 60000, &error, &port);
        ASSERT_TRUE(server) << error;
        // More idle connections than are served at once.
        std::vector<platform::SocketHandle> idle;
        // Taking the count from kMetricsConnectionLimit keeps the test valid when the limit
        // changes: there are eight more idle clients than the limit, whatever it is. They are kept
        // open in the vector until the scrape is done.
        for (std::size_t i = 0; i < kMetricsConnectionLimit + 8; ++i) {
            idle.push_back(platform::TcpConnect(platform::LoopbackAddress(),
                                                static_cast<std::uint16_t>(port), 5000, nullptr));
            ASSERT_NE(platform::kInvalidSocket, idle.back());
        }
        const std::string answer = Scrape(port);
        EXPECT_EQ(0u, answer.find("HTTP/1.0 200 OK\r\n")) << c.name << ": " << answer;
        // No Update has been called, so a server without any cycle reports the modem as not
        // reachable instead of failing the request.
        EXPECT_NE(std::string::npos, answer.find("tellura_modem_reachable 0")) << c.name;
        for (const platform::SocketHandle s : idle) platform::SocketClose(s);
        server.reset();
    }
    platform::SocketCleanup();
}

// The sample lines' names with their labels, and their values.
std::map<std::string, std::string> Samples(const std::string& exposition) {
    std::map<std::string, std::string> samples;
    // An HTTP answer's head is skipped.
    const std::size_t head = exposition.find("\r\n\r\n");
    // Served answers and plain exposition text go through the same parsing; text without an HTTP
    // head is read from its start.
    std::istringstream lines(head == std::string::npos ? exposition : exposition.substr(head + 4));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The last blank is the separator, because a label's value may itself contain blanks. For
        // example "tellura_line_up 1" gives the name "tellura_line_up" and the value "1".
        const std::size_t blank = line.rfind(' ');
        samples[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return samples;
}

// Walks one server through four states and compares the names it serves with those in
// ExpositionText for the same metrics. The absent lists then name the samples that must be missing
// from both, so an error common to the two outputs is noticed too.
TEST(MetricsServerTest, UnknownValuesAreAbsentAndTheServerShowsWhatTheFileShows) {
    ASSERT_TRUE(platform::SocketStartup());
    std::string error;
    int port = 0;
    std::unique_ptr<MetricsServer> server = StartMetricsServer("127.0.0.1", 0, &error, &port);
    ASSERT_TRUE(server) << error;
    LineMetrics up;
    up.haveCycle = up.lineUp = up.sessionUp = true;
    up.hasUpstream = up.hasDownstream = up.hasAttenuation = true;
    up.upstreamBytes = 128000;
    up.downstreamBytes = 1016000;
    up.attenuationDb = 32.5;
    up.pppoaState = "CONNECTED";
    up.pppoeState = "NOTCONFIGURED";
    up.cycles = 3;
    up.lastGoodCycleSeconds = 1796000000;
    // Starts from the metrics of the line that is up, so the attenuation stays known: just the two
    // rates are expected to vanish while the line is down.
    LineMetrics down = up;
    down.lineUp = false;
    down.hasUpstream = down.hasDownstream = false;
    down.pppoaState = "DOWN";
    down.cycles = 4;
    // The modem refuses connections after cycles with the line up: nothing of the line is known.
    LineMetrics unreachable = up;
    unreachable.sessionUp = false;
    unreachable.outages = 1;
    struct Case {
        const char* name;
        const LineMetrics* metrics;  // null: before any update
        std::vector<std::string> absent;
    };
    const LineMetrics none;
    // The order counts, since the server keeps its last update: the case without metrics has to
    // come first, while nothing has been handed over yet.
    const std::vector<Case> cases{
        {"before the first cycle",
         nullptr,
         {"tellura_line_up", "tellura_line_upstream_bytes_per_second",
          "tellura_line_attenuation_decibels", "tellura_line_last_good_cycle_timestamp_seconds"}},
        {"line up", &up, {}},
        {"line down",
         &down,
         {"tellura_line_upstream_bytes_per_second", "tellura_line_downstream_bytes_per_second"}},
        {"modem unreachable",
         &unreachable,
         {"tellura_line_up", "tellura_line_upstream_bytes_per_second",
          "tellura_line_downstream_bytes_per_second", "tellura_line_attenuation_decibels",
          "tellura_ppp_connected{profile=\"pppoa\",state=\"CONNECTED\"}"}},
    };
    for (const Case& c : cases) {
        if (c.metrics != nullptr) server->Update(*c.metrics);
        const std::map<std::string, std::string> served = Samples(Scrape(port));
        // Default metrics stand for the state before any update, so the server's initial text is
        // checked against them.
        const std::map<std::string, std::string> file =
            Samples(ExpositionText(c.metrics != nullptr ? *c.metrics : none));
        // Without this, a failed scrape would satisfy the checks for absent names on the served
        // side.
        ASSERT_FALSE(served.empty()) << c.name;
        std::vector<std::string> servedNames, fileNames;
        for (const auto& sample : served) servedNames.push_back(sample.first);
        for (const auto& sample : file) fileNames.push_back(sample.first);
        // Names are compared, not values. Both lists come out of a std::map and are therefore
        // sorted, so the order of the lines in the text plays no part.
        EXPECT_EQ(fileNames, servedNames) << c.name;
        for (const std::string& name : c.absent) {
            EXPECT_EQ(0u, served.count(name)) << c.name << ": " << name;
            EXPECT_EQ(0u, file.count(name)) << c.name << ": " << name;
        }
        // The line's state is looked at just where it is known: "1" for the line up and "0" for
        // the line down. The other two cases have no such sample, and at() would throw for them.
        if (c.metrics != nullptr && c.metrics->sessionUp) {
            EXPECT_EQ(c.metrics->lineUp ? "1" : "0", served.at("tellura_line_up")) << c.name;
        }
    }
    server.reset();
    platform::SocketCleanup();
}

}  // namespace
}  // namespace line_watch
