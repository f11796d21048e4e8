// Arbitrary received bytes through the telnet negotiator and the session dialogue, both modes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modem_session/session_dialogue.h"

namespace {

using namespace modem_session;

// Counts what would go to the modem; checks every send against the send buffer's bound.
class CheckingSink : public ByteSink {
  public:
    void Send(const unsigned char* bytes, std::size_t size) override {
        if (size == 0 || size > 1023) __builtin_trap();
        volatile unsigned char last = bytes[size - 1];
        (void)last;
        total += size;
    }
    std::size_t total = 0;
};

class NullHost : public DialogueHost {
  public:
    void EndConnection() override { ++ends; }
    void StopResponseTimer() override {}
    void Pause(std::int32_t) override {}
    void PublishStatus(const void*) override {}
    int ends = 0;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte picks the settings' shape, the rest is what the modem sends.
    const unsigned char shape = data[0];
    SessionSettings settings;
    CopyHostValue(settings.LoginPattern, (shape & 1) ? "login: " : "");
    CopyHostValue(settings.PasswordPattern, (shape & 2) ? "Password: " : "");
    CopyHostValue(settings.PromptPattern, (shape & 4) ? "> " : "\xff");
    CopyHostValue(settings.CmdAcknoledge, (shape & 8) ? "OK" : "");
    CopyHostValue(settings.Login, "admin");
    CopyHostValue(settings.Password, "secret");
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
    TelnetNegotiator negotiator(sink, nullptr);
    SessionDialogue dialogue(settings, script, profile, waits, mode, sink, nullptr, host, &monitor);
    for (std::size_t i = 1; i < size; ++i) {
        if (!negotiator.Feed(data[i])) dialogue.Feed(data[i]);
    }
    if (dialogue.complete() && mode == SessionMode::Monitor) __builtin_trap();
    return 0;
}
