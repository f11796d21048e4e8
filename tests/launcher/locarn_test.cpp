// Locarn through its export: the address from the settings file, checked, at offset 0.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/current_directory.h"
#include "platform/library.h"
#include "test_support.h"

namespace launcher_test {
namespace {

using GetLocarness = int (*)(int, const char*, const char*, void*, int);

// Calls the built Locarn library as the launcher does, through its exported function, with a
// settings path and a 96-byte record. The fixture loads the library before each test and frees it
// afterwards. A result of 0 means the address was written at the start of the record; with 2 or 3
// the record must stay as it was.
class LocarnTest : public ::testing::Test {
  protected:
    void SetUp() override {
        library = platform::LoadSharedLibrary(
            platform::JoinPath(KIT_LAUNCHER_BIN, platform::SharedLibraryFileName("Locarn")));
        ASSERT_NE(library, nullptr) << platform::LastLibraryError();
        // The compiler can't check this cast, so GetLocarness must match the export's real
        // signature.
        get = reinterpret_cast<GetLocarness>(platform::FindExport(library, "GetLocarness"));
        ASSERT_NE(get, nullptr);
    }
    void TearDown() override { platform::FreeSharedLibrary(library); }

    // Starts as null because TearDown runs even when an assertion stops SetUp.
    platform::LibraryHandle library = nullptr;
    GetLocarness get = nullptr;
    TempFolder folder;
};

// 2 means there is no address to read: no file, no key or an empty value. 3 means a value was
// found but refused. The longest accepted one has 15 characters, 16 bytes with its terminator;
// "1255.255.255.255" would need 17.
TEST_F(LocarnTest, AddressFromTheSettingsFileOrAFailure) {
    struct Case {
        const char* settings;  // null: no file
        int result;
        const char* address;  // what stands at offset 0 afterwards
    } cases[] = {
        {"[Locarn]\nModemAddress=192.168.1.254\n", 0, "192.168.1.254"},
        {"[Other]\nx=1\n[Locarn]\r\nModemAddress = 10.0.0.138\r\n", 0, "10.0.0.138"},
        {"[Locarn]\nModemAddress=255.255.255.255\n", 0, "255.255.255.255"},  // 15 characters
        {nullptr, 2, "untouched"},
        {"[Locarn]\n", 2, "untouched"},
        {"[Locarn]\nModemAddress=\n", 2, "untouched"},
        {"[Locarn]\nModemAddress=0.1.2.3\n", 3, "untouched"},    // begins with 0
        {"[Locarn]\nModemAddress=modem.lan\n", 3, "untouched"},  // not dotted digits
        {"[Locarn]\nModemAddress=1.2.3.4/x\n", 3, "untouched"},
        {"[Locarn]\nModemAddress=1255.255.255.255\n", 3, "untouched"},  // does not fit
    };
    const std::filesystem::path settings = folder.path() / "CpeCfgV7K8.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings != nullptr ? c.settings : "(no file)");
        // Without this the case with no file would read the address left by the case before.
        std::filesystem::remove(settings);
        if (c.settings != nullptr) std::ofstream(settings, std::ios::binary) << c.settings;
        char record[96];
        std::memset(record, 0, sizeof record);
        // Two markers: this one shows whether an address was written, the one at offset 16 whether
        // the write ran past its field.
        std::strcpy(record, "untouched");
        std::strcpy(record + 16, "device");
        EXPECT_EQ(get(0x0C, "Startiva", settings.string().c_str(), record, 0), c.result);
        EXPECT_STREQ(record, c.address);
        EXPECT_STREQ(record + 16, "device");  // the rest of the record is not Locarn's
    }
}

TEST_F(LocarnTest, NullArgumentsAreRefused) {
    char record[96] = {0};
    EXPECT_EQ(get(0x09, "Startiva", nullptr, record, 0), 1);
    // Refused with 1, not the 2 of a missing file, so the arguments are checked before the
    // settings are read.
    EXPECT_EQ(get(0x09, "Startiva", "x.ini", nullptr, 0), 1);
}

}  // namespace
}  // namespace launcher_test
