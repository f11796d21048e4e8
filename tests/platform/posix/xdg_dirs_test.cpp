// The user's folders on Linux: one rule for the trace folder, the data folder, the desktop-entry
// folder and the registry store, the same answer everywhere when there is no home.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// The account's home as the password database gives it, when it is a folder: what a process
// started without HOME must use.
std::string AccountHome() {
    const passwd* entry = getpwuid(getuid());
    if (entry == nullptr || entry->pw_dir == nullptr) return std::string();
    struct stat info;
    const std::string dir = entry->pw_dir;
    if (dir.empty() || dir == "/" || stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::string();
    }
    return dir;
}

TEST(XdgFolders, TheRule) {
    SavedVariables saved;
    const std::string account = AccountHome();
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
    // No HOME at all (a service, "env -i"): the account's home, never the root of the file
    // system.
    saved.Set("", "", "");
    std::string state, data;
    ASSERT_EQ(xdg::UserFolder(xdg::Folder::State, &state), !account.empty()) << state;
    ASSERT_EQ(xdg::UserFolder(xdg::Folder::Data, &data), !account.empty()) << data;
    if (account.empty()) GTEST_SKIP() << "this account has no home folder to find";
    EXPECT_EQ(state, account + "/.local/state");
    EXPECT_EQ(data, account + "/.local/share");
    EXPECT_EQ(WindowsDirectory(), account + "/.local/state/tellura");
}

// An account without a home: in the password database, or with a home that does not exist.
TEST(XdgFolders, WithoutAHomeNothingIsMadeAtTheRoot) {
    if (geteuid() != 0) GTEST_SKIP() << "taking another account needs root";
    // An account the password database does not know, and one whose home is missing.
    uid_t unknown = 47311;
    while (getpwuid(unknown) != nullptr) ++unknown;
    const passwd* nobody = getpwnam("nobody");
    std::vector<uid_t> accounts{unknown};
    if (nobody != nullptr && access(nobody->pw_dir, F_OK) != 0) accounts.push_back(nobody->pw_uid);
    for (uid_t account : accounts) {
        SCOPED_TRACE(account);
        const pid_t child = fork();
        if (child == 0) {
            SavedVariables saved;
            saved.Set("", "", "");
            if (setgid(65534) != 0 || setuid(account) != 0) _exit(10);
            std::string folder = "unchanged";
            RegKey key = 0;
            const int code = WindowsDirectory() != ""                               ? 11
                             : DefaultWritableProgramFilesDir() != ""               ? 12
                             : StartMenuProgramsFolder(false, &folder)              ? 13
                             : folder != "unchanged"                                ? 14
                             : RegCreate(kHkeyCurrentUser, "Software\\Taliq", &key) ? 15
                             : access("/.local", F_OK) == 0                         ? 16
                                                                                    : 0;
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no account change, 11 to 15 a folder or key "
                                             "was made up, 16 a folder at the root";
    }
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
