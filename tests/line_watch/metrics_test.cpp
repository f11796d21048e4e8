// The metrics' exposition text, the listen address, and what is known while the modem is away.
#include <gtest/gtest.h>

#include <string>

#include "line_watch/metrics.h"
#include "watch_test_support.h"

namespace line_watch {
namespace {

// Fills LineMetrics by hand and searches the text ExpositionText makes of it, and separately feeds
// address strings to ParseListenAddress. The has flags decide which values appear, while sessionUp
// decides whether anything about the line is shown at all. Counters do not depend on it, so totals
// go on being reported while the modem is away.
TEST(MetricsTest, ExpositionTextHasHelpTypeAndTotals) {
    LineMetrics m;
    m.haveCycle = true;
    m.sessionUp = true;
    m.lineUp = true;
    m.hasDownstream = true;
    m.downstreamBytes = 1016000;
    m.pppoaState = "CONNECTED";
    // The quote inside the state has to come out escaped, as a bare one would end the label's
    // value early.
    m.pppoeState = "NOT\"CONF";
    m.crcTotal = 42;
    m.cycles = 7;
    const std::string text = ExpositionText(m);
    // Each expected text ends in a line feed, so that 42 cannot match the start of a longer
    // number. The PPP samples carry the state as a label: CONNECTED has the value 1 and the other
    // state here 0.
    for (const char* line :
         {"# TYPE tellura_line_downstream_bytes_per_second gauge\n",
          "tellura_line_downstream_bytes_per_second 1016000\n",
          "# TYPE tellura_line_crc_errors_total counter\n", "tellura_line_crc_errors_total 42\n",
          "tellura_monitor_cycles_total 7\n",
          "tellura_ppp_connected{profile=\"pppoa\",state=\"CONNECTED\"} 1\n",
          "tellura_ppp_connected{profile=\"pppoe\",state=\"NOT\\\"CONF\"} 0\n"}) {
        EXPECT_NE(std::string::npos, text.find(line)) << line << text;
    }
    // Unknown values are left out rather than shown as zero.
    EXPECT_EQ(std::string::npos, text.find("upstream"));
}

TEST(MetricsTest, ListenAddressesAreNumericOrLocalhostWithAPort) {
    std::string host, error;
    int port = 0;
    EXPECT_TRUE(ParseListenAddress("127.0.0.1:9100", &host, &port, &error));
    EXPECT_EQ("127.0.0.1", host);
    EXPECT_EQ(9100, port);
    // A port alone means the loopback address, so leaving out the host does not open the server to
    // the network.
    EXPECT_TRUE(ParseListenAddress("9200", &host, &port, &error));
    EXPECT_EQ("127.0.0.1", host);
    EXPECT_EQ(9200, port);
    EXPECT_TRUE(ParseListenAddress("localhost:9300", &host, &port, &error)) << error;
    EXPECT_EQ("127.0.0.1", host);
    EXPECT_EQ(9300, port);
    for (const char* bad : {"x9100", "modem.lan:9100", "localhost", "localhost:", "localhostx:9100",
                            "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:70000", "1.2.3:80",
                            "1.2.3.256:80", ":80", "127.0.0.1:80x"}) {
        EXPECT_FALSE(ParseListenAddress(bad, &host, &port, &error)) << bad;
    }
}

TEST(MetricsTest, WhileTheModemIsUnreachableTheLineIsUnknown) {
    LineMetrics m;
    m.haveCycle = m.lineUp = true;
    m.hasUpstream = m.hasDownstream = m.hasAttenuation = true;
    m.upstreamBytes = 128000;
    m.downstreamBytes = 1016000;
    m.attenuationDb = 32.5;
    m.pppoaState = "CONNECTED";
    m.crcTotal = 5;
    m.outages = 1;
    // Just sessionUp changes between the rounds; the line's values stay filled in, so their
    // absence in the second round comes from that flag.
    for (const bool reachable : {true, false}) {
        m.sessionUp = reachable;
        const std::string text = ExpositionText(m);
        for (const char* name : {"tellura_line_up ", "tellura_line_upstream_bytes_per_second ",
                                 "tellura_line_downstream_bytes_per_second ",
                                 "tellura_line_attenuation_decibels ", "tellura_ppp_connected{"}) {
            // The line feed in front and the blank or brace behind pin a sample line, so a name in
            // a HELP or TYPE comment does not count.
            EXPECT_EQ(reachable, text.find(std::string("\n") + name) != std::string::npos)
                << name << " reachable=" << reachable << "\n"
                << text;
        }
        EXPECT_NE(std::string::npos, text.find(std::string("tellura_modem_reachable ") +
                                               (reachable ? "1" : "0") + "\n"));
        // Totals are expected in both rounds: a counter that disappeared during an outage would
        // leave a hole in its series.
        EXPECT_NE(std::string::npos, text.find("tellura_line_crc_errors_total 5\n"));
        EXPECT_NE(std::string::npos, text.find("tellura_modem_outages_total 1\n"));
    }
}

}  // namespace
}  // namespace line_watch
