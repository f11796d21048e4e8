// The router sections of the settings file: open check, model table and "RouterConfig" values.
#include "wan_config/router_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace wan_config {
namespace {

namespace fs = std::filesystem;

// Checks how the settings file readers treat real files on disk. The fixture gives each test its
// own temporary folder, named after suite and test so that tests running side by side do not share
// files. A test writes its text through the fixture, passes the returned path to the reader and
// compares the filled result. The folder and its contents go away after the test.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               (std::string("confyr_router_") + info->test_suite_name() + "_" + info->name());
        fs::create_directories(dir_);
    }
    // The error_code overload keeps a failed removal from throwing, so cleanup cannot fail a test.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Binary mode keeps each "\r\n" as written on every platform. The unnamed stream is destroyed
    // at the end of its statement, which flushes and closes the file before the path is returned.
    // A second call in one test overwrites the same file.
    std::string Write(const std::string& text) {
        const fs::path path = dir_ / "kit.ini";
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path dir_;
};

TEST_F(SettingsFile, OpenCheck) {
    EXPECT_FALSE(SettingsFileReadable((dir_ / "missing.ini").string().c_str()));
    EXPECT_FALSE(SettingsFileReadable(dir_.string().c_str()));  // a folder is no settings file
    EXPECT_FALSE(SettingsFileReadable(""));
    EXPECT_FALSE(SettingsFileReadable(nullptr));
    EXPECT_TRUE(SettingsFileReadable(Write("").c_str()));
}

TEST_F(SettingsFile, ModelTable) {
    struct Case {
        const char* text;
        int result;
        int model;
    };
    // Section, key and model name match in any letter case, but the name must be whole and stand
    // in [RouterType]: the same name under [RouterConfig] gives kUnknownModel.
    const Case cases[] = {
        {"[RouterType]\r\nName=NodraV5K1\r\n", 0, kNodraV5K1},
        {"[RouterType]\r\nName=NodraV7K8\r\n", 0, kNodraV7K8},
        {"[routertype]\r\nname=nodrav7k8\r\n", 0, kNodraV7K8},
        {"[RouterType]\r\nName=NodraV7K9\r\n", kUnknownModel, -1},
        {"[RouterType]\r\nName=\r\n", kUnknownModel, -1},
        {"[RouterConfig]\r\nName=NodraV7K8\r\n", kUnknownModel, -1},
        {"", kUnknownModel, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at -1, so the failing cases expect no valid model to be left here.
        int model = -1;
        EXPECT_EQ(ReadRouterType(Write(c.text).c_str(), &model), c.result);
        EXPECT_EQ(model, c.model);
    }
}

TEST_F(SettingsFile, RouterConfigValuesAndLimits) {
    // Three values are longer than their limits: 45 and 39 characters are cut to 38, and 25 to 18.
    const std::string path = Write(
        "[RouterType]\r\nName=NodraV7K8\r\n[RouterConfig]\r\n"
        "Protocol=" +
        std::string(45, 'p') + "\r\nEncaps=" + std::string(25, 'e') +
        "\r\nAdslMode=multimode\r\nVPI=8\r\nVCI=35\r\nIPProvisioning=dhcp\r\n"
        "IPAddress=10.0.0.2\r\nIPMask=255.0.0.0\r\nRoute1=r\r\nDNS1=d1\r\nDNS2=d2\r\n"
        "UserLogin=jean@isp\r\nUserPassword=" +
        std::string(39, 'w') + "\r\n");
    RouterSettings r;
    ReadRouterSettings(path.c_str(), &r);
    EXPECT_EQ(r.Protocol, std::string(38, 'p'));
    EXPECT_EQ(r.Encaps, std::string(18, 'e'));
    EXPECT_EQ(r.AdslMode, "multimode");
    EXPECT_EQ(r.VPI, 8);
    EXPECT_EQ(r.VCI, 35);
    EXPECT_EQ(r.IPProvisioning, "dhcp");
    EXPECT_EQ(r.IPAddress, "10.0.0.2");
    EXPECT_EQ(r.IPMask, "255.0.0.0");
    EXPECT_EQ(r.Route1, "r");
    EXPECT_EQ(r.DNS1, "d1");
    EXPECT_EQ(r.DNS2, "d2");
    EXPECT_EQ(r.UserLogin, "jean@isp");
    EXPECT_EQ(r.UserPassword, std::string(38, 'w'));
}

TEST_F(SettingsFile, MissingRouterConfigGivesDefaults) {
    RouterSettings r;
    // Old values are set first to prove that a missing section clears them: "stale" becomes empty
    // and 3 becomes 0.
    r.Protocol = "stale";
    r.VPI = 3;
    ReadRouterSettings(Write("[RouterType]\r\nName=NodraV7K8\r\n").c_str(), &r);
    EXPECT_EQ(r.Protocol, "");
    EXPECT_EQ(r.UserLogin, "");
    EXPECT_EQ(r.VPI, 0);
    EXPECT_EQ(r.VCI, 0);
}

}  // namespace
}  // namespace wan_config
