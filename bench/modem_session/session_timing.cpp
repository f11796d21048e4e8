// Timer figures of the session layer: CPU of an idle session, and (opt-in) the response timer's
// firing time after the last match. Usage: modem_session_timing [--timer [runs]]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "fake_modem.h"
#include "modem_session/session_runner.h"

namespace {

using namespace modem_session;
using kit_test::FakeModem;
using kit_test::LineLog;
using kit_test::Peer;
using Clock = std::chrono::steady_clock;

void AimAt(ModemSession& s, std::uint16_t port) {
    CopyHostValue(s.settings.IpAddress, "127.0.0.1");
    s.settings.Port = port;
    CopyHostValue(s.settings.LoginPattern, "login: ");
    CopyHostValue(s.settings.PromptPattern, "> ");
    CopyHostValue(s.settings.Login, "admin");
    s.settings.EnterKey = 13;
    s.script.Append("one");
}

// A logged-in session whose modem says nothing more: the receiving thread blocks in recv, the
// response timer and the watchdog tick every 100 ms. Process CPU over 5 s of that.
void IdleCpu() {
    std::atomic<bool> loggedIn{false};
    FakeModem modem([&](Peer& p) {
        std::string line;
        p.Send("login: ");
        if (!p.ReadLine(&line)) return;
        loggedIn = true;
        std::this_thread::sleep_for(std::chrono::seconds(7));  // silent, and costs nothing
    });
    ModemSession session;
    session.waits.responseTimeoutMs = 60000;  // stays armed through the measurement
    AimAt(session, modem.port());
    std::thread runner([&] { RunCommandScript(session); });
    while (!loggedIn.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::clock_t cpu0 = std::clock();
    auto wall0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    session.connection.End();
    runner.join();
    std::printf("idle session: %.4f s CPU in %.2f s wall = %.3f %% of one core\n", cpu, wall,
                100.0 * cpu / wall);
}

// The modem goes silent right after the user name arrives (the last match re-armed the 10 s
// countdown just before the line was sent); the time until the session closes is measured on
// the modem's side.
void ResponseTimer(int runs) {
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        LineLog result;
        {
            FakeModem modem([&](Peer& p) {
                std::string line;
                p.Send("login: ");
                if (!p.ReadLine(&line)) return;
                auto lastMatch = Clock::now();
                if (p.WaitClosed(20000)) {
                    result.Add(std::to_string(
                        std::chrono::duration<double>(Clock::now() - lastMatch).count()));
                }
            });
            ModemSession session;  // the real 10 s and 100 ms
            AimAt(session, modem.port());
            RunCommandScript(session);
        }
        for (const std::string& s : result.Lines()) seconds.push_back(std::stod(s));
        std::printf("run %2d: %.3f s\n", i + 1, seconds.empty() ? -1.0 : seconds.back());
        std::fflush(stdout);
    }
    if (seconds.empty()) return;
    double sum = 0, sq = 0;
    for (double s : seconds) sum += s;
    double mean = sum / seconds.size();
    for (double s : seconds) sq += (s - mean) * (s - mean);
    auto [lo, hi] = std::minmax_element(seconds.begin(), seconds.end());
    std::printf(
        "response timer over %zu runs: mean %.3f s, min %.3f s, max %.3f s, "
        "spread %.3f s, stddev %.4f s\n",
        seconds.size(), mean, *lo, *hi, *hi - *lo, std::sqrt(sq / seconds.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--timer") == 0) {
        ResponseTimer(argc > 2 ? std::atoi(argv[2]) : 20);
        return 0;
    }
    IdleCpu();
    return 0;
}
