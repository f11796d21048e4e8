// Starting and waiting for programs on Linux: posix_spawn, no shell; waits by polling waitpid.
#include "platform/program_runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace platform {

ProgramHandle StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory) {
    return StartProgram(program, arguments, workingDirectory, ProgramStart());
}

namespace {

// A program started in a process group of its own is marked in its handle, so that waiting and
// killing know to reach the group: the process ID alone is below this bit.
constexpr ProgramHandle kGroupMark = ProgramHandle(1) << 40;

pid_t ProcessOf(ProgramHandle program) {
    return static_cast<pid_t>(program & (kGroupMark - 1));
}

bool HasGroup(ProgramHandle program) {
    return (program & kGroupMark) != 0;
}

}  // namespace

ProgramHandle StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory, const ProgramStart& how) {
    const std::vector<std::string>& environment = how.environment;
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    }
    // The child's environment: this process's, with the extra pairs replacing or added to it.
    std::vector<std::string> pairs;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string inherited(*entry);
        const std::size_t equals = inherited.find('=');
        const std::string name = inherited.substr(0, equals == std::string::npos ? 0 : equals + 1);
        bool replaced = false;
        for (const std::string& extra : environment) {
            replaced = replaced || (!name.empty() && extra.compare(0, name.size(), name) == 0);
        }
        if (!replaced) pairs.push_back(inherited);
    }
    pairs.insert(pairs.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& pair : pairs) envp.push_back(pair.data());
    envp.push_back(nullptr);
    if (how.outputToErrorStream) posix_spawn_file_actions_adddup2(&actions, 2, 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (how.ownGroup) {
        // A group of its own, whose ID is the program's process ID.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t child = 0;
    const int rc =
        posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return kNoProgram;
    return how.ownGroup ? (child | kGroupMark) : child;
}

unsigned long ProgramId(ProgramHandle program) {
    return static_cast<unsigned long>(ProcessOf(program));
}

bool WaitProgram(ProgramHandle program, int timeoutMs, int* exitCode) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(ProcessOf(program), &status, WNOHANG);
        if (done == ProcessOf(program)) {
            if (exitCode != nullptr) {
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            // What the program left running in its group ends with it. The group's ID cannot
            // go to another process while any member of the group lives.
            if (HasGroup(program)) kill(-ProcessOf(program), SIGKILL);
            return true;
        }
        if (done < 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void KillProgram(ProgramHandle program) {
    if (HasGroup(program)) kill(-ProcessOf(program), SIGKILL);
    kill(ProcessOf(program), SIGKILL);
    int status = 0;
    waitpid(ProcessOf(program), &status, 0);
}

void SetEnvironmentValue(const char* name, const char* value) {
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}

}  // namespace platform
