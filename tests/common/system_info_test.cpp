// SystemInfo: the classification table with fake version records, the real system, the
// resource locale and the special folders.
#include "common/system_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/registry_helper.h"
#include "platform/os_info.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "registry_sandbox.h"

namespace {

using common::OsVersionRecord;
using common::SystemInfo;

constexpr std::uint32_t kWin32s = 0;
constexpr std::uint32_t k9x = 1;
constexpr std::uint32_t kNt = 2;
constexpr std::uint16_t kNoEntryPoint = 0xFFFF;  // GetNativeSystemInfo missing

// Answers what a test tells it, and counts what was asked.
class FakeOs : public common::OsQueries {
  public:
    // Tests set this before they construct a SystemInfo, because the constructor classifies
    // straight away and keeps the result in osFamily and osVersion.
    OsVersionRecord record;
    bool basicWorks = true;
    bool extendedWorks = true;
    std::uint16_t architecture = kNoEntryPoint;
    // Counts failing calls too, because it goes up before extendedWorks is looked at.
    int extendedCalls = 0;
    // Acquisitions minus releases: 1 while one SystemInfo lives on this fake, 0 again once it is
    // destroyed.
    int modulesHeld = 0;

    bool QueryBasicVersion(OsVersionRecord* out) override {
        if (!basicWorks) return false;
        *out = record;
        // A service pack therefore reaches the classifier through the extended query alone: XP
        // with service pack 2 comes out as 202 and not 200 only if that second query was made.
        out->servicePackMajor = 0;  // the basic record has no service-pack numbers
        return true;
    }
    bool QueryExtendedVersion(OsVersionRecord* out) override {
        ++extendedCalls;
        if (!extendedWorks) return false;
        *out = record;
        return true;
    }
    bool NativeProcessorArchitecture(std::uint16_t* out) override {
        // On failure the caller's variable stays untouched, so the caller has to go by the return
        // value.
        if (architecture == kNoEntryPoint) return false;
        *out = architecture;
        return true;
    }
    void* AcquireNativeInfoModule() override {
        ++modulesHeld;
        // The fake's own address serves as the handle, which lets the release below and the tests
        // recognise it.
        return this;
    }
    void ReleaseNativeInfoModule(void* module) override {
        EXPECT_EQ(module, this);
        --modulesHeld;
    }
};

// Members stand in the order in which the table's braces fill them, so a new member must be added
// to each row at the same place.
struct Row {
    const char* system;
    std::uint32_t platform, major, minor, build, servicePack;
    std::uint16_t architecture;
    int family, version;
};

// In the row with build 0x040A08AE the low word 0x08AE is 2222 and the high word 0x040A repeats
// version 4.10, so it must match plain Windows 98 SE. XP gives 200 below service pack 2, 202 from
// there on, and 220 on architectures 9 and 6 whatever the service pack. The last three rows must
// give 0 for both results: an NT 4 with a build other than 1381, and two platform numbers outside
// the known three.
const Row kRows[] = {
    {"Win32s", kWin32s, 3, 10, 0, 0, kNoEntryPoint, 1, 10},
    {"Windows 95", k9x, 4, 0, 950, 0, kNoEntryPoint, 2, 20},
    {"Windows 95 OSR2", k9x, 4, 0, 1111, 0, kNoEntryPoint, 2, 21},
    {"Windows 98", k9x, 4, 10, 1998, 0, kNoEntryPoint, 3, 30},
    {"Windows 98 SE", k9x, 4, 10, 2222, 0, kNoEntryPoint, 3, 31},
    {"Windows 98 SE, version in the high word", k9x, 4, 10, 0x040A08AE, 0, kNoEntryPoint, 3, 31},
    {"Windows Me", k9x, 4, 90, 3000, 0, kNoEntryPoint, 4, 40},
    {"Windows 9x build 2494", k9x, 4, 90, 2494, 0, kNoEntryPoint, 4, 40},
    {"Windows NT 3.51", kNt, 3, 51, 1057, 0, kNoEntryPoint, 5, 90},
    {"Windows NT 4.0", kNt, 4, 0, 1381, 0, kNoEntryPoint, 5, 100},
    {"Windows 2000", kNt, 5, 0, 2195, 4, kNoEntryPoint, 6, 150},
    {"Windows XP x64", kNt, 5, 1, 2600, 2, 9, 7, 220},
    {"Windows XP on IA-64", kNt, 5, 1, 2600, 1, 6, 7, 220},
    {"Windows XP SP1", kNt, 5, 1, 2600, 1, 0, 7, 200},
    {"Windows XP SP1, no entry point", kNt, 5, 1, 2600, 1, kNoEntryPoint, 7, 200},
    {"Windows XP SP2", kNt, 5, 1, 2600, 2, 0, 7, 202},
    {"Windows XP SP3", kNt, 5, 1, 2600, 3, 0, 7, 202},
    {"Windows Server 2003 x64", kNt, 5, 2, 3790, 1, 9, 8, 251},
    {"Windows Server 2003", kNt, 5, 2, 3790, 0, 0, 8, 250},
    {"Windows Vista x64", kNt, 6, 0, 6000, 0, 9, 9, 301},
    {"Windows Vista", kNt, 6, 0, 6000, 0, 0, 9, 300},
    {"Windows 7 on ARM64 counts as 32-bit", kNt, 6, 1, 7601, 1, 12, 9, 300},
    {"Windows 10 x64", kNt, 10, 0, 19045, 0, 9, 9, 301},
    {"NT 4 with a late build", kNt, 4, 0, 2600, 6, 0, 0, 0},
    {"another platform", 3, 6, 0, 6000, 0, 9, 0, 0},
    {"the Linux port", platform::kPlatformOther, 6, 1, 0, 0, 9, 0, 0},
};

TEST(SystemInfoTest, ClassifiesEveryRowOfTheTable) {
    for (const Row& row : kRows) {
        FakeOs os;
        // Row and record list the five numbers in the same order; the architecture travels
        // separately because another query answers it.
        os.record = {row.platform, row.major, row.minor, row.build, row.servicePack};
        os.architecture = row.architecture;
        SystemInfo info(os);
        EXPECT_EQ(info.osFamily, row.family) << row.system;
        EXPECT_EQ(info.osVersion, row.version) << row.system;
        // No row expects -1, so a call that forgets to fill the out parameter fails.
        int version = -1;
        // Classifying again on the finished object must agree with what the constructor stored.
        EXPECT_EQ(info.ClassifyWindows(&version), row.family) << row.system;
        EXPECT_EQ(version, row.version) << row.system;
    }
}

TEST(SystemInfoTest, ExtendedQueryOnlyFromVersionFive) {
    // One fake serves both objects, so the counter runs on: 0 after NT 4, then 1 after Windows
    // 2000.
    FakeOs os;
    os.record = {kNt, 4, 0, 1381, 6};
    SystemInfo nt4(os);
    EXPECT_EQ(os.extendedCalls, 0);
    os.record = {kNt, 5, 0, 2195, 4};
    SystemInfo w2k(os);
    EXPECT_EQ(os.extendedCalls, 1);
}

TEST(SystemInfoTest, FailedQueriesGiveFamilyZero) {
    FakeOs basic;
    // Both fakes describe a system that would otherwise land in family 9, so the zeros below can
    // come from nothing but the failed query. The second fake passes the basic query, and its
    // version 6 then leads to the extended one.
    basic.record = {kNt, 6, 0, 6000, 0};
    basic.basicWorks = false;
    FakeOs extended;
    extended.record = {kNt, 6, 0, 6000, 0};
    extended.extendedWorks = false;
    for (FakeOs* os : {&basic, &extended}) {
        SystemInfo info(*os);
        EXPECT_EQ(info.osFamily, 0);
        EXPECT_EQ(info.osVersion, 0);
    }
}

TEST(SystemInfoTest, NativeProcessorAndTheModuleItNeeds) {
    struct Case {
        std::uint16_t architecture;
        bool is64;
    };
    for (const Case c : {Case{0, false}, Case{5, false}, Case{6, true}, Case{9, true},
                         Case{12, false}, Case{kNoEntryPoint, false}}) {
        // The architecture is still kNoEntryPoint while the constructor runs and changes
        // afterwards, so the expected answers show that IsNative64Bit asks the system when it is
        // called.
        FakeOs os;
        {
            // The inner block destroys this object while the fake is still alive, so the count can
            // be read after the release.
            SystemInfo info(os);
            EXPECT_EQ(info.kernelModule, &os);
            EXPECT_EQ(os.modulesHeld, 1);
            os.architecture = c.architecture;
            // Starts as the opposite of the expected answer; a call that leaves it alone is
            // caught.
            bool flag = !c.is64;
            EXPECT_TRUE(info.IsNative64Bit(&flag));  // always reports success
            EXPECT_EQ(flag, c.is64) << c.architecture;
        }
        EXPECT_EQ(os.modulesHeld, 0);  // the destructor frees it
    }
}

TEST(SystemInfoTest, TheRealSystem) {
    // The Linux port is "another system"; wine reports Windows 7 (or as set, see the Windows
    // version tests), on x64 in a 64-bit prefix, also to the 32-bit build, and on x86 in a
    // 32-bit prefix.
    platform::OsVersion v;
    ASSERT_TRUE(platform::QueryOsVersion(true, &v));
    SystemInfo info;
    std::uint16_t architecture = 0;
    ASSERT_TRUE(platform::NativeProcessorArchitecture(&architecture));
    // The same two architecture numbers that the case table above treats as 64-bit.
    const bool native64 = architecture == 9 || architecture == 6;
    if (v.platformId == platform::kPlatformWindowsNt) {
        // Family 9 is what the table gives for NT 6.0, 6.1 and 10.0. On a system set to report XP,
        // family 7, this check would fail.
        EXPECT_EQ(info.osFamily, 9);
        EXPECT_EQ(info.osVersion, native64 ? 301 : 300);
        EXPECT_NE(info.kernelModule, nullptr);
    } else {
        EXPECT_EQ(v.platformId, platform::kPlatformOther);
        EXPECT_EQ(info.osFamily, 0);
        EXPECT_EQ(info.osVersion, 0);
        EXPECT_EQ(info.kernelModule, nullptr);
    }
    // Again the opposite of the expected value, so an unwritten result shows.
    bool is64 = !native64;
    EXPECT_TRUE(info.IsNative64Bit(&is64));
    EXPECT_EQ(is64, native64);
    // The machines the kit is tested on are x86-64 ones: only a 32-bit prefix shows x86.
    EXPECT_TRUE(native64 || sizeof(void*) == 4);
}

TEST(SystemInfoTest, ConstructedOnSeveralThreadsAtOnce) {
    // Every construction publishes the native-information entry point again.
    SystemInfo reference;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The threads share the reference object and merely read it; what they compete for is the
        // construction of their own objects.
        threads.emplace_back([&reference] {
            for (int i = 0; i < 10; ++i) {
                SystemInfo info;
                EXPECT_EQ(info.osFamily, reference.osFamily);
                EXPECT_EQ(info.osVersion, reference.osVersion);
            }
        });
    }
    // Joining comes before the vector goes out of scope, since destroying a joinable std::thread
    // ends the program.
    for (std::thread& thread : threads) thread.join();
}

class SystemInfoRegistryTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so the tests do not share a sandbox.
    kit_test::RegistrySandbox box_;
};

TEST_F(SystemInfoRegistryTest, ResourceLocale) {
    const char kKey[] = "Control Panel\\Desktop\\ResourceLocale";
    const platform::RegKey hkcu = platform::kHkeyCurrentUser;
    // Under wine this is the prefix's own registry: what was there goes back afterwards.
    const bool existed = common::RegistryHelper::KeyExists(hkcu, kKey);
    char saved[261] = {0};
    // Goes in as the capacity and comes back as the stored size, which the restore at the end
    // passes on.
    std::uint32_t savedSize = 260;
    std::uint32_t savedType = 0;
    // A null value name means the key's default value.
    const bool hadValue =
        common::RegistryHelper::ReadValue(hkcu, kKey, nullptr, saved, &savedSize, &savedType);

    FakeOs os;
    // The answer for a missing key can be checked just here, because the loop below creates the
    // key.
    if (!existed) {
        EXPECT_EQ(SystemInfo(os).resourceLocale, 2);  // a missing key
    }
    struct Case {
        const char* value;
        int locale;
    };
    // The samples that give 1 end in 0C, in either letter case and even when that is the whole
    // text. The one-character "C" and the empty text give 2, so a value shorter than two
    // characters must be coped with.
    for (const Case c : {Case{"0000040C", 1}, Case{"0000080c", 1}, Case{"00000409", 2},
                         Case{"C", 2}, Case{"", 2}, Case{"0C", 1}}) {
        // The size includes the terminating zero, so the empty sample is stored as one byte.
        ASSERT_TRUE(common::RegistryHelper::WriteValue(
            hkcu, kKey, nullptr, c.value, static_cast<std::uint32_t>(std::strlen(c.value) + 1),
            platform::kRegSz));
        SystemInfo info(os);
        EXPECT_EQ(info.resourceLocale, c.locale) << c.value;
        // The method must repeat what the constructor found in the registry.
        EXPECT_EQ(info.ReadResourceLocale(), c.locale) << c.value;
    }

    // Three ways back to the earlier state: a former value returns with its own size and type, a
    // key that had no default value loses just that value, and a key the loop created goes
    // altogether.
    if (hadValue) {
        common::RegistryHelper::WriteValue(hkcu, kKey, nullptr, saved, savedSize, savedType);
    } else if (existed) {
        common::RegistryHelper::DeleteValue(hkcu, kKey, nullptr);
    } else {
        platform::RegDeleteTree(hkcu, kKey);
    }
}

TEST_F(SystemInfoRegistryTest, SpecialFoldersFromTheRegistry) {
    const char kShell[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    struct Case {
        int type;
        platform::RegKey root;
        const char* key;
        const char* value;
        const char* sample;
    };
    const Case cases[] = {
        {SystemInfo::kDesktop, platform::kHkeyCurrentUser, kShell, "Desktop", "C:\\Desk"},
        {SystemInfo::kProgramFiles, platform::kHkeyLocalMachine,
         "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", "C:\\Programs"},
        {SystemInfo::kCommonPrograms, platform::kHkeyLocalMachine, kShell, "Common Programs",
         "C:\\All\\Programs"},
        {SystemInfo::kCommonDesktop, platform::kHkeyLocalMachine, kShell, "Common Desktop",
         "C:\\All\\Desktop"},
        {SystemInfo::kCommonAppData, platform::kHkeyLocalMachine, kShell, "Common AppData",
         "C:\\All\\AppData"},
    };
    // One object serves the whole loop although values appear and vanish after its construction,
    // so GetSpecialFolder has to read the registry at each call.
    FakeOs os;
    SystemInfo info(os);
    for (const Case& c : cases) {
        // A value the system lacks (all of them in a fresh Linux store) is first missed, then
        // written for the test and removed again; a value the system has is read as it is.
        char expected[256] = {0};
        // One byte less than the buffer, so a terminating zero remains even if the stored text has
        // none.
        std::uint32_t size = 255;
        const bool present =
            common::RegistryHelper::ReadValue(c.root, c.key, c.value, expected, &size, nullptr);
        // The old text makes visible that a failing call empties the path.
        std::string path = "left over";
        if (!present) {
            EXPECT_FALSE(info.GetSpecialFolder(c.type, &path)) << c.value;
            EXPECT_EQ(path, "") << c.value;
            ASSERT_TRUE(common::RegistryHelper::WriteValue(
                c.root, c.key, c.value, c.sample,
                static_cast<std::uint32_t>(std::strlen(c.sample) + 1), platform::kRegSz));
            std::strcpy(expected, c.sample);
        }
        EXPECT_TRUE(info.GetSpecialFolder(c.type, &path)) << c.value;
        EXPECT_EQ(path, expected) << c.value;
        // Deletes just what the loop wrote; a value the system had stays.
        if (!present) common::RegistryHelper::DeleteValue(c.root, c.key, c.value);
    }
    std::string path = "left over";
    // Type 2 is not served: it fails and empties the path just as a missing value does.
    EXPECT_FALSE(info.GetSpecialFolder(2, &path));
    EXPECT_EQ(path, "");
}

TEST_F(SystemInfoRegistryTest, StartMenuFolderIsCreated) {
    // On Linux the folder lies below $XDG_DATA_HOME, pointed here into the sandbox.
    const std::string savedData = platform::GetEnvironmentValue("XDG_DATA_HOME");
    // Must precede the folder request, or the folder would be created in the user's real data
    // directory.
    platform::SetEnvironmentValue("XDG_DATA_HOME", box_.folder() + "/data");
    SystemInfo info;
    std::string path;
    EXPECT_TRUE(info.GetSpecialFolder(SystemInfo::kStartMenuPrograms, &path));
    EXPECT_FALSE(path.empty());
    EXPECT_LE(path.size(), 254u);
    if (platform::PathSeparator() == '/') {
        EXPECT_EQ(path, box_.folder() + "/data/applications");
    }
    // The folder exists: a file can be made in it.
    const std::string probe = path + platform::PathSeparator() + "probe.txt";
    // The unnamed stream is destroyed at the end of this statement, so the file is closed before
    // it is looked for and removed.
    std::ofstream(probe) << "x";
    EXPECT_TRUE(platform::FileExists(probe));
    std::remove(probe.c_str());
    // The environment belongs to the whole process, so later tests would otherwise keep using the
    // sandbox path.
    platform::SetEnvironmentValue("XDG_DATA_HOME", savedData);
}

}  // namespace
