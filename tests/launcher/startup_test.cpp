// Start-up of the launcher: refusal, the single-instance guard and the dialog's fields.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher/startup.h"
#include "platform/single_instance.h"
#include "test_support.h"

namespace launcher_test {
namespace {

using launcher::CConfyrExeApp;
using launcher::CConfyrExeDlg;
using ::testing::ElementsAre;

// Records the order of start-up; the dialog is not run, its fields are written down.
class RecordingHost : public launcher::StartupHost {
  public:
    // Only this call, the guard's two and the dialog write a step; the language, icon and system
    // calls leave none, so the compared lists stay short.
    int OsFamily() override {
        steps.push_back("family");
        return family;
    }
    // otherInstance wins if both flags are set. The 42 is an arbitrary lock that must come back in
    // ReleaseInstance.
    platform::InstanceLock AcquireInstance(const char* name) override {
        steps.push_back(std::string("acquire:") + name);
        if (otherInstance) return platform::kNoInstanceLock;
        if (guardUnavailable) return platform::kInstanceGuardUnavailable;
        held = true;
        return 42;
    }
    void ReleaseInstance(platform::InstanceLock lock) override {
        steps.push_back("release:" + std::to_string(lock));
        held = false;
    }
    // The dialog is expected to get 7 from 0x407: only the primary language is kept, just as
    // "-L40c" becomes c.
    int UserLanguage() override { return 0x407; }
    // The address of a member serves as the icon, so the dialog's pointer can be compared without
    // loading a real one.
    void* LoadLauncherIcon() override { return &icon; }
    launcher::LauncherSystem& System() override { return system; }
    // Writes the fields down at the moment of the call, with held among them, which proves that
    // the guard is taken before the dialog and released after it.
    void RunMainDialog(CConfyrExeDlg& dialog) override {
        char fields[256];
        std::snprintf(
            fields, sizeof fields, "dialog:held=%d first=%d lang=%x dev=%s page=%s I=%d icon=%d",
            held, dialog.m_bFirstShow, dialog.m_nLanguage, dialog.m_szDeviceId.c_str(),
            dialog.m_szPage.c_str(), dialog.m_bUseAddressLibrary, dialog.m_hIcon == &icon);
        steps.push_back(fields);
    }

    int family = 7;
    bool otherInstance = false;
    bool guardUnavailable = false;
    bool held = false;
    int icon = 0;
    FakeSystem system;
    std::vector<std::string> steps;
};

TEST(Startup, UnsupportedFamiliesEndBeforeTheInstanceTest) {
    for (int family : {1, 5}) {
        RecordingHost host;
        host.family = family;
        // With another instance present as well, a guard test made too early would show up as the
        // wrong exit code and an additional step.
        host.otherInstance = true;
        CConfyrExeApp app(host, "-L40c");
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.ExitCode(), launcher::kExitUnsupportedOs);
        EXPECT_THAT(host.steps, ElementsAre("family"));
    }
}

TEST(Startup, AnotherInstanceEndsAtOnceWithoutDialog) {
    RecordingHost host;
    host.otherInstance = true;
    CConfyrExeApp app(host, "");
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.ExitCode(), launcher::kExitAlreadyRunning);
    // No release follows, since the lock was never obtained.
    EXPECT_THAT(host.steps, ElementsAre("family", "acquire:NODRAV7K8_RemoteHttpCfg_Running"));
}

TEST(Startup, WithoutAnyPlaceForTheGuardTheLauncherStillRuns) {
    RecordingHost host;
    host.guardUnavailable = true;
    CConfyrExeApp app(host, "-L409");
    // InitInstance returns false even after a normal run, so only the exit code tells the endings
    // apart.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.ExitCode(), launcher::kExitRan);
    ASSERT_EQ(host.steps.size(), 4u);
    // The value for an unavailable guard is handed back like a real lock, so ReleaseInstanceGuard
    // has to accept it.
    EXPECT_EQ(host.steps[3], "release:-2");
}

// An empty command line takes the user's language, but an unreadable "-Lzz" gives 0 and does not
// fall back to it. "-D" alone leaves the id empty, and of two "-S" the last one counts.
TEST(Startup, DialogRunsWithItsFieldsWhileTheGuardIsHeld) {
    struct Case {
        int family;
        const char* commandLine;
        const char* dialog;
    } cases[] = {
        {0, "-L40c -Dxyz -Sa.htm -I", "dialog:held=1 first=1 lang=c dev=xyz page=a.htm I=1 icon=1"},
        {2, "", "dialog:held=1 first=1 lang=7 dev= page= I=0 icon=1"},  // user's language
        {9, "-Lzz -D -Sx -Sy", "dialog:held=1 first=1 lang=0 dev= page=y I=0 icon=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        RecordingHost host;
        host.family = c.family;
        CConfyrExeApp app(host, c.commandLine);
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.ExitCode(), launcher::kExitRan);
        EXPECT_THAT(host.steps, ElementsAre("family", "acquire:NODRAV7K8_RemoteHttpCfg_Running",
                                            c.dialog, "release:42"));
    }
}

// The platform guard itself: held while taken, free again after its release, also when
// taken from this process (a second start is another process, but must see it the same way).
TEST(SingleInstanceGuard, HeldUntilReleased) {
    // A name of its own, so that a launcher running on the same machine does not disturb the test.
    const char* name = "Tellura_launcher_test_guard";
    ASSERT_FALSE(platform::InstanceGuardHeld(name));
    const platform::InstanceLock lock = platform::AcquireInstanceGuard(name);
    // Real locks are zero or above, which keeps them apart from the negative value for an
    // unavailable guard.
    ASSERT_GE(lock, 0);
    EXPECT_TRUE(platform::InstanceGuardHeld(name));
    // A second take while it is held fails: the test and the take are one step.
    EXPECT_EQ(platform::AcquireInstanceGuard(name), platform::kNoInstanceLock);
    platform::ReleaseInstanceGuard(lock);
    EXPECT_FALSE(platform::InstanceGuardHeld(name));
    const platform::InstanceLock again = platform::AcquireInstanceGuard(name);
    // The name can be taken again at once, so the release leaves nothing behind that blocks the
    // next start.
    EXPECT_GE(again, 0);
    platform::ReleaseInstanceGuard(again);
    platform::ReleaseInstanceGuard(platform::kNoInstanceLock);  // harmless
    platform::ReleaseInstanceGuard(platform::kInstanceGuardUnavailable);
}

}  // namespace
}  // namespace launcher_test
