// The Linux download's file holds the subscriber's credentials: its owner's alone, any umask.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "http_test_server.h"
#include "platform/download.h"

namespace {

namespace fs = std::filesystem;

TEST(DownloadMode, TheFileIsItsOwnersAloneWhateverTheUmask) {
    std::random_device random;
    const fs::path folder =
        fs::temp_directory_path() / ("panoryx-download-mode-" + std::to_string(random()));
    fs::create_directories(folder);
    const std::string target = (folder / "qz.wan").string();
    const std::string body = "[Connection]\r\nUser=abonne\r\nPassword=s3cr3t\r\n";
    panoryx_test::HttpTestServer server(
        "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(server.started());
    // With nothing masked, a file created with the usual 0666 stays 0666, so the check below
    // passes only if the download narrows the mode itself; 077 would hide that.
    const mode_t before = umask(0);
    const bool fetched = platform::DownloadToFile(server.Url("/KANTEO/abonne.wan"), target);
    // The umask belongs to the whole process, so it goes back before any check runs.
    umask(before);
    EXPECT_TRUE(fetched);
    if (fetched) {
        // Exactly 0600 once set-id and sticky bits are dropped.
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of the test.
    fs::remove_all(folder, ignored);
}

}  // namespace
