// The connection-wizard mark with the family from the real version query: run by the test
// script with the Wine prefix set to each Windows version (named in KIT_WINDOWS_VERSION). The
// mark stands while the page opens on the systems before Windows 2000, and not after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/launch_sequence.h"
#include "test_support.h"

namespace launcher_test {
namespace {

TEST(WizardMarkOnThisWindows, SetAroundThePageOnlyBeforeWindows2000) {
    const char* set = std::getenv("KIT_WINDOWS_VERSION");
    ASSERT_NE(set, nullptr) << "KIT_WINDOWS_VERSION names the version the prefix is set to";
    const std::string version = set;
    const bool before2000 = version == "win98" || version == "nt40";

    TempFolder programFiles, own;
    const std::filesystem::path kit = MakeKitFolder(programFiles.path());
    InstallFixture("sensat_found", "Sensat", kit);
    FakeSystem system;
    system.programFiles = programFiles.str();
    system.ownFolder = own.str();
    system.family = launcher::RealLauncherSystem().OsFamily();
    RecordingWindows windows;
    windows.system = &system;

    launcher::LaunchSequence sequence(windows, system,
                                      {std::chrono::milliseconds(5), std::chrono::milliseconds(5)});
    launcher::LaunchRequest request;
    request.language = 0x09;
    sequence.Run(request);

    ASSERT_GE(windows.events.size(), 4u);
    EXPECT_EQ(windows.events.at(3), "open:http://192.168.1.254/");
    EXPECT_EQ(windows.markAtOpen, before2000) << version << ", family " << system.family;
    const std::vector<std::string> expectedLog =
        before2000 ? std::vector<std::string>{"read", "write:3:1 0 0 0 ", "delete"}
                   : std::vector<std::string>{};
    EXPECT_EQ(system.registryLog, expectedLog) << version;
    EXPECT_FALSE(system.HasWizardMark());  // never left behind
}

}  // namespace
}  // namespace launcher_test
