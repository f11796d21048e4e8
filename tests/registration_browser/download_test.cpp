// The platform download: the whole file or no file at all, and web addresses only.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "http_test_server.h"
#include "platform/download.h"

namespace {

namespace fs = std::filesystem;
using panoryx_test::HttpTestServer;

// Gives each test a fresh folder with a random number in its name, so the folder holds only what
// the test and its download put there. NothingButTarget() relies on that, because it counts
// entries and doesn't look at their names.
class DownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        folder_ = fs::temp_directory_path() / ("panoryx-download-" + std::to_string(random()));
        fs::create_directories(folder_);
        target_ = (folder_ / "qz.wan").string();
    }
    void TearDown() override {
        // With an error code, remove_all reports failure instead of throwing, so a file that can't
        // be deleted doesn't turn a passed test into a failed one.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // Reads in binary mode so that the CR LF pairs of a body compare byte for byte. A missing
    // target reads as an empty string, so comparing with a non-empty body also fails when there is
    // no file.
    std::string Target() const {
        std::ifstream file(target_, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Holds when the folder has one entry and the target exists, or no entry and no target. A
    // partial file beside the target gives 2 against 1, and one left without a target gives 1
    // against 0.
    bool NothingButTarget() const {
        return std::distance(fs::directory_iterator(folder_), fs::directory_iterator()) ==
               (fs::exists(target_) ? 1 : 0);
    }

    fs::path folder_;
    std::string target_;
};

TEST_F(DownloadTest, WholeFileLandsUnderTheTargetName) {
    const std::string body = "[Connection]\r\nType=PPPoE\r\n";
    // The announced length is taken from the body, 26 bytes here, so the answer is complete and
    // consistent.
    HttpTestServer server(
        "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(server.started());
    EXPECT_TRUE(platform::DownloadToFile(server.Url("/KANTEO/abonne.wan"), target_));
    EXPECT_EQ(Target(), body);
    EXPECT_TRUE(NothingButTarget()) << "no temporary file stays behind";
}

TEST_F(DownloadTest, ABodyOverTheLimitFailsAndLeavesNothing) {
    const std::string body(64 * 1024, 'A');
    // An announced length lets the excess be known from the headers. Without one, the body ends
    // when the connection closes, so the excess shows only while bytes arrive. Both ways must end
    // with no file.
    for (bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "length announced" : "no length announced");
        HttpTestServer server("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n" +
                              (announced ? "Content-Length: " + std::to_string(body.size()) + "\r\n"
                                         : std::string()) +
                              "\r\n" + body);
        ASSERT_TRUE(server.started());
        platform::DownloadOptions options;
        // 16 KiB against a body of 64 KiB, so the limit is passed well before the body ends.
        options.maxBytes = 16 * 1024;
        EXPECT_FALSE(platform::DownloadToFile(server.Url("/KANTEO/abonne.wan"), target_, options));
        EXPECT_FALSE(fs::exists(target_));
        EXPECT_TRUE(NothingButTarget()) << "no temporary file stays behind";
        // The same body within the limit arrives whole.
        HttpTestServer again("HTTP/1.0 200 OK\r\n\r\n" + body);
        // The limit now equals the body size, 65536 bytes, which pins it as inclusive: a body of
        // exactly maxBytes is accepted.
        options.maxBytes = static_cast<long long>(body.size());
        EXPECT_TRUE(platform::DownloadToFile(again.Url("/KANTEO/abonne.wan"), target_, options));
        EXPECT_EQ(Target(), body);
        // The second pass expects no target after its refused download, so the file of this pass
        // has to go first.
        fs::remove(target_);
    }
}

// One answer the download must reject. The name becomes the last part of the test's name, so it
// may hold only letters, digits and underscores.
struct FailureCase {
    const char* name;
    const char* answer;
};

// Shares its name with platform::DownloadFailure, which is why the tests below always write that
// one with its namespace.
class DownloadFailure : public DownloadTest, public ::testing::WithParamInterface<FailureCase> {};

// Downloads twice from the same server: first into an empty folder, where no target may appear,
// then over an existing file, whose content must survive.
TEST_P(DownloadFailure, LeavesNoFileAndAnEarlierOneUntouched) {
    HttpTestServer server(GetParam().answer);
    ASSERT_TRUE(server.started());
    EXPECT_FALSE(platform::DownloadToFile(server.Url("/KANTEO/abonne.wan"), target_));
    EXPECT_FALSE(fs::exists(target_));
    EXPECT_TRUE(NothingButTarget());

    // The unnamed stream is flushed and closed at the end of this statement, so the earlier file
    // is complete before the download starts.
    std::ofstream(target_, std::ios::binary) << "[Earlier]\nA=1\n";
    EXPECT_FALSE(platform::DownloadToFile(server.Url("/KANTEO/abonne.wan"), target_));
    EXPECT_EQ(Target(), "[Earlier]\nA=1\n");
    EXPECT_TRUE(NothingButTarget());
}

// CutShort announces 100 bytes but sends 14 before the answer ends, so a success status alone must
// not make the file count as whole.
INSTANTIATE_TEST_SUITE_P(
    Answers, DownloadFailure,
    ::testing::Values(
        FailureCase{"NotFound", "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nNot found"},
        FailureCase{"ServerError",
                    "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"},
        FailureCase{"CutShort", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n[Connection]\r\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

// The total limit holds whatever the server does, reports or not: a server that says nothing
// for long, sends its headers a byte at a time, or its body a byte at a time, would complete
// its answer long after the limit, and the download has given up before that.
TEST_F(DownloadTest, TheTotalLimitHoldsWhateverTheServerDoes) {
    using std::chrono::milliseconds;
    const std::string body(200, 'B');
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n";
    const std::string answer = head + "Content-Length: 200\r\n\r\n" + body;
    // Padding makes the headers long enough to drip: after the status line, 255 bytes come before
    // the body, about 25 s at one byte every 100 ms.
    const std::string padded = head + "X-Padding: " + std::string(200, 'p') + "\r\n\r\n" + body;
    const struct {
        const char* title;
        std::string answer;
        HttpTestServer::Mode mode;
        // Offset of the first byte sent slowly. The body case uses the answer's size less the
        // body's, so its headers come at once and the 200 body bytes take 20 s.
        std::size_t dripFrom;
    } cases[] = {
        {"silent, then the whole answer", answer, HttpTestServer::Mode::Late, 0},
        {"headers a byte at a time", padded, HttpTestServer::Mode::Drip,
         std::string("HTTP/1.0 200 OK\r\n").size()},
        {"body a byte at a time", answer, HttpTestServer::Mode::Drip, answer.size() - body.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::ofstream(target_, std::ios::binary) << "[Earlier]\nA=1\n";
        {
            // A byte every 100 ms (the late answer after 30 s): 20 s and more in all.
            HttpTestServer server(c.answer, c.mode,
                                  milliseconds(c.mode == HttpTestServer::Mode::Late ? 30000 : 100),
                                  c.dripFrom);
            ASSERT_TRUE(server.started());
            platform::DownloadOptions options;
            // Only the total limit is shortened. The 100 ms gaps and the 30 s silence are both
            // shorter than the default stall wait of 60 s, so that wait can't be what ends these
            // downloads.
            options.waits.total = milliseconds(2000);
            // Starts as None, so TimedOut below can only have been written by the call.
            platform::DownloadFailure failure = platform::DownloadFailure::None;
            EXPECT_FALSE(platform::DownloadToFile(server.Url("/KANTEO/abonne.wan"), target_,
                                                  options, &failure));
            // Asked while the server is still alive and right after the return, so it shows that
            // the download gave up before the answer was through.
            EXPECT_FALSE(server.answerComplete()) << "the download waited for the whole answer";
            EXPECT_EQ(failure, platform::DownloadFailure::TimedOut);
            EXPECT_EQ(Target(), "[Earlier]\nA=1\n");
        }
        // The server has gone: a transfer given up ends now, and takes its partial file along.
        for (int i = 0; i < 300 && !NothingButTarget(); ++i) {
            // Polls for at most 300 × 100 ms, 30 s, and stops as soon as the folder is tidy, since
            // the partial file may go only after DownloadToFile has returned.
            std::this_thread::sleep_for(milliseconds(100));
        }
        EXPECT_TRUE(NothingButTarget()) << "a partial file stayed";
    }
}

// Why a download failed is told apart: the window says it to the user.
TEST_F(DownloadTest, TheReasonOfAFailureIsGiven) {
    const std::string huge(64 * 1024, 'A');
    const struct {
        const char* title;
        std::string answer;
        platform::DownloadFailure failure;
    } cases[] = {
        {"over the size cap", "HTTP/1.0 200 OK\r\n\r\n" + huge,
         platform::DownloadFailure::TooLarge},
        {"an HTTP error", "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n",
         platform::DownloadFailure::Other},
        {"whole", "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n[A]\n",
         platform::DownloadFailure::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        HttpTestServer server(c.answer);
        ASSERT_TRUE(server.started());
        platform::DownloadOptions options;
        options.maxBytes = 16 * 1024;
        // Starts as Other, so the successful row also shows that the call sets None and doesn't
        // leave the caller's value alone.
        platform::DownloadFailure failure = platform::DownloadFailure::Other;
        // The expected result follows from the reason: true only in the row whose failure is None.
        EXPECT_EQ(
            platform::DownloadToFile(server.Url("/KANTEO/abonne.wan"), target_, options, &failure),
            c.failure == platform::DownloadFailure::None);
        EXPECT_EQ(failure, c.failure);
    }
}

// Redirects are followed hop by hop, each target read against the address that named it,
// each asked once; a hop to anything but a web address, or a loop, ends the download with no
// file and the earlier one kept.
TEST_F(DownloadTest, RedirectHopsAreFollowedOneByOneAndChecked) {
    const std::string body = "[Connection]\r\nType=PPPoE\r\n";
    const std::string file =
        "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // Builds a bodiless redirect whose Location is sent exactly as given, relative or absolute.
    const auto moved = [](int status, const std::string& to) {
        return "HTTP/1.0 " + std::to_string(status) + " Moved\r\nLocation: " + to +
               "\r\nContent-Length: 0\r\n\r\n";
    };
    const std::string start = "/KANTEO/abonne.wan";
    const std::string last = "/KANTEO/final.wan";
    const struct {
        const char* title;
        // A leading "@" stands for the server's own origin, whose port is known only once it runs.
        std::vector<std::pair<std::string, std::string>> hops;  // path asked -> Location given
        int status;
        std::vector<std::string> asked;  // empty: the download fails
    } cases[] = {
        {"from the root", {{start, last}}, 302, {start, last}},
        {"beside the page", {{start, "final.wan"}}, 301, {start, last}},
        {"a parent folder", {{start, "../KANTEO/final.wan"}}, 303, {start, last}},
        {"absolute, then again",
         {{start, "@/hop?a=1&b=2"}, {"/hop?a=1&b=2", last}},
         307,
         {start, "/hop?a=1&b=2", last}},
        {"kept method", {{start, "@" + last}}, 308, {start, last}},
        {"to ftp", {{start, "ftp://127.0.0.1/KANTEO/final.wan"}}, 302, {}},
        {"to a file", {{start, "file:///C:/windows/win.ini"}}, 302, {}},
        {"in a loop", {{start, "/loop"}, {"/loop", "/loop"}}, 302, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::ofstream(target_, std::ios::binary) << "[Earlier]\nA=1\n";
        // The file is the answer for paths without one of their own; AnswerPath() below overrides
        // it for each hop.
        HttpTestServer server(file);
        ASSERT_TRUE(server.started());
        const std::string origin = server.Url("");
        for (const auto& hop : c.hops) {
            // "@/hop?a=1&b=2" becomes the origin followed by "/hop?a=1&b=2". A target such as
            // "final.wan" stays relative, so the download itself must resolve it to
            // "/KANTEO/final.wan".
            const std::string to =
                hop.second[0] == '@' ? origin + hop.second.substr(1) : hop.second;
            server.AnswerPath(hop.first, moved(c.status, to));
        }
        platform::DownloadOptions options;
        options.waits.total = std::chrono::seconds(60);  // a download that loops for ever fails
        platform::DownloadFailure failure = platform::DownloadFailure::None;
        const bool done = platform::DownloadToFile(server.Url(start), target_, options, &failure);
        const std::vector<std::string> asked = server.paths();
        if (c.asked.empty()) {
            EXPECT_FALSE(done);
            EXPECT_EQ(failure, platform::DownloadFailure::Other);
            EXPECT_EQ(Target(), "[Earlier]\nA=1\n");
            // Guards front() below, which is undefined on an empty vector.
            ASSERT_FALSE(asked.empty());
            // The first address was really requested, so the failure comes from the redirect and
            // not from the start.
            EXPECT_EQ(asked.front(), start);
            // A loop is given up after a few hops, not followed for ever.
            EXPECT_LE(asked.size(), 12u);
            for (const auto& path : asked) EXPECT_NE(path, last) << "a refused hop was asked";
        } else {
            EXPECT_TRUE(done);
            EXPECT_EQ(failure, platform::DownloadFailure::None);
            EXPECT_EQ(Target(), body);
            EXPECT_EQ(asked, c.asked) << "each hop is asked once, in order";
        }
        EXPECT_TRUE(NothingButTarget()) << "no temporary file stays behind";
    }
}

TEST_F(DownloadTest, OnlyWebAddressesAreFetched) {
    // A file that exists and is readable, so a refusal can't be put down to a missing source. It
    // shares the folder with the target, which is why NothingButTarget() isn't used here.
    const fs::path local = folder_ / "secret.ini";
    std::ofstream(local) << "[Secret]\nKey=1\n";
    for (const std::string& address : {"file://" + local.generic_string(), local.string(),
                                       std::string("ftp://127.0.0.1/x.wan")}) {
        EXPECT_FALSE(platform::DownloadToFile(address, target_)) << address;
        EXPECT_FALSE(fs::exists(target_));
    }
}

TEST_F(DownloadTest, ConnectionRefusedFailsAtOnce) {
    std::uint16_t port = 0;
    {
        // A port that was free a moment ago and has no listener now.
        HttpTestServer probe("");
        ASSERT_TRUE(probe.started());
        port = static_cast<std::uint16_t>(std::stoi(probe.Url("").substr(17)));
    }
    EXPECT_FALSE(platform::DownloadToFile(
        "http://127.0.0.1:" + std::to_string(port) + "/KANTEO/abonne.wan", target_));
    EXPECT_FALSE(fs::exists(target_));
}

}  // namespace
