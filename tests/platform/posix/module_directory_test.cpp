// The program's folder on Linux when /proc cannot tell it: never the folder the user stands in.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/env_vars.h"

namespace {

using namespace platform;

// Starts the report program by its bare name through PATH, from a folder of its own, with /proc
// hidden below an empty file system when `hideProc`; its output, or "skip: ..." when this
// machine gives no mount namespace.
std::string ReportFrom(const std::string& standIn, bool hideProc) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        if (hideProc) {
            const int flags = geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
            if (unshare(flags) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
                std::printf("skip: no mount namespace here\n");
                std::fflush(stdout);
                _exit(0);
            }
        }
        if (chdir(standIn.c_str()) != 0) _exit(3);
        setenv("PATH", KIT_MODULE_DIR_REPORT_FOLDER, 1);
        execlp("module_dir_report", "module_dir_report", static_cast<char*>(nullptr));
        _exit(4);
    }
    close(fds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(status);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(ModuleDirectory, AProgramFoundOnPathNeverTakesTheCurrentFolder) {
    const std::string standIn = MakeTemporaryFolder();
    ASSERT_FALSE(standIn.empty());
    char* real = realpath(KIT_MODULE_DIR_REPORT_FOLDER, nullptr);
    ASSERT_NE(real, nullptr);
    const std::string expected = std::string("[") + real + "]";
    std::free(real);
    EXPECT_EQ(ReportFrom(standIn, false), expected);
    const std::string withoutProc = ReportFrom(standIn, true);
    if (withoutProc.compare(0, 5, "skip:") == 0) {
        RemoveFolderTree(standIn);
        GTEST_SKIP() << withoutProc;
    }
    // The name it was started with, as the kernel had it, still tells the folder.
    EXPECT_EQ(withoutProc, expected);
    RemoveFolderTree(standIn);
}

}  // namespace
