// Session set-up shared by the runner tests: a session aimed at a fake modem, and a stopwatch.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "modem_session/session_runner.h"

namespace modem_session_test {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A session with the usual login texts, aimed at 127.0.0.1:port.
inline void Aim(modem_session::ModemSession& s, std::uint16_t port) {
    using modem_session::CopyHostValue;
    CopyHostValue(s.settings.IpAddress, "127.0.0.1");
    s.settings.Port = port;
    CopyHostValue(s.settings.LoginPattern, "login: ");
    CopyHostValue(s.settings.PasswordPattern, "Password: ");
    CopyHostValue(s.settings.PromptPattern, "> ");
    CopyHostValue(s.settings.Login, "admin");
    CopyHostValue(s.settings.Password, "Zq7-secret-pw");
    s.settings.EnterKey = 13;
}

}  // namespace modem_session_test
