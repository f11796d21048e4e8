// The user's folders on Linux: one rule for the trace folder, the data folder, the desktop-entry
// folder and the registry store, the same answer everywhere when there is no home.
#include <gtest/gtest.h>

#include <string>

#include "platform/env_vars.h"
#include "platform/os_info.h"
#include "platform/paths.h"
#include "platform/posix/xdg_dirs.h"
#include "platform/registry.h"

namespace {

using namespace platform;

class SavedVariables {
  public:
    SavedVariables() {
        for (int i = 0; i < kCount; ++i) values_[i] = GetEnvironmentValue(kNames[i]);
    }
    ~SavedVariables() {
        for (int i = 0; i < kCount; ++i) SetEnvironmentValue(kNames[i], values_[i]);
    }
    void Set(const char* state, const char* data, const char* home) {
        SetEnvironmentValue("TELLURA_STATE_DIR", "");
        SetEnvironmentValue("TELLURA_REGISTRY", "");
        SetEnvironmentValue("XDG_STATE_HOME", state);
        SetEnvironmentValue("XDG_DATA_HOME", data);
        SetEnvironmentValue("HOME", home);
    }

  private:
    static constexpr int kCount = 5;
    static constexpr const char* kNames[kCount] = {"TELLURA_STATE_DIR", "TELLURA_REGISTRY",
                                                   "XDG_STATE_HOME", "XDG_DATA_HOME", "HOME"};
    std::string values_[kCount];
};

TEST(XdgFolders, TheRule) {
    SavedVariables saved;
    struct Case {
        const char* xdg;
        const char* home;
        bool found;
        const char* state;  // the state folder; the data folder ends in share instead
    };
    const Case cases[] = {
        {"/x/", "/home/u", true, "/x"},
        {"relative", "/home/u/", true, "/home/u/.local/state"},
        {"", "/home/u", true, "/home/u/.local/state"},
        {"", "", false, ""},
        {"/x", "", true, "/x"},
    };
    for (const Case& c : cases) {
        saved.Set(c.xdg, c.xdg, c.home);
        std::string state, data;
        EXPECT_EQ(xdg::UserFolder(xdg::Folder::State, &state), c.found) << c.xdg << c.home;
        EXPECT_EQ(xdg::UserFolder(xdg::Folder::Data, &data), c.found) << c.xdg << c.home;
        if (!c.found) continue;
        EXPECT_EQ(state, c.state);
        std::string expectedData = c.state;
        if (c.xdg[0] != '/') expectedData.replace(expectedData.size() - 5, 5, "share");
        EXPECT_EQ(data, expectedData);
    }
}

TEST(XdgFolders, WithoutAHomeNothingIsMadeAtTheRoot) {
    SavedVariables saved;
    saved.Set("", "", "");
    EXPECT_EQ(WindowsDirectory(), "");
    EXPECT_EQ(DefaultWritableProgramFilesDir(), "");
    std::string folder = "unchanged";
    EXPECT_FALSE(StartMenuProgramsFolder(false, &folder));
    EXPECT_EQ(folder, "unchanged");
    RegKey key = 0;
    EXPECT_FALSE(RegCreate(kHkeyCurrentUser, "Software\\Taliq\\NoHome", &key));
}

TEST(XdgFolders, FoldersAreMadeForThisUser) {
    const std::string root = MakeTemporaryFolder();
    ASSERT_FALSE(root.empty());
    EXPECT_TRUE(xdg::MakeUserFolders(root + "/a/b/c"));
    EXPECT_TRUE(xdg::MakeUserFolders(root + "/a/b/c"));  // already there
    EXPECT_FALSE(xdg::MakeUserFolders(""));
    RemoveFolderTree(root);
}

}  // namespace
