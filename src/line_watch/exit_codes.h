// The exit codes a watch ends with, which kitctl's other commands share: sysexits' numbers, and
// a library's own result (1 to 19) where a library call failed, so scripts can tell them apart.
#pragma once

namespace line_watch {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 64;           // bad subcommand, option or value
constexpr int kExitNoInput = 66;         // a file named on the command line cannot be read
constexpr int kExitLibraryMissing = 69;  // a library or one of its exports cannot be loaded
constexpr int kExitUnavailable = 69;     // a service the watch needs is not there (a busy port)
constexpr int kExitCantCreate = 73;      // an output file cannot be made or written
constexpr int kExitInternal = 70;        // anything else that went wrong inside the program
constexpr int kExitInterrupted = 130;    // Ctrl-C

// The exit code for a library result: 0 for 0, the result itself for 1 to 19, else internal.
inline int ExitCodeForResult(int result) {
    if (result == 0) return kExitOk;
    if (result > 0 && result < 20) return result;
    return kExitInternal;
}

}  // namespace line_watch
