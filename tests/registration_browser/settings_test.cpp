// The registration host setting, its check, and the fixed start address.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/registry_helper.h"
#include "registration_browser/settings.h"
#include "registry_sandbox.h"

namespace panoryx {
namespace {

// Checks which host strings are accepted, how the start address is built from one, and how the
// settings come back from the registry. The first two tests call plain functions with literals,
// while the last two go through the fixture and read with ReadRegistrationSettings. That function
// puts the default host in place of one that is missing or malformed.
TEST(RegistrationHost, OnlyHostNamesAndPortsPass) {
    for (const char* good : {"inscription.tellura.invalid", "localhost", "127.0.0.1:8443",
                             "reg-1.example.com", "[::1]:4443", "[fe80::1]", "a.b:65535"}) {
        EXPECT_TRUE(IsValidRegistrationHost(good)) << good;
    }
    // Ports 0 and 65536 lie just outside the accepted range, whose upper end 65535 passes above.
    for (const char* bad :
         {"", "evil.example/phish?", "user@reg.example", "reg.example:0", "reg.example:65536",
          "reg.example:", "reg example", "reg.example#x", "-reg.example", "reg..example",
          "reg.example/", "[::1", "http://reg.example", "reg.example:80:80"}) {
        EXPECT_FALSE(IsValidRegistrationHost(bad)) << bad;
    }
}

TEST(RegistrationHost, StartAddressHasTheFixedPathAndQuery) {
    EXPECT_EQ(StartAddress("127.0.0.1:8443"),
              "https://127.0.0.1:8443/KANTEO/form-0-preface.jsp?ICK=true&nb_offres=0&"
              "version_kit=7.2");
}

// Writes the window's values under the kit's key and removes them again.
class SettingsTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const char* value : {kHostValue, kCaFileValue}) {
            // sandbox_ is still alive here, since members are destroyed after TearDown.
            common::RegistryHelper::DeleteValue(platform::kHkeyLocalMachine, kSettingsKey, value);
        }
    }
    static void Write(const char* value, const char* text) {
        ASSERT_TRUE(common::RegistryHelper::WriteValue(
            platform::kHkeyLocalMachine, kSettingsKey, value, text,
            static_cast<std::uint32_t>(std::strlen(text) + 1), platform::kRegSz));
    }
    kit_test::RegistrySandbox sandbox_;
};

TEST_F(SettingsTest, HostAndCaFileComeFromTheKitsKey) {
    Write(kHostValue, "127.0.0.1:44321");
    Write(kCaFileValue, "/etc/tellura/test-ca.pem");
    const RegistrationSettings settings = ReadRegistrationSettings();
    EXPECT_EQ(settings.host, "127.0.0.1:44321");
    EXPECT_EQ(settings.extraCaFile, "/etc/tellura/test-ca.pem");
}

TEST_F(SettingsTest, MissingOrInvalidHostGivesTheDefault) {
    EXPECT_EQ(ReadRegistrationSettings().host, kDefaultHost);
    EXPECT_TRUE(ReadRegistrationSettings().extraCaFile.empty());
    // A bad value is dropped whole, not cut back to its host part evil.example.
    Write(kHostValue, "evil.example/KANTEO/x.jsp?");
    EXPECT_EQ(ReadRegistrationSettings().host, kDefaultHost);
}

}  // namespace
}  // namespace panoryx
