// The launch sequence's own waits at their real defaults: the 1000 ms wait-loop slice and the
// 5000 ms that the connection-wizard mark stays after the page was opened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher/launch_sequence.h"
#include "platform/program_runner.h"
#include "test_support.h"

namespace launcher_test {
namespace {

using ::testing::ElementsAre;

TEST(LaunchWaits, RealDefaults) {
    TempFolder programFiles, own;
    InstallFixture("sensat_found", "Sensat", MakeKitFolder(programFiles.path()));
    platform::SetEnvironmentValue("TEST_SENSAT_DELAY_MS", "1500");
    FakeSystem system;
    system.programFiles = programFiles.str();
    system.ownFolder = own.str();
    system.family = 2;  // Windows 95: the mark is set and removed again
    system.sleepForReal = true;
    RecordingWindows windows;
    windows.system = &system;
    {
        launcher::LaunchSequence sequence(windows, system, launcher::LaunchWaits{});
        launcher::LaunchRequest request;
        request.language = 0x09;
        sequence.Run(request);
    }
    platform::SetEnvironmentValue("TEST_SENSAT_DELAY_MS", nullptr);
    EXPECT_EQ(windows.events.at(3), "open:http://192.168.1.254/");
    // A detection of 1.5 s seen through 1 s slices: the wait window was repainted twice.
    EXPECT_EQ(windows.repaints, 2);
    EXPECT_THAT(system.sleeps, ElementsAre(std::chrono::milliseconds(5000)));
    EXPECT_TRUE(windows.markAtOpen);
    EXPECT_FALSE(system.HasWizardMark());
}

}  // namespace
}  // namespace launcher_test
