// The launch sequence with stand-in libraries, a recording window layer and a fake system.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher/launch_sequence.h"
#include "platform/program_runner.h"
#include "test_support.h"

namespace launcher_test {
namespace {

using launcher::LaunchRequest;
using launcher::LaunchSequence;
using launcher::LaunchWaits;
using ::testing::ElementsAre;

// Short waits for everything but the test that proves the defaults.
const LaunchWaits kQuick{std::chrono::milliseconds(5), std::chrono::milliseconds(5)};

class LaunchSequenceTest : public ::testing::Test {
  protected:
    // Members are initialised in the order of their declaration, so programFiles must stay
    // declared before kit, which is made inside it.
    LaunchSequenceTest() : kit(MakeKitFolder(programFiles.path())) {
        system.programFiles = programFiles.str();
        system.ownFolder = own.str();
        windows.system = &system;
        platform::SetEnvironmentValue("TEST_SENSAT_LOG", sensatLog().string().c_str());
        platform::SetEnvironmentValue("TEST_LOCARN_LOG", locarnLog().string().c_str());
        platform::SetEnvironmentValue("TEST_SENSAT_DELAY_MS", "0");
    }
    ~LaunchSequenceTest() override {
        platform::SetEnvironmentValue("TEST_SENSAT_LOG", nullptr);
        platform::SetEnvironmentValue("TEST_LOCARN_LOG", nullptr);
        platform::SetEnvironmentValue("TEST_SENSAT_DELAY_MS", nullptr);
    }
    std::filesystem::path sensatLog() const { return logs.path() / "sensat.txt"; }
    std::filesystem::path locarnLog() const { return logs.path() / "locarn.txt"; }

    // The sequence is gone when this returns. A test that asks it something after the run, such as
    // its loaded address library, must build its own.
    void Run(const LaunchRequest& request, LaunchWaits waits = kQuick) {
        LaunchSequence sequence(windows, system, waits);
        sequence.Run(request);
    }

    TempFolder programFiles, own, logs;
    std::filesystem::path kit;
    FakeSystem system;
    RecordingWindows windows;
};

// An empty deviceId or page means that none was given. The flag picks the path: false goes through
// Sensat with a wait window, true through Locarn without one.
LaunchRequest Request(int language, std::string deviceId = "", std::string page = "",
                      bool useAddressLibrary = false) {
    LaunchRequest request;
    request.language = language;
    request.deviceId = std::move(deviceId);
    request.page = std::move(page);
    request.useAddressLibrary = useAddressLibrary;
    return request;
}

TEST_F(LaunchSequenceTest, AddressFromTheKitFolderOpensTheModemRoot) {
    InstallFixture("sensat_found", "Sensat", kit);
    // Detection that takes a while, so the wait window is repainted at least once before the
    // answer comes (an instant answer may be there before the first poll).
    platform::SetEnvironmentValue("TEST_SENSAT_DELAY_MS", "200");
    Run(Request(0x0C));
    // The list is compared whole, so an additional window or a changed order fails too. Languages
    // appear in hex without a prefix: 0x0C is logged as "c".
    EXPECT_THAT(windows.events, ElementsAre("hide", "wait:Startiva|text210/c", "destroy-wait",
                                            "open:http://192.168.1.254/", "end"));
    EXPECT_GE(windows.repaints, 1);
    // One load only: once the kit folder's library is found, the launcher's own folder is not
    // tried.
    ASSERT_EQ(system.loadedPaths.size(), 1u);
    EXPECT_NE(system.loadedPaths[0].find("TALIQ Nodra V7K8"), std::string::npos);
}

TEST_F(LaunchSequenceTest, AddressFromTheLaunchersOwnFolderOpensThePage) {
    InstallFixture("sensat_found", "Sensat", own.path());
    Run(Request(0x09, "", "index.htm"));
    EXPECT_THAT(windows.events, ElementsAre("hide", "wait:Startiva|text210/9", "destroy-wait",
                                            "open:http://192.168.1.254/index.htm", "end"));
    EXPECT_EQ(system.loadedPaths.size(), 2u);  // kit folder first, then here
}

// Without an id the export gets the registry subkey and a null id; with one it gets the id and a
// null subkey. The id is also copied into the record, which stays empty in the first case.
TEST_F(LaunchSequenceTest, DeviceIdChoosesTheArgumentsOfTheDetectionExport) {
    struct Case {
        const char* deviceId;
        const char* log;
    } cases[] = {
        {"", "subKey=Taliq\\NodraV7K8\ndeviceId=(null)\nrecordDeviceId=\n"},
        {"xyz", "subKey=(null)\ndeviceId=xyz\nrecordDeviceId=xyz\n"},
        {"{4D36E972-E325-11CE}",
         "subKey=(null)\ndeviceId={4D36E972-E325-11CE}\n"
         "recordDeviceId={4D36E972-E325-11CE}\n"},
    };
    InstallFixture("sensat_found", "Sensat", kit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceId);
        // Position 3 is the event after "hide", the wait window and "destroy-wait". With a shared
        // recorder it would still show the first case's result.
        RecordingWindows fresh;
        LaunchSequence sequence(fresh, system, kQuick);
        sequence.Run(Request(0x09, c.deviceId));
        // An exact match on every pass also needs each run to replace the log instead of adding to
        // it.
        EXPECT_EQ(ReadFile(sensatLog()), c.log);
        EXPECT_EQ(fresh.events.at(3), "open:http://192.168.1.254/");
    }
}

TEST_F(LaunchSequenceTest, DetectionFailuresShowTheFailureTextAfterTheWaitWindow) {
    struct Case {
        const char* variant;  // null: no library anywhere
        const char* why;
    } cases[] = {
        {nullptr, "no detection library in either folder"},
        {"sensat_failing", "the export returns non-zero"},
        {"sensat_noexport", "the library has no export Sensat"},
        {"sensat_unterminated", "the address has no terminator within its 16 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A folder for each case keeps a Sensat of the case before from answering, above all in a
        // case that wants no library.
        TempFolder folder;
        FakeSystem local = system;
        local.programFiles = folder.str();
        const std::filesystem::path kitHere = MakeKitFolder(folder.path());
        if (c.variant != nullptr) InstallFixture(c.variant, "Sensat", kitHere);
        RecordingWindows fresh;
        {
            LaunchSequence sequence(fresh, local, kQuick);
            sequence.Run(Request(0x15));
        }
        // The wait window must be gone before the failure appears, and every cause ends in the
        // same text.
        EXPECT_THAT(fresh.events, ElementsAre("hide", "wait:Startiva|text210/15", "destroy-wait",
                                              "failure:15|text200/15", "end"));
    }
}

// With neither folder known, no load may be attempted at all: a bare file name would leave the
// choice of folder to the system's library search. The user still gets the failure window.
TEST_F(LaunchSequenceTest, UnknownFoldersCountAsLibraryNotFound) {
    system.programFiles.clear();
    system.ownFolder.clear();
    Run(Request(0x09));
    EXPECT_TRUE(system.loadedPaths.empty());
    EXPECT_THAT(windows.events, ElementsAre("hide", "wait:Startiva|text210/9", "destroy-wait",
                                            "failure:9|text200/9", "end"));
}

// The library is installed and would answer, so the empty load list shows that the length alone
// stops the launch. The wait window has already come and gone by then, which puts the failure at
// position 3.
TEST_F(LaunchSequenceTest, OverlongDeviceIdIsRefusedBeforeDetection) {
    InstallFixture("sensat_found", "Sensat", kit);
    Run(Request(0x09, std::string(80, 'd')));
    EXPECT_TRUE(system.loadedPaths.empty());
    EXPECT_EQ(windows.events.at(3), "failure:9|text200/9");
    // 79 characters still fit.
    RecordingWindows fresh;
    LaunchSequence sequence(fresh, system, kQuick);
    sequence.Run(Request(0x09, std::string(79, 'd')));
    EXPECT_EQ(fresh.events.at(3), "open:http://192.168.1.254/");
}

TEST_F(LaunchSequenceTest, OverlongPageAddressIsNotOpenedCut) {
    InstallFixture("sensat_found", "Sensat", kit);
    // "http://192.168.1.254/" is 21 characters: 234 more make 255.
    Run(Request(0x09, "", std::string(234, 'p')));
    EXPECT_EQ(windows.events.at(3), "open:http://192.168.1.254/" + std::string(234, 'p'));
    RecordingWindows fresh;
    LaunchSequence sequence(fresh, system, kQuick);
    // One character more makes 21 + 235 = 256. Detection has succeeded here, yet the failure is
    // shown, because a shortened address would open a different page.
    sequence.Run(Request(0x09, "", std::string(235, 'p')));
    EXPECT_EQ(fresh.events.at(3), "failure:9|text200/9");
}

// The device id "ignored" must not turn up in the log, as this path has no use for it. Without a
// wait window the address is opened right after "hide".
TEST_F(LaunchSequenceTest, AddressLibraryGetsFiveArgumentsAndItsSettingsPath) {
    InstallFixture("locarn_found", "Locarn", own.path());
    Run(Request(0x0C, "ignored", "cfg.htm", true));
    EXPECT_THAT(windows.events, ElementsAre("hide", "open:http://10.0.0.138/cfg.htm", "end"));
    // The settings file is looked for in the folder the library was loaded from, here the
    // launcher's own.
    const std::string settings = (own.path() / "CpeCfgV7K8.ini").string();
    EXPECT_EQ(ReadFile(locarnLog()),
              "language=c\ncaller=Startiva\nsettings=" + settings + "\nreserved=0\n");
    EXPECT_FALSE(std::filesystem::exists(sensatLog()));
}

TEST_F(LaunchSequenceTest, AddressLibraryInTheKitFolderComesFirst) {
    InstallFixture("locarn_found", "Locarn", kit);
    // The copy in the own folder would fail, so an opened address can only have come from the kit
    // folder's.
    InstallFixture("locarn_failing", "Locarn", own.path());
    LaunchSequence sequence(windows, system, kQuick);
    sequence.Run(Request(0x09, "", "", true));
    EXPECT_THAT(windows.events, ElementsAre("hide", "open:http://10.0.0.138/", "end"));
    EXPECT_NE(ReadFile(locarnLog()).find((kit / "CpeCfgV7K8.ini").string()), std::string::npos);
    EXPECT_NE(sequence.AddressLibrary(), nullptr);  // stays loaded
}

// A library that is there but returns an error is reported to the user, whereas a missing one ends
// the launch silently.
TEST_F(LaunchSequenceTest, AddressLibraryFailureShowsTheFailureWithoutWaitWindow) {
    InstallFixture("locarn_failing", "Locarn", kit);
    Run(Request(0x19, "", "", true));
    EXPECT_THAT(windows.events, ElementsAre("hide", "failure:19|text200/19", "end"));
}

TEST_F(LaunchSequenceTest, MissingAddressLibraryEndsWithoutAnyWindow) {
    // A detection library beside it changes nothing: -I never falls back to it.
    InstallFixture("sensat_found", "Sensat", kit);
    Run(Request(0x09, "", "", true));
    EXPECT_THAT(windows.events, ElementsAre("hide", "end"));
    // A library without GetLocarness counts as missing too.
    InstallFixture("sensat_found", "Sensat", kit / "x");
    std::filesystem::rename(kit / "x" / platform::SharedLibraryFileName("Sensat"),
                            kit / platform::SharedLibraryFileName("Locarn"));
    RecordingWindows fresh;
    LaunchSequence sequence(fresh, system, kQuick);
    sequence.Run(Request(0x09, "", "", true));
    EXPECT_THAT(fresh.events, ElementsAre("hide", "end"));
}

// The mark is put in place for the opening of the address and taken away again, but only where the
// wizard exists and the family is below 6. A mark that was there before is neither rewritten nor
// deleted, so the registry ends as it began in every case.
TEST_F(LaunchSequenceTest, WizardMarkFollowsTheFamilyAndWhatTheRegistryHolds) {
    struct Case {
        int family;
        bool connectionWizard;
        bool markBefore;
        std::vector<std::string> registryLog;
        bool markAtOpen;
        std::size_t sleeps;
    } cases[] = {
        {3, true, false, {"read", "write:3:1 0 0 0 ", "delete"}, true, 1},  // Windows 98
        {3, true, true, {"read"}, true, 0},  // mark already there: left alone
        {5, true, false, {"read", "write:3:1 0 0 0 ", "delete"}, true, 1},
        {0, true, false, {"read", "write:3:1 0 0 0 ", "delete"}, true, 1},
        {6, true, false, {}, false, 0},  // Windows 2000 and later: untouched
        {9, true, false, {}, false, 0},
        {0, false, false, {}, false, 0},  // no such wizard on this OS (Linux)
    };
    InstallFixture("sensat_found", "Sensat", kit);
    for (const Case& c : cases) {
        SCOPED_TRACE("family " + std::to_string(c.family));
        FakeSystem local = system;
        local.family = c.family;
        local.connectionWizard = c.connectionWizard;
        if (c.markBefore) {
            const char one[4] = {1, 0, 0, 0};
            local.WriteRegistryValue(platform::kHkeyUsers, launcher::kWizardKey,
                                     launcher::kWizardValue, one, 4, 3);
            // Drops the entry of the preparing write, so that the log holds only what the sequence
            // itself does.
            local.registryLog.clear();
        }
        RecordingWindows fresh;
        // The recorder must look at this case's copy of the system, since markAtOpen is about the
        // registry held there and not about the fixture's.
        fresh.system = &local;
        LaunchSequence sequence(fresh, local, kQuick);
        sequence.Run(Request(0x09));
        EXPECT_EQ(fresh.events.at(3), "open:http://192.168.1.254/");
        EXPECT_EQ(local.registryLog, c.registryLog);
        EXPECT_EQ(fresh.markAtOpen, c.markAtOpen);
        EXPECT_EQ(local.HasWizardMark(), c.markBefore);
        // A sleep goes with a mark the sequence wrote itself: one in the three writing cases, none
        // in the others.
        EXPECT_EQ(local.sleeps.size(), c.sleeps);
    }
}

}  // namespace
}  // namespace launcher_test
