// Result codes of the kit's libraries in words, and kitctl's own exit codes.
#pragma once

#include <string>

namespace kitctl {

// kitctl's exit codes. A library call that returns a non-zero result ends kitctl with that
// result as exit code (1 to 19), so scripts can tell the failures apart.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 64;           // bad subcommand, option or value
constexpr int kExitNoInput = 66;         // a file named on the command line cannot be read
constexpr int kExitLibraryMissing = 69;  // a library or one of its exports cannot be loaded
constexpr int kExitUnavailable = 69;     // a service kitctl needs is not there (a busy port)
constexpr int kExitCantCreate = 73;      // an output file cannot be made or written
constexpr int kExitInternal = 70;        // anything else that went wrong inside kitctl
constexpr int kExitInterrupted = 130;    // Ctrl-C

// "configured (0)", "no connection to the modem (9)" and so on.
std::string ConfyrResultText(int result);
std::string TallyrResultText(int result);
std::string SensatResultText(int result);

// How far a session came with the modem, as a session that sends no command finds it: what the
// settings file asks (a login prompt, a password prompt) and what the modem showed.
struct SessionReach {
    bool connected = false;      // the TCP connection opened
    bool loginAsked = false;     // the settings file has a LoginPattern
    bool loginSent = false;      // the login prompt was seen and the user name sent
    bool passwordAsked = false;  // the settings file has a PasswordPattern
    bool passwordSent = false;   // the password prompt was seen and the password sent
    bool promptSeen = false;     // the command prompt came after the login
};

// "connected, login prompt seen, password sent, prompt not seen", then in brackets what of the
// settings file to compare with the modem at that stage.
std::string SessionReachText(const SessionReach& reach);

// The exit code for a library result: 0 for 0, the result itself for 1 to 19, else internal.
int ExitCodeForResult(int result);

}  // namespace kitctl
