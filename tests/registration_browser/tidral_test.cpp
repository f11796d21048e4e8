// Tidral: what counts as a readable INI-style provisioning file, and its export's results.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/library.h"
#include "provisioning_file.h"
#include "tidral.h"

namespace {

namespace fs = std::filesystem;

// Tests the check of provisioning text directly, on strings from a table, and then through the
// function that the built library exports, on real files. For the second part the fixture makes a
// temporary folder, loads the library and looks up the export, and afterwards unloads the library
// and deletes the folder. The direct test needs neither, so a failure there points at the text
// rules rather than at loading or file reading.
struct TextCase {
    const char* text;
    int result;
};

TEST(TidralCheck, IniStyleTextTable) {
    const TextCase cases[] = {
        {"[Connection]\nType=PPPoE\n", TIDRAL_OK},
        {"; provisioning\r\n[Entry]\r\nEntry_Name = Tellura\r\n\r\n[Phone]\r\nDial=\r\n",
         TIDRAL_OK},
        {"# comment\n[A]\n  key = value with = inside\n", TIDRAL_OK},
        {"", TIDRAL_NOT_INI},
        {"Type=PPPoE\n[Connection]\n", TIDRAL_NOT_INI},  // a setting before any section
        {"[Connection]\nno equals sign here\n", TIDRAL_NOT_INI},
        {"[Connection]\n=value without key\n", TIDRAL_NOT_INI},
        {"[Connection\nA=1\n", TIDRAL_NOT_INI},
        {"[]\nA=1\n", TIDRAL_NOT_INI},
        {"<html><body>Error</body></html>", TIDRAL_NOT_INI},
        {"; only a comment\n", TIDRAL_NOT_INI},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(tidral::CheckProvisioningText(c.text), c.result) << c.text;
    }
    // The length 9 keeps the embedded null and the newline after it; without it the string would
    // end at B=1, after 7 characters.
    EXPECT_EQ(tidral::CheckProvisioningText(std::string("[A]\nB=1\0\n", 9)), TIDRAL_NOT_INI);
}

class TidralExport : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        folder_ = fs::temp_directory_path() / ("tidral-test-" + std::to_string(random()));
        fs::create_directories(folder_);
        library_ = platform::LoadSharedLibrary(TIDRAL_REAL_PATH);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_NE(library_, nullptr) << platform::LastLibraryError();
        tidral_ = reinterpret_cast<int (*)(const char*, const char*)>(
            platform::FindExport(library_, "Tidral"));
        ASSERT_NE(tidral_, nullptr);
    }
    void TearDown() override {
        platform::FreeSharedLibrary(library_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Write(const char* name, const std::string& text) {
        const fs::path path = folder_ / name;
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the export opens it.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path folder_;
    platform::LibraryHandle library_ = nullptr;
    int (*tidral_)(const char*, const char*) = nullptr;
};

TEST_F(TidralExport, ChecksTheFileAndLeavesItInPlace) {
    const std::string good = Write("qz.wan", "[Connection]\nType=PPPoE\n");
    EXPECT_EQ(tidral_("https://reg.example/a.wan", good.c_str()), TIDRAL_OK);
    EXPECT_TRUE(fs::exists(good));

    const std::string html = Write("qz.ins", "<html>Session expired</html>\n");
    EXPECT_EQ(tidral_("https://reg.example/a.ins", html.c_str()), TIDRAL_NOT_INI);
    // One header and one comment line, four bytes longer than tidral::kMaxFileBytes: excess size
    // gives the same code as bad text.
    const std::string big = Write("qz.big", "[A]\n" + std::string(tidral::kMaxFileBytes, ';'));
    EXPECT_EQ(tidral_("https://reg.example/a.wan", big.c_str()), TIDRAL_NOT_INI);

    const std::string missing = (folder_ / "qz.none").string();
    EXPECT_EQ(tidral_("https://reg.example/a.wan", missing.c_str()), TIDRAL_UNREADABLE);
    EXPECT_EQ(tidral_("https://reg.example/a.wan", folder_.string().c_str()), TIDRAL_UNREADABLE);
    // The good file is still there, so only the null address can cause this result.
    EXPECT_EQ(tidral_(nullptr, good.c_str()), TIDRAL_BAD_ARGUMENT);
    EXPECT_EQ(tidral_("https://reg.example/a.wan", ""), TIDRAL_BAD_ARGUMENT);
}

}  // namespace
