// Byte throughput of negotiator and dialogue, and a command exchange against a loopback peer.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "fake_modem.h"
#include "modem_session/session_dialogue.h"
#include "modem_session/session_runner.h"

namespace {

using namespace modem_session;
using kit_test::FakeModem;
using kit_test::Peer;

class NullSink : public ByteSink {
  public:
    void Send(const unsigned char*, std::size_t size) override { sent += size; }
    std::size_t sent = 0;
};

class NullHost : public DialogueHost {
  public:
    void EndConnection() override {}
    void StopResponseTimer() override {}
    void Pause(std::int32_t) override {}
    void PublishStatus(const void*) override {}
};

class GatherMonitor : public MonitorDialogue {
  public:
    void OnData(unsigned char byte) override { sum += byte; }
    void OnPrompt(SessionControl& control) override { control.SendCommandLine("mon"); }
    std::size_t sum = 0;
};

// Modem output as the monitoring library sees it: report lines, a prompt every 2 KB, a telnet
// option now and then, a pager mark now and then.
std::vector<unsigned char> ModemTraffic(std::size_t size) {
    std::vector<unsigned char> out;
    out.reserve(size + 64);
    std::mt19937 rng(7);
    const std::string line = "  Downstream rate = 8128 Kbps, Upstream rate = 800 Kbps, SNR 6.1\r\n";
    std::size_t sincePrompt = 0;
    while (out.size() < size) {
        out.insert(out.end(), line.begin(), line.end());
        sincePrompt += line.size();
        if (sincePrompt > 2048) {
            const std::string prompt = (rng() % 8 == 0) ? "--- MORE ---" : "ADSL> ";
            out.insert(out.end(), prompt.begin(), prompt.end());
            if (rng() % 4 == 0) {
                const unsigned char option[] = {255, 253, 1};
                out.insert(out.end(), option, option + 3);
            }
            sincePrompt = 0;
        }
    }
    out.resize(size);
    return out;
}

// state.range(1): 1 Monitor mode with the monitoring profile (pager, a dialogue that sees
// every byte), 0 Script mode with the configuration profile.
void BM_NegotiatorAndDialogue(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const bool monitorMode = state.range(1) != 0;
    std::vector<unsigned char> traffic = ModemTraffic(size);
    SessionSettings settings;
    // Script mode waits for a prompt that this traffic never completes, so the dialogue keeps
    // matching to the end instead of finishing at the first prompt.
    CopyHostValue(settings.PromptPattern, monitorMode ? "ADSL> " : "ADSL> #");
    settings.EnterKey = 13;
    CommandScript script;
    SessionWaits waits;
    NullSink sink;
    NullHost host;
    GatherMonitor monitor;
    for (auto _ : state) {
        // A fresh session each pass, trace off, as the monitoring library runs it.
        TelnetNegotiator negotiator(sink);
        SessionDialogue dialogue(settings, script, kLineMonitorProfile, waits, SessionMode::Monitor,
                                 sink, nullptr, host, &monitor);
        for (unsigned char b : traffic) {
            if (!negotiator.Feed(b)) dialogue.Feed(b);
        }
        benchmark::DoNotOptimize(monitor.sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}
BENCHMARK(BM_NegotiatorAndDialogue)
    ->ArgsProduct({{1 << 20, 10 << 20}, {1, 0}})
    ->ArgNames({"bytes", "monitor"})
    ->Unit(benchmark::kMillisecond);

// The modem side of both client kinds: a prompt, then one line, again and again.
FakeModem::Script PromptPerLine() {
    return [](Peer& p) {
        std::string line;
        p.Send("login: ");
        if (!p.ReadLine(&line)) return;
        p.Send("Password: ");
        if (!p.ReadLine(&line)) return;
        for (;;) {
            p.Send("\r\n> ");
            if (!p.ReadLine(&line, 13, 5000)) return;
        }
    };
}

constexpr int kScriptLines = 17;

// A whole session playing a 17-line script: 19 exchanges (user name, password, 17 lines) and
// the closing prompt. Reported per command exchange.
void BM_Script17Lines(benchmark::State& state) {
    FakeModem modem(PromptPerLine());
    for (auto _ : state) {
        ModemSession session;
        CopyHostValue(session.settings.IpAddress, "127.0.0.1");
        session.settings.Port = modem.port();
        CopyHostValue(session.settings.LoginPattern, "login: ");
        CopyHostValue(session.settings.PasswordPattern, "Password: ");
        CopyHostValue(session.settings.PromptPattern, "> ");
        CopyHostValue(session.settings.Login, "admin");
        CopyHostValue(session.settings.Password, "admin");
        session.settings.EnterKey = 13;
        for (int i = 0; i < kScriptLines; ++i) {
            session.script.Append(("atm set vcc " + std::to_string(i)).c_str());
        }
        if (RunCommandScript(session) != kSessionComplete) state.SkipWithError("session failed");
    }
    state.counters["per_exchange"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (kScriptLines + 2),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Script17Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same exchanges made by the plainest client: wait for the prompt text, send a line.
void BM_MinimalClientRoundTrip(benchmark::State& state) {
    FakeModem modem(PromptPerLine());
    platform::SocketStartup();
    for (auto _ : state) {
        platform::SocketHandle s = platform::TcpConnect(platform::LoopbackAddress(), modem.port());
        platform::SocketSetNoDelay(s);
        char buffer[512];
        for (int i = 0; i < kScriptLines + 2; ++i) {
            // Every prompt ends with ' '; read until it is there.
            for (;;) {
                long n = platform::SocketReceive(s, buffer, sizeof(buffer));
                if (n <= 0 || buffer[n - 1] == ' ') break;
            }
            const char line[] = "atm set vcc 1\r";
            platform::SocketSendAll(s, line, sizeof(line) - 1);
        }
        platform::SocketClose(s);
    }
    platform::SocketCleanup();
    state.counters["per_exchange"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (kScriptLines + 2),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MinimalClientRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
