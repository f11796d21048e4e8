// Starting a program hidden, by its full path, and waiting for it to end.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace platform {

// A program run without a shell. `program` is a full path, so nothing is found through the
// current directory or the search path.
struct HiddenCommand {
    std::string program;                 // full path of the executable
    std::vector<std::string> arguments;  // the argument vector, the program's own name first
    std::string commandLine;             // the same as one command line, as Windows passes it
};

// Starts the command with no window (Windows: CreateProcessA hidden, handles inherited, normal
// priority; Linux: posix_spawn) and waits for its end, looking every `poll`, with no time
// limit. True when the process started; then `exitCode` (when given) receives its exit code,
// -1 when it ended by a signal or its code could not be read.
bool RunHiddenAndWait(const HiddenCommand& command, std::chrono::milliseconds poll,
                      int* exitCode = nullptr);

// The tool that switches an adapter between a fixed address and DHCP on this system.
enum class AddressTool {
    None,   // none present
    Netsh,  // netsh.exe in the Windows system directory
    Nmcli,  // NetworkManager's command-line client
};

// The tool and its full path (empty with None).
AddressTool FindAddressTool(std::string* programPath);

}  // namespace platform
