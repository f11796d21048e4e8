// The version query of the real system, run by the test script under Wine with its prefix set to
// each Windows version in turn: the system's own answer, not a stand-in, drives the
// classification. The script names the version it set in KIT_WINDOWS_VERSION.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "common/system_info.h"
#include "platform/env_vars.h"
#include "platform/program_runner.h"
#include "platform/trace_file.h"
#include "platform/windows/compat/import_slots.h"
#include "platform/windows/older_windows.h"

namespace {

struct Expected {
    const char* version;  // Wine's name of the version
    int family;
    int versionCode;
};

constexpr int kExitUnsupportedOs = 1;  // the launcher's exit code on Win32s and NT 3.51/4.0

// Wine reports Windows 98 as the second edition (4.10.2222), 2000 and XP with their last
// service packs, Vista with service pack 2; this prefix is a 32-bit one.
const Expected kVersions[] = {
    {"win98", 3, 31}, {"nt40", 5, 100}, {"win2k", 6, 150}, {"winxp", 7, 202}, {"vista", 9, 300},
};

TEST(WindowsVersion, FamilyAndVersionCodeOfTheRunningSystem) {
    const char* set = std::getenv("KIT_WINDOWS_VERSION");
    ASSERT_NE(set, nullptr) << "KIT_WINDOWS_VERSION names the version the prefix is set to";
    const Expected* expected = nullptr;
    for (const Expected& e : kVersions) {
        if (std::string(set) == e.version) expected = &e;
    }
    ASSERT_NE(expected, nullptr) << "no expectation for " << set;
    common::SystemInfo info;
    int version = -1;
    EXPECT_EQ(info.ClassifyWindows(&version), expected->family) << set;
    EXPECT_EQ(version, expected->versionCode) << set;
    EXPECT_EQ(info.osFamily, expected->family) << set;
}

// The launcher ends at once, without a window, on Windows NT 4.0, and runs on the others.
TEST(WindowsVersion, LauncherEndsAtOnceOnlyOnNt4) {
    const char* set = std::getenv("KIT_WINDOWS_VERSION");
    ASSERT_NE(set, nullptr);
    const bool nt4 = std::string(set) == "nt40";
    const platform::ProgramHandle program = platform::StartProgram(STARTIVA_PATH, {"-L409"}, "");
    ASSERT_NE(program, platform::kNoProgram);
    int exitCode = -1;
    if (platform::WaitProgram(program, nt4 ? 20000 : 3000, &exitCode)) {
        if (nt4) {
            EXPECT_EQ(exitCode, kExitUnsupportedOs);
        } else {
            EXPECT_NE(exitCode, kExitUnsupportedOs) << set;
        }
    } else {
        platform::KillProgram(program);
        EXPECT_FALSE(nt4) << "the launcher still ran on NT 4.0";
    }
}

// Windows 95, 98 and Me take their own paths: TryEnterCriticalSection's fallback, the log
// append without FILE_APPEND_DATA. The NT line takes the system's calls. (Wine answers every call
// in every version setting, so only the choice, not a missing call, shows here.)
TEST(WindowsVersion, OlderFamilyPathsAreTakenOnlyOnWindows98) {
    const char* set = std::getenv("KIT_WINDOWS_VERSION");
    ASSERT_NE(set, nullptr);
    const bool win98 = std::string(set) == "win98";
    EXPECT_EQ(platform::NineXFamily(), win98) << set;

    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    ASSERT_TRUE(kit_try_enter_critical_section_slot(&section));  // resolves the slot
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
    const auto fallback = reinterpret_cast<void*>(kit_try_enter_critical_section_fallback);
    const auto system = reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "TryEnterCriticalSection"));
    EXPECT_EQ(reinterpret_cast<void*>(kit_try_enter_critical_section_slot),
              win98 ? fallback : system)
        << set;

    // The log append, whichever path the version chose, leaves every entry in order.
    const std::string folder = platform::MakeTemporaryFolder();
    ASSERT_FALSE(folder.empty());
    const std::string log = folder + "\\append.log";
    EXPECT_TRUE(platform::AppendWholeEntry(log, "one\r\n", 5));
    EXPECT_TRUE(platform::AppendWholeEntry(log, "two\r\n", 5));
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    EXPECT_EQ(text, "one\r\ntwo\r\n") << set;
    platform::RemoveFolderTree(folder);
}

}  // namespace
