// The 32-bit build on 64-bit Windows (WoW64): it must read and write where a 32-bit setup
// program of the era puts the kit, the 32-bit registry view and "Program Files (x86)". Run by
// the test script in a 64-bit prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/system_info.h"
#include "platform/registry.h"

namespace {

// Checks that the kit's registry and folder functions, in a 32-bit process on 64-bit Windows, work
// on the 32-bit view. The helpers read HKEY_LOCAL_MACHINE directly with an explicit view flag, so
// the tests compare the kit's answer with both views independently of the kit's own code. The
// fixture refuses to run outside WoW64 and deletes the test key below after each test.
const char kViewTestKey[] = "Software\\Taliq\\KitViewTest";

bool RunsUnderWow64() {
    using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
    // IsWow64Process is looked up at run time because not every Windows version exports it; a
    // direct import would keep the program from starting there. A missing export counts as not
    // under WoW64.
    const auto isWow64 = reinterpret_cast<IsWow64Fn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    // The call must succeed and also set the flag; a failed call leaves FALSE.
    return isWow64 != nullptr && isWow64(GetCurrentProcess(), &wow64) && wow64;
}

// A missing key, a missing value and an empty value all read as "", so callers cannot tell them
// apart.
std::string ReadText(REGSAM view, const char* key, const char* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | view, &handle) !=
        ERROR_SUCCESS) {
        return std::string();
    }
    char text[MAX_PATH] = {0};
    // One byte less than the zero-filled buffer is offered, so the text ends in a NUL even when
    // the stored value has none.
    DWORD size = sizeof text - 1;
    const LONG rc =
        RegQueryValueExA(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS ? std::string(text) : std::string();
}

bool KeyExists(REGSAM view, const char* key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | view, &handle) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(handle);
    return true;
}

class Wow64ViewTest : public ::testing::Test {
  protected:
    // A failed assertion here makes googletest skip the test body, while TearDown still runs.
    void SetUp() override { ASSERT_TRUE(RunsUnderWow64()) << "this test is for a 64-bit prefix"; }
    void TearDown() override { platform::RegDeleteTree(platform::kHkeyLocalMachine, kViewTestKey); }
};

TEST_F(Wow64ViewTest, ProgramFilesIsTheX86Folder) {
    const char kVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
    const std::string folder32 = ReadText(KEY_WOW64_32KEY, kVersionKey, "ProgramFilesDir");
    const std::string folder64 = ReadText(KEY_WOW64_64KEY, kVersionKey, "ProgramFilesDir");
    // Equal folders, including two failed reads that both give "", would make the comparisons
    // below meaningless.
    ASSERT_NE(folder32, folder64) << "the prefix has no separate 32-bit view";

    common::SystemInfo info;
    std::string programFiles;
    ASSERT_TRUE(info.GetSpecialFolder(common::SystemInfo::kProgramFiles, &programFiles));
    EXPECT_EQ(programFiles, folder32);
    EXPECT_NE(programFiles.find("(x86)"), std::string::npos) << programFiles;
}

TEST_F(Wow64ViewTest, KitKeysGoToTheThirtyTwoBitView) {
    platform::RegKey key = 0;
    ASSERT_TRUE(platform::RegCreate(platform::kHkeyLocalMachine, kViewTestKey, &key));
    // The size 2 counts the terminating NUL of "x".
    EXPECT_TRUE(platform::RegSet(key, "V", platform::kRegSz, "x", 2));
    platform::RegClose(key);

    EXPECT_TRUE(KeyExists(KEY_WOW64_32KEY, kViewTestKey));
    // Finding the key in the 32-bit view alone would not be enough: a key visible in both views
    // would pass the first check, so its absence from the 64-bit view is checked too.
    EXPECT_FALSE(KeyExists(KEY_WOW64_64KEY, kViewTestKey));
    // What a 32-bit setup wrote there is what the kit reads.
    EXPECT_EQ(ReadText(KEY_WOW64_32KEY, kViewTestKey, "V"), "x");
    ASSERT_TRUE(platform::RegOpen(platform::kHkeyLocalMachine, kViewTestKey,
                                  platform::RegAccess::Read, &key));
    platform::RegClose(key);
}

}  // namespace
