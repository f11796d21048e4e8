// Sessions that take the real default waits: the 10 s response timer and the 30 s watchdog.
#include <gtest/gtest.h>

#include <string>

#include "fake_modem.h"
#include "modem_session/session_runner.h"
#include "runner_support.h"

namespace modem_session {
namespace {

using kit_test::FakeModem;
using kit_test::Peer;
using modem_session_test::Aim;
using modem_session_test::Clock;
using modem_session_test::SecondsSince;

TEST(SlowSession, ModemWithoutLoginTextEndsAfterTheDefaultTenSeconds) {
    ModemSession session;  // default waits: 10 000 ms, 100 ms ticks
    FakeModem modem([](Peer& p) {
        p.Send("Welcome to the modem\r\n");  // never "login: "
        p.WaitClosed(20000);
    });
    Aim(session, modem.port());
    session.script.Append("one");
    auto start = Clock::now();
    EXPECT_EQ(RunCommandScript(session), kSessionBrokenOff);
    double elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, 9.8);
    EXPECT_LE(elapsed, 12.0);
}

class QuietMonitor : public MonitorDialogue {
  public:
    void OnData(unsigned char) override {}
    // Disarms the response countdown at the prompt: only the watchdog guards the session now.
    void OnPrompt(SessionControl&) override {}
};

TEST(SlowSession, WatchdogEndsASilentReceiveAfterThirtySecondsInTheMonitoringProfile) {
    ModemSession session;
    session.profile = kLineMonitorProfile;     // the real 30 000 ms per receive
    session.waits.responseTimeoutMs = 120000;  // far beyond: the watchdog must act first
    FakeModem modem([](Peer& p) {
        p.Send("> ");
        p.WaitClosed(60000);
    });
    Aim(session, modem.port());
    session.settings.LoginPattern[0] = session.settings.PasswordPattern[0] = '\0';
    QuietMonitor monitor;
    auto start = Clock::now();
    EXPECT_EQ(RunSession(session, SessionMode::Monitor, &monitor), kSessionBrokenOff);
    double elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, 29.8);
    EXPECT_LE(elapsed, 33.0);
}

}  // namespace
}  // namespace modem_session
