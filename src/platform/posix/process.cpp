// Starting a program without a shell through posix_spawn, and waiting for its end.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/process.h"

// Starts a program given by absolute path with this process's environment, then blocks the caller,
// polling until the child has ended. The tool lookup yields absolute paths, the only kind the
// runner accepts.
extern char** environ;

namespace platform {

bool RunHiddenAndWait(const HiddenCommand& command, std::chrono::milliseconds poll, int* exitCode) {
    // Stays -1 unless the child exits normally: a true return with -1 means it started but, for
    // example, a signal ended it.
    if (exitCode != nullptr) *exitCode = -1;
    if (command.program.empty() || command.program[0] != '/') return false;
    std::vector<char*> argv;
    for (const std::string& argument : command.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // The arguments include argv[0]: {"nmcli", "device"} passes "device" as the first real
    // argument, and the path fills in only for an empty list.
    if (argv.empty()) argv.push_back(const_cast<char*>(command.program.c_str()));
    argv.push_back(nullptr);

    // Hidden: the program reads nothing from us and its output goes nowhere.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, command.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;

    for (;;) {
        int status = 0;
        // WNOHANG gives 0 while the child runs, so its end is noticed up to about one poll
        // interval late.
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            if (exitCode != nullptr && WIFEXITED(status)) *exitCode = WEXITSTATUS(status);
            break;
        }
        // An interrupted call is retried after the sleep; another error, such as ECHILD, ends the
        // wait with the exit code still -1.
        if (ended < 0 && errno != EINTR) break;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

AddressTool FindAddressTool(std::string* programPath) {
    for (const char* path : {"/usr/bin/nmcli", "/bin/nmcli"}) {
        if (::access(path, X_OK) == 0) {
            *programPath = path;
            return AddressTool::Nmcli;
        }
    }
    programPath->clear();
    return AddressTool::None;
}

}  // namespace platform
