// Arbitrary received bytes through the telnet negotiator and the session dialogue, both modes,
// cut into chunks at arbitrary places as the runner receives them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "modem_session/echo_masker.h"
#include "modem_session/session_dialogue.h"

namespace {

using namespace modem_session;

// Counts what would go to the modem; checks every send against the send buffer's bound.
class CheckingSink : public ByteSink {
  public:
    void Send(const unsigned char* bytes, std::size_t size) override {
        // A line with every byte 255 doubled and its Enter byte.
        if (size == 0 || size > 2 * 1022 + 1) __builtin_trap();
        sent.append(reinterpret_cast<const char*>(bytes), size);
    }
    std::string sent;
};

class NullHost : public DialogueHost {
  public:
    void EndConnection() override { ++ends; }
    void StopResponseTimer() override {}
    void Pause(std::int32_t) override {}
    void PublishStatus(const void*) override {}
    // The exchange's data bytes, and an early end once an answer holds "SSID is " (as the
    // information query's reader may decide).
    void ScriptData(unsigned char byte) override { answer += static_cast<char>(byte); }
    bool ScriptPrompt() override {
        const bool done = answer.find("SSID is ") != std::string::npos;
        answer.clear();
        return done;
    }
    int ends = 0;
    std::string answer;
};

// Drives the control interface from the data, as a monitoring dialogue would.
class FuzzMonitor : public MonitorDialogue {
  public:
    void OnData(unsigned char byte) override { last = byte; }
    void OnPrompt(SessionControl& control) override {
        static const char* const kLines[] = {"adsl", "mon", "home", "sndcp", "pppoalist", ""};
        control.SendCommandLine(kLines[last % 6]);
        if (last == 0xEE) control.EndSession();
        control.ArmResponseTimer();
    }
    unsigned char last = 0;
};

struct Outcome {
    std::string sent;
    std::string traced;
    int ends = 0;
    bool complete = false;
    SessionDialogue::State state = SessionDialogue::State::WaitPrompt;
};

// One session's byte path for one chunking of `data`: each chunk masked for the trace as the
// runner does, then through the negotiator to the dialogue.
Outcome Run(unsigned char shape, const std::uint8_t* data, std::size_t size,
            std::size_t chunkSize) {
    SessionSettings settings;
    CopyHostValue(settings.LoginPattern, (shape & 1) ? "login: " : "");
    CopyHostValue(settings.PasswordPattern, (shape & 2) ? "Password: " : "");
    CopyHostValue(settings.PromptPattern, (shape & 4) ? "> " : "\xff");
    CopyHostValue(settings.CmdAcknoledge, (shape & 8) ? "OK" : "");
    CopyHostValue(settings.Login, "admin");
    CopyHostValue(settings.Password,
                  "s\xff"
                  "cret");
    settings.EnterKey = (shape & 16) ? 13 : 0;
    CommandScript script;
    for (int i = 0; i < (shape >> 5); ++i) script.Append("set something");
    script.CloseAfterLastCommand = (shape & 0x80) != 0;
    const SessionProfile& profile = (shape & 32) ? kLineMonitorProfile : kWanConfigurationProfile;
    SessionMode mode = (shape & 64) ? SessionMode::Monitor : SessionMode::Script;
    SessionWaits waits;
    CheckingSink sink;
    NullHost host;
    FuzzMonitor monitor;
    KnownSecretMasker echoes;
    echoes.Add(settings.Password);
    TelnetNegotiator negotiator(sink);
    SessionDialogue dialogue(settings, script, profile, waits, mode, sink, nullptr, host, &monitor);
    Outcome out;
    for (std::size_t pos = 0; pos < size; pos += chunkSize) {
        const std::size_t n = size - pos < chunkSize ? size - pos : chunkSize;
        std::string traced(reinterpret_cast<const char*>(data + pos), n);
        echoes.Mask(reinterpret_cast<unsigned char*>(&traced[0]), n);
        out.traced += traced;
        for (std::size_t i = pos; i < pos + n; ++i) {
            if (!negotiator.Feed(data[i])) dialogue.Feed(data[i]);
        }
    }
    out.sent = sink.sent;
    out.ends = host.ends;
    out.complete = dialogue.complete();
    out.state = dialogue.state();
    if (dialogue.complete() && mode == SessionMode::Monitor) __builtin_trap();
    // The password never leaves in clear in what would be traced.
    if (out.traced.find(settings.Password) != std::string::npos) __builtin_trap();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // The first byte picks the settings' shape, the second the chunk size, the rest is what the
    // modem sends.
    const unsigned char shape = data[0];
    const std::size_t chunkSize = 1 + data[1] % 64 * 16;  // 1 .. 1009 bytes
    const Outcome a = Run(shape, data + 2, size - 2, chunkSize);
    const Outcome b = Run(shape, data + 2, size - 2, 1);
    // Where the chunks were cut changes nothing the session does. (The echo masker may hide a
    // few bytes more where a chunk ends with the start of the password, so the traced texts
    // may differ; neither shows the password.)
    if (a.sent != b.sent || a.ends != b.ends || a.complete != b.complete || a.state != b.state) {
        __builtin_trap();
    }
    return 0;
}
