// Result codes of the kit's libraries in words, and kitctl's own exit codes.
#pragma once

#include <string>

#include "line_watch/exit_codes.h"
#include "line_watch/tallyr_results.h"

namespace kitctl {

// kitctl's exit codes are the watch's, and a library call that returns a non-zero result ends
// kitctl with that result as exit code (1 to 19), so scripts can tell the failures apart.
using line_watch::ExitCodeForResult;
using line_watch::kExitCantCreate;
using line_watch::kExitInternal;
using line_watch::kExitInterrupted;
using line_watch::kExitLibraryMissing;
using line_watch::kExitNoInput;
using line_watch::kExitOk;
using line_watch::kExitUnavailable;
using line_watch::kExitUsage;

// "done (result 0)", "no connection to the modem's telnet service (result 9)" and so
// on; Tallyr's words are the watch's.
std::string ConfyrResultText(int result);
using line_watch::TallyrResultText;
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

}  // namespace kitctl
