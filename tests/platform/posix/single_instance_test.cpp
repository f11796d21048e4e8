// The single-instance guard on Linux: one winner among quick starts, and a lock file that no
// other user can hold or redirect.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/env_vars.h"
#include "platform/single_instance.h"

namespace {

using namespace platform;

// Each test steers where the lock goes through XDG_RUNTIME_DIR and TMPDIR, calls
// AcquireInstanceGuard, and then judges the result by exit codes or by what lies in the file
// system. The fixture blanks the first variable and points the second at a new folder, so own_ is
// where the lock folder is expected. Three results are told apart: a lock of zero or more,
// kNoInstanceLock when another process holds the guard, and kInstanceGuardUnavailable when the
// folder or lock file is unfit.
const char kGuard[] = "Tellura_guard_test";

// Points the guard at a fresh temporary folder with no runtime directory, restoring both.
class GuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedRuntime_ = GetEnvironmentValue("XDG_RUNTIME_DIR");
        savedTemporary_ = GetEnvironmentValue("TMPDIR");
        base_ = MakeTemporaryFolder();
        // A fatal failure here makes googletest skip the test body, so no test works with an own_
        // that would lie at the root of the file system.
        ASSERT_FALSE(base_.empty());
        SetEnvironmentValue("XDG_RUNTIME_DIR", "");
        SetEnvironmentValue("TMPDIR", base_);
        // Only the name is worked out here, for example base_ + "/tellura-1000" for user id 1000.
        // The guard makes the folder, or a test plants something in its place first.
        own_ = base_ + "/tellura-" + std::to_string(getuid());
    }
    void TearDown() override {
        SetEnvironmentValue("XDG_RUNTIME_DIR", savedRuntime_);
        SetEnvironmentValue("TMPDIR", savedTemporary_);
        RemoveFolderTree(base_);
    }
    std::string savedRuntime_, savedTemporary_, base_, own_;
};

TEST_F(GuardTest, OfManyProcessesStartingAtOnceExactlyOneHoldsTheGuard) {
    constexpr int kProcesses = 16;
    // Nothing is ever written to these pipes. They signal by end of file: a read returns 0 once
    // every process has closed its copy of the write end.
    int gate[2];
    int done[2];
    int hold[2];
    ASSERT_EQ(pipe(gate), 0);
    ASSERT_EQ(pipe(done), 0);
    ASSERT_EQ(pipe(hold), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A child that kept its inherited write ends of gate and hold would block its own
            // reads, and those of its siblings, for ever.
            close(gate[1]);
            close(done[0]);
            close(hold[1]);
            char go = 0;
            if (read(gate[0], &go, 1) != 0) _exit(5);
            const InstanceLock lock = AcquireInstanceGuard(kGuard);
            // Winners hold on until every process has tried.
            if (lock >= 0) {
                // This must come before the read on hold. The parent closes hold[1] only after
                // done has reached end of file, so a winner still keeping done[1] open would leave
                // both sides waiting.
                close(done[1]);
                char end = 0;
                if (read(hold[0], &end, 1) != 0) _exit(6);
                // _exit skips the exit handlers and stdio buffers copied from the parent. The code
                // is the child's whole report: 0 held, 1 refused, 2 another result, 5 or 6 a pipe
                // read that did not end in end of file.
                _exit(0);
            }
            close(done[1]);
            _exit(lock == kNoInstanceLock ? 1 : 2);
        }
        children.push_back(child);
    }
    close(gate[0]);
    // The parent's own copy has to go as well, or its read on done would never return.
    close(done[1]);
    close(hold[0]);
    close(gate[1]);  // all go
    char end = 0;
    EXPECT_EQ(read(done[0], &end, 1), 0);  // every process has tried
    close(done[0]);
    close(hold[1]);  // the winner may end
    int winners = 0, refused = 0;
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Codes other than 0 and 1 are counted nowhere, so a single child that fails otherwise
        // leaves the sum below 16 and one of the checks below fails.
        if (WEXITSTATUS(status) == 0) ++winners;
        if (WEXITSTATUS(status) == 1) ++refused;
    }
    EXPECT_EQ(winners, 1);
    EXPECT_EQ(refused, kProcesses - 1);
}

TEST_F(GuardTest, WithoutARuntimeDirectoryTheLockLivesInAFolderOnlyTheUserMayWrite) {
    const InstanceLock lock = AcquireInstanceGuard(kGuard);
    ASSERT_GE(lock, 0);
    struct stat info;
    // lstat does not follow links, so a link to a suitable folder would not pass as a directory.
    ASSERT_EQ(lstat(own_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
    ReleaseInstanceGuard(lock);
}

TEST_F(GuardTest, ARuntimeDirectoryIsUsedOnlyWhenItIsTheUsersOwnAndPrivate) {
    const std::string runtime = base_ + "/run";
    const std::string lockInRuntime = runtime + "/" + kGuard + ".lock";
    const std::string lockInOwn = own_ + "/" + kGuard + ".lock";
    const struct {
        const char* title;
        mode_t mode;      // of the runtime folder
        bool otherOwner;  // the folder belongs to another account (root only)
        bool used;        // the lock goes there; else to the user's own temporary folder
    } cases[] = {
        {"the user's own, mode 0700", 0700, false, true},
        {"one others may write", 0777, false, false},
        {"one others may read and enter", 0755, false, false},
        {"another account's", 0700, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.otherOwner && geteuid() != 0) continue;
        // Both places are cleared for each row, so a lock file left by the row before cannot
        // satisfy the checks.
        RemoveFolderTree(runtime);
        RemoveFolderTree(own_);
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        // mkdir's mode is cut by the umask: with 022, a request for 0777 would give 0755. chmod
        // sets the exact mode.
        ASSERT_EQ(chmod(runtime.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
        }
        SetEnvironmentValue("XDG_RUNTIME_DIR", runtime);
        const InstanceLock lock = AcquireInstanceGuard(kGuard);
        EXPECT_GE(lock, 0);
        // Together the two checks demand the lock file in exactly one of the places.
        EXPECT_EQ(access(lockInRuntime.c_str(), F_OK) == 0, c.used);
        EXPECT_EQ(access(lockInOwn.c_str(), F_OK) == 0, !c.used);
        ReleaseInstanceGuard(lock);
    }
    // A file in place of the folder, and a relative path: the temporary folder serves.
    RemoveFolderTree(runtime);
    RemoveFolderTree(own_);
    const std::string file = base_ + "/file";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    for (const std::string& bad : {file, std::string("relative")}) {
        SetEnvironmentValue("XDG_RUNTIME_DIR", bad);
        const InstanceLock lock = AcquireInstanceGuard(kGuard);
        EXPECT_GE(lock, 0) << bad;
        EXPECT_EQ(access(lockInOwn.c_str(), F_OK), 0) << bad;
        ReleaseInstanceGuard(lock);
    }
    SetEnvironmentValue("XDG_RUNTIME_DIR", "");
}

TEST_F(GuardTest, AFolderOrFileThatIsNotTheUsersOwnIsNeverUsed) {
    const std::string lockFile = own_ + "/" + kGuard + ".lock";
    const std::string target = base_ + "/elsewhere";
    const struct {
        const char* title;
        std::string folderMode;  // how the folder is found
    } cases[] = {{"a folder that others may write", "open"},
                 {"a link in place of the folder", "link"},
                 {"a link in place of the lock file", "file-link"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        RemoveFolderTree(own_);
        ::unlink(own_.c_str());
        ::unlink(target.c_str());
        if (c.folderMode == "open") {
            ASSERT_EQ(mkdir(own_.c_str(), 0700), 0);
            ASSERT_EQ(chmod(own_.c_str(), 0777), 0);
        } else if (c.folderMode == "link") {
            ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
            ASSERT_EQ(symlink(target.c_str(), own_.c_str()), 0);
        } else {
            ASSERT_EQ(mkdir(own_.c_str(), 0700), 0);
            // The target does not exist in this row, so the link dangles. Creating the lock file
            // through it would make the target appear, which the access check below looks for.
            ASSERT_EQ(symlink(target.c_str(), lockFile.c_str()), 0);
        }
        // No guard here, but no refusal either: the launcher runs without one.
        EXPECT_EQ(AcquireInstanceGuard(kGuard), kInstanceGuardUnavailable);
        // The target counts only in the file-link row, because in the link row the test itself
        // made it as a folder.
        EXPECT_NE(access(target.c_str(), F_OK) == 0 && c.folderMode == "file-link", true)
            << "the link was followed";
        RemoveFolderTree(target);
    }
    if (geteuid() == 0) {
        // Made by another user: not used, whatever its mode.
        RemoveFolderTree(own_);
        ::unlink(own_.c_str());
        ASSERT_EQ(mkdir(own_.c_str(), 0700), 0);
        // The mode stays 0700, so the owner is the only thing wrong with the folder.
        ASSERT_EQ(chown(own_.c_str(), 65534, 65534), 0);
        EXPECT_EQ(AcquireInstanceGuard(kGuard), kInstanceGuardUnavailable);
    }
}

}  // namespace
