// The download's waits on a silent server, shortened and with the real defaults.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "http_test_server.h"
#include "platform/download.h"

namespace {

namespace fs = std::filesystem;
using panoryx_test::HttpTestServer;
using std::chrono::seconds;
using std::chrono::steady_clock;

class DownloadWaitsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        folder_ = fs::temp_directory_path() / ("panoryx-waits-" + std::to_string(random()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // Runs a download against `server` and reports how long it took to give up.
    seconds GiveUpTime(const std::string& url, const platform::DownloadOptions& options) {
        const auto start = steady_clock::now();
        EXPECT_FALSE(platform::DownloadToFile(url, (folder_ / "qz.wan").string(), options));
        EXPECT_FALSE(fs::exists(folder_ / "qz.wan"));
        return std::chrono::duration_cast<seconds>(steady_clock::now() - start);
    }
    fs::path folder_;
};

TEST_F(DownloadWaitsTest, DefaultsAreThirtySecondsToConnectAndSixtyOfSilence) {
    const platform::DownloadWaits waits;
    EXPECT_EQ(waits.connect, seconds(30));
    EXPECT_EQ(waits.stall, seconds(60));
}

TEST_F(DownloadWaitsTest, SilentServerAfterTheRequestIsLeftAfterTheStallWait) {
    HttpTestServer server("", HttpTestServer::Mode::Silent);
    ASSERT_TRUE(server.started());
    platform::DownloadOptions options;
    options.waits.stall = seconds(1);
    const seconds took = GiveUpTime(server.Url("/KANTEO/abonne.wan"), options);
    EXPECT_EQ(server.requests(), 1);
    EXPECT_LE(took, seconds(20)) << "the shortened wait was not used";
}

// The real default of the connection wait: a TLS server that accepts and never answers the
// handshake holds the download in its connect phase for 30 s.
TEST_F(DownloadWaitsTest, ATransferThatHasNotEndedIsCutAtTheTotalLimit) {
    // Silent for longer than the limit but not than the stall wait (60 s).
    HttpTestServer server("", HttpTestServer::Mode::Silent);
    ASSERT_TRUE(server.started());
    platform::DownloadOptions options;
    options.waits.total = seconds(2);
    EXPECT_LE(GiveUpTime(server.Url("/KANTEO/abonne.wan"), options), seconds(30))
        << "the total limit was not used";
}

TEST_F(DownloadWaitsTest, SilentTlsServerIsLeftAfterTheDefaultConnectWait) {
    HttpTestServer server("", HttpTestServer::Mode::Silent);
    ASSERT_TRUE(server.started());
    std::string url = server.Url("/KANTEO/abonne.wan");
    url.replace(0, 4, "https");
    const seconds took = GiveUpTime(url, platform::DownloadOptions{});
    EXPECT_GE(took, seconds(29));
    EXPECT_LE(took, seconds(59)) << "ended by the stall wait, not the connect wait";
}

}  // namespace
