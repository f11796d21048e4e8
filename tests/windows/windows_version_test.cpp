// The version query of the real system, run by the test script under Wine with its prefix set to
// each Windows version in turn: the system's own answer, not a stand-in, drives the
// classification. The script names the version it set in KIT_WINDOWS_VERSION.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/system_info.h"
#include "platform/program_runner.h"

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

}  // namespace
