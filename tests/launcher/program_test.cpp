// Whole runs of the built launcher: the address opened through the system's real handler,
// the silent end without the address library, the second start, the failure window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "common/registry_helper.h"
#include "common/system_info.h"
#include "launcher/startup.h"
#include "platform/current_directory.h"
#include "platform/single_instance.h"
#include "test_support.h"
#include "window_driver.h"

namespace launcher_test {
namespace {

constexpr int kRunLimitMs = 60000;  // a run that takes longer has hung

std::string BinaryPath(const std::string& name) {
    return platform::JoinPath(KIT_LAUNCHER_BIN, name);
}
const char kStartivaFile[] = "Startiva" KIT_EXE_SUFFIX;

// Waits for a file the browser stand-in writes; it runs detached from the launcher.
std::string WaitForFile(const std::filesystem::path& path) {
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ReadFile(path);
}

// The windows a user would have to look at: the main dialog's own flash between its creation
// (its template is visible) and the launch sequence hiding it carries no message of the launch
// and is left out; a slow display may or may not catch it.
std::vector<SeenWindow> MessagesShown(const std::vector<SeenWindow>& seen) {
    std::vector<SeenWindow> shown;
    for (const SeenWindow& window : seen) {
        const bool mainDialogFlash = window.kind == "wait" && window.title == "Startiva" &&
                                     window.text.rfind("Lancement de la configuration", 0) == 0;
        if (!mainDialogFlash) shown.push_back(window);
    }
    return shown;
}

class LauncherProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!WindowsAvailable()) GTEST_SKIP() << "no display for windows";
        // The single-instance guard's lock file lives in the runtime directory on Linux, which
        // counts only when it is closed to others, as a session's is.
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
        platform::SetEnvironmentValue("XDG_RUNTIME_DIR", runtime.str().c_str());
        // Linux: a registry store of this test's own (Windows keeps its registry).
        platform::SetEnvironmentValue("TELLURA_REGISTRY",
                                      (runtime.path() / "registry.db").string().c_str());
        platform::SetEnvironmentValue("TEST_SENSAT_LOG",
                                      (logs.path() / "sensat.txt").string().c_str());
        InstallAddressRecorder(KIT_LAUNCHER_BIN, addressLog().string());
        // The launcher runs from a folder of its own, as installed: the build folder beside it
        // holds libraries that the launcher would take as its own.
        std::filesystem::copy_file(BinaryPath(kStartivaFile), own.path() / kStartivaFile);
        // The kit folder below Program Files, where the launcher loads its libraries from.
        // Where the registry names no Program Files folder (this test's own Linux store) the
        // test names one.
        std::string programFiles;
        if (!common::SystemInfo().GetSpecialFolder(3, &programFiles)) {
            programFiles = ownProgramFiles.str();
            ASSERT_TRUE(common::RegistryHelper::WriteValue(
                platform::kHkeyLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion",
                "ProgramFilesDir", programFiles.c_str(),
                static_cast<std::uint32_t>(programFiles.size() + 1), platform::kRegSz));
        }
        kitParent = std::filesystem::path(programFiles) / "TALIQ";
        kitParentExisted = std::filesystem::exists(kitParent);
        kit = MakeKitFolder(programFiles);
    }
    void TearDown() override {
        std::error_code ignored;
        if (kitParentExisted) {
            std::filesystem::remove_all(kit, ignored);
        } else if (!kitParent.empty()) {
            std::filesystem::remove_all(kitParent, ignored);
        }
        RemoveAddressRecorder();
        platform::SetEnvironmentValue("TEST_SENSAT_LOG", nullptr);
        platform::SetEnvironmentValue("TEST_SENSAT_DELAY_MS", nullptr);
        platform::SetEnvironmentValue("TELLURA_REGISTRY", nullptr);
    }
    std::filesystem::path addressLog() const { return logs.path() / "address.txt"; }

    // Runs Startiva in `folder` to its end; its exit code.
    int Run(const std::vector<std::string>& arguments, const TempFolder& folder) {
        const platform::ProgramHandle program =
            platform::StartProgram(Startiva(), arguments, folder.str());
        EXPECT_NE(program, platform::kNoProgram);
        int exitCode = -1;
        if (!platform::WaitProgram(program, kRunLimitMs, &exitCode)) {
            platform::KillProgram(program);
            ADD_FAILURE() << "Startiva did not end";
        }
        return exitCode;
    }

    std::string Startiva() const { return (own.path() / kStartivaFile).string(); }

    TempFolder runtime, logs, folder, own, ownProgramFiles;
    std::filesystem::path kit, kitParent;
    bool kitParentExisted = true;
};

TEST_F(LauncherProgramTest, FoundAddressOpensExactlyTheModemPage) {
    struct Case {
        std::vector<std::string> arguments;
        const char* address;
        const char* sensatLog;
    } cases[] = {
        {{"-L409"}, "http://192.168.1.254/", "subKey=Taliq\\NodraV7K8\ndeviceId=(null)\n"},
        {{"-Sindex.htm", "-D"},
         "http://192.168.1.254/index.htm",
         "subKey=Taliq\\NodraV7K8\ndeviceId=(null)\n"},
        {{"-Dxyz", "-Sa/b.htm"}, "http://192.168.1.254/a/b.htm", "subKey=(null)\ndeviceId=xyz\n"},
    };
    InstallFixture("sensat_found", "Sensat", kit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::filesystem::remove(addressLog());
        EXPECT_EQ(Run(c.arguments, folder), launcher::kExitRan);
        EXPECT_EQ(WaitForFile(addressLog()), c.address);
        EXPECT_EQ(ReadFile(logs.path() / "sensat.txt").rfind(c.sensatLog, 0), 0u)
            << ReadFile(logs.path() / "sensat.txt");
    }
}

// A library in the folder the launcher is started from is never loaded: the kit folder's
// serves, and without one there the launcher's own folder's.
TEST_F(LauncherProgramTest, ALibraryPlantedInTheCurrentDirectoryIsNeverLoaded) {
    InstallFixture("sensat_found", "Sensat", kit);
    InstallFixture("sensat_failing", "Sensat", folder.path());
    EXPECT_EQ(Run({"-L409", "-Skit.htm"}, folder), launcher::kExitRan);
    EXPECT_EQ(WaitForFile(addressLog()), "http://192.168.1.254/kit.htm");

    // No Sensat in the kit folder: one beside the launcher serves.
    std::filesystem::remove(kit / platform::SharedLibraryFileName("Sensat"));
    std::filesystem::remove(addressLog());
    InstallFixture("sensat_found", "Sensat", own.path());
    EXPECT_EQ(Run({"-L409", "-Sown.htm"}, folder), launcher::kExitRan);
    EXPECT_EQ(WaitForFile(addressLog()), "http://192.168.1.254/own.htm");

    // Neither there nor beside the launcher: the planted one that would answer is not called.
    // The launcher reports the failure in a window; the run is stopped once it has had the
    // time to call an export.
    std::filesystem::remove(own.path() / platform::SharedLibraryFileName("Sensat"));
    std::filesystem::remove(addressLog());
    std::filesystem::remove(logs.path() / "sensat.txt");
    InstallFixture("sensat_found", "Sensat", folder.path());
    const platform::ProgramHandle program =
        platform::StartProgram(Startiva(), {"-L409", "-Dabc"}, folder.str());
    ASSERT_NE(program, platform::kNoProgram);
    int exitCode = -1;
    bool ended = false;
    for (int i = 0; i < 50 && !ended && !std::filesystem::exists(logs.path() / "sensat.txt"); ++i) {
        ended = platform::WaitProgram(program, 100, &exitCode);
    }
    if (!ended && !platform::WaitProgram(program, 2000, &exitCode)) platform::KillProgram(program);
    EXPECT_FALSE(std::filesystem::exists(logs.path() / "sensat.txt"))
        << "the library in the current directory was called";
    EXPECT_FALSE(std::filesystem::exists(addressLog()));
}

TEST_F(LauncherProgramTest, AddressLibraryReadsTheSettingsFileBesideIt) {
    std::filesystem::copy_file(BinaryPath(platform::SharedLibraryFileName("Locarn")),
                               kit / platform::SharedLibraryFileName("Locarn"));
    std::ofstream(kit / "CpeCfgV7K8.ini") << "[Locarn]\nModemAddress=192.168.7.1\n";
    EXPECT_EQ(Run({"-Ixyz", "-Sstatus.htm"}, folder), launcher::kExitRan);
    EXPECT_EQ(WaitForFile(addressLog()), "http://192.168.7.1/status.htm");
}

TEST_F(LauncherProgramTest, MissingAddressLibraryEndsWithoutAnyWindow) {
    InstallFixture("sensat_found", "Sensat", kit);  // never used with -I
    const platform::ProgramHandle program =
        platform::StartProgram(Startiva(), {"-I"}, folder.str());
    WindowDriver driver(program);
    int exitCode = -1;
    ASSERT_TRUE(platform::WaitProgram(program, kRunLimitMs, &exitCode));
    EXPECT_EQ(exitCode, launcher::kExitRan);
    const std::vector<SeenWindow> shown = MessagesShown(driver.Stop());
    EXPECT_TRUE(shown.empty()) << shown.size() << " window(s), the first titled \""
                               << (shown.empty() ? "" : shown.front().title) << "\"";
    EXPECT_FALSE(std::filesystem::exists(logs.path() / "sensat.txt"));
    EXPECT_FALSE(std::filesystem::exists(addressLog()));
}

TEST_F(LauncherProgramTest, SecondStartEndsAtOnceWhileTheFirstRuns) {
    InstallFixture("sensat_found", "Sensat", kit);
    platform::SetEnvironmentValue("TEST_SENSAT_DELAY_MS", "4000");
    const platform::ProgramHandle first =
        platform::StartProgram(Startiva(), {"-L409"}, folder.str());
    ASSERT_NE(first, platform::kNoProgram);
    for (int i = 0; i < 500 && !platform::InstanceGuardHeld(launcher::kInstanceMutexName); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(platform::InstanceGuardHeld(launcher::kInstanceMutexName));

    const platform::ProgramHandle second =
        platform::StartProgram(Startiva(), {"-L409"}, folder.str());
    WindowDriver secondWindows(second);
    int secondExit = -1;
    ASSERT_TRUE(platform::WaitProgram(second, kRunLimitMs, &secondExit));
    EXPECT_EQ(secondExit, launcher::kExitAlreadyRunning);
    EXPECT_TRUE(secondWindows.Stop().empty());

    int firstExit = -1;
    ASSERT_TRUE(platform::WaitProgram(first, kRunLimitMs, &firstExit));
    EXPECT_EQ(firstExit, launcher::kExitRan);
    EXPECT_EQ(WaitForFile(addressLog()), "http://192.168.1.254/");

    // Once the first has ended, a new start runs normally.
    platform::SetEnvironmentValue("TEST_SENSAT_DELAY_MS", "0");
    std::filesystem::remove(addressLog());
    EXPECT_EQ(Run({"-L409"}, folder), launcher::kExitRan);
    EXPECT_EQ(WaitForFile(addressLog()), "http://192.168.1.254/");
}

// Only where the driver can read another program's windows (Windows); with GTK the same
// windows are read in this process by the window tests.
TEST_F(LauncherProgramTest, NoDetectionLibraryShowsTheFailureAndEndsAfterOk) {
    if (!DriverSeesOtherPrograms()) GTEST_SKIP() << "windows of other programs not readable";
    const platform::ProgramHandle program =
        platform::StartProgram(Startiva(), {"-L409"}, folder.str());
    WindowDriver driver(program);
    int exitCode = -1;
    ASSERT_TRUE(platform::WaitProgram(program, kRunLimitMs, &exitCode));
    EXPECT_EQ(exitCode, launcher::kExitRan);
    const std::vector<SeenWindow> seen = driver.Stop();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().kind, "failure");
    EXPECT_EQ(seen.back().title, "");
    EXPECT_EQ(seen.back().text,
              "Unable to connect to Tellura.\nCheck that your Tellura is correctly connected to "
              "your computer, then restart it.");
    EXPECT_FALSE(std::filesystem::exists(addressLog()));
}

}  // namespace
}  // namespace launcher_test
