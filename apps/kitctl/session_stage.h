// Where a failed library session stopped, told by a second session that sends no command.
#pragma once

#include <string>

namespace kitctl {

// The login a library session used: the settings file's, with the address and the telnet
// login the command line gave in its place.
struct SessionLogin {
    std::string settingsPath;
    std::string address;         // empty: the file's
    std::string telnetLogin;     // empty: the file's Login and Password
    std::string telnetPassword;  // with telnetLogin only
};

// What a failed library session says about where it stopped. Result 9: not connected. Result
// 11: one check session on the same login, with the system's waits, that sends no command and
// traces nothing, tells the last stage reached; the secrets go to the modem only.
std::string SessionStage(int result, const SessionLogin& login);

}  // namespace kitctl
