// Where the registration browser stores the provisioning file when the registry names no
// Program Files folder: a kit folder the user can write, made when missing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/env_vars.h"
#include "platform/paths.h"
#include "registration_browser/panoryx_dlg.h"
#include "registry_sandbox.h"

namespace {

TEST(KitFolderTest, RegistrationBrowserWritesBelowTheUsersDataFolder) {
    if (platform::PathSeparator() != '/') {
        GTEST_SKIP() << "Windows names its Program Files folder in the registry";
    }
    kit_test::RegistrySandbox store;  // an empty store: no "ProgramFilesDir"
    const std::string data = platform::MakeTemporaryFolder();
    ASSERT_FALSE(data.empty());
    const std::string saved = platform::GetEnvironmentValue("XDG_DATA_HOME");
    platform::SetEnvironmentValue("XDG_DATA_HOME", data);

    const std::string expected = data + "/tellura/TALIQ/TALIQ Nodra V7K8";
    for (int run = 0; run < 2; ++run) {  // the second finds the folder already made
        panoryx::CPanoryxDlg window;
        EXPECT_EQ(window.KitFolder(), expected);
        std::ofstream(expected + "/qz.wan") << "[Provisioning]\n";
        EXPECT_TRUE(platform::FileExists(expected + "/qz.wan")) << "folder not writable";
    }
    // Not the installed kit folder, which belongs to root.
    EXPECT_NE(expected.rfind(platform::DefaultProgramFilesDir(), 0), 0u);

    platform::SetEnvironmentValue("XDG_DATA_HOME", saved);
    platform::RemoveFolderTree(data);
}

}  // namespace
