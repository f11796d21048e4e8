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
    return StartProgram(program, arguments, workingDirectory, {});
}

ProgramHandle StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory,
                           const std::vector<std::string>& environment) {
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
    pid_t child = 0;
    const int rc =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? child : kNoProgram;
}

bool WaitProgram(ProgramHandle program, int timeoutMs, int* exitCode) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(static_cast<pid_t>(program), &status, WNOHANG);
        if (done == static_cast<pid_t>(program)) {
            if (exitCode != nullptr) {
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            return true;
        }
        if (done < 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void KillProgram(ProgramHandle program) {
    kill(static_cast<pid_t>(program), SIGKILL);
    int status = 0;
    waitpid(static_cast<pid_t>(program), &status, 0);
}

void SetEnvironmentValue(const char* name, const char* value) {
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}

}  // namespace platform
