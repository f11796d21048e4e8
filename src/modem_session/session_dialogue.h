// The login and command dialogue: a byte-wise pattern matcher that sends the next line on a match.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "modem_session/command_script.h"
#include "modem_session/session_runner.h"
#include "modem_session/session_settings.h"
#include "modem_session/session_trace.h"
#include "modem_session/telnet_codec.h"

namespace modem_session {

// The few things the dialogue asks of the session around it (the runner, or a test's fake).
class DialogueHost {
  public:
    virtual ~DialogueHost() = default;
    virtual void EndConnection() = 0;         // shut the connection down; the receive loop ends
    virtual void StopResponseTimer() = 0;     // signal the timer thread and wait for its end
    virtual void Pause(std::int32_t ms) = 0;  // wait on the response timer's event
    virtual void PublishStatus(const void* status) = 0;
    // Script mode: every data byte after the login, and each prompt before its script step
    // (true: the script counts as complete, the session ends).
    virtual void ScriptData(unsigned char byte) { (void)byte; }
    virtual bool ScriptPrompt() { return false; }
};

// One byte-matching position into a pattern. A mismatch resets the position, and the byte
// that broke the match is not compared with the pattern's first character again: "login" is
// found in "xlogin" but not in "llogin". An empty pattern never matches.
class PatternMatcher {
  public:
    void Reset(const char* pattern);
    // True when this byte completes the pattern (the position then starts again at 0).
    bool Step(unsigned char byte) {
        if (length_ == 0) return false;
        if (byte != static_cast<unsigned char>(pattern_[pos_])) {
            pos_ = 0;
            return false;
        }
        if (++pos_ < length_) return false;
        pos_ = 0;
        return true;
    }
    std::size_t position() const { return pos_; }
    bool empty() const { return length_ == 0; }

  private:
    const char* pattern_ = "";
    std::size_t length_ = 0;
    std::size_t pos_ = 0;
};

class SessionDialogue : private SessionControl {
  public:
    enum class State { WaitLogin, WaitPassword, WaitAcknowledge, WaitPrompt, Finished };

    // The settings, script, profile and waits must outlive the dialogue. `trace` may be null;
    // `monitor` is used in Monitor mode only.
    SessionDialogue(const SessionSettings& settings, const CommandScript& script,
                    const SessionProfile& profile, const SessionWaits& waits, SessionMode mode,
                    ByteSink& sink, SessionTrace* trace, DialogueHost& host,
                    MonitorDialogue* monitor);

    // One data byte, on the receiving thread. Inline: it runs for every byte received.
    void Feed(unsigned char byte);

    // Sends the text and the Enter byte (when EnterKey is not 0) with one send, traced as
    // "CFG Buffer transmitted" with `secret` as '*'. A data byte 255 goes out doubled (IAC
    // IAC), as telnet wants it. A text longer than the profile's longest line is neither cut
    // nor sent: false.
    bool SendLine(const char* text, SecretSpan secret = {});

    // The script was played to its end (or a receive hook declared it so).
    bool complete() const { return complete_; }
    void MarkComplete() { complete_ = true; }
    State state() const { return state_; }

    // ms left for the modem to show the awaited text; 0 or less: disarmed. The response timer
    // thread counts it down.
    std::atomic<std::int32_t> responseCountdown{0};

  private:
    void Arm() { responseCountdown.store(waits_.responseTimeoutMs, std::memory_order_relaxed); }
    void AnswerPager();
    void LoginMatched();
    void PasswordMatched();
    void ScriptStep();
    void Finish();

    // SessionControl, for the monitoring dialogue.
    bool SendCommandLine(const char* text) override;
    void ArmResponseTimer() override { Arm(); }
    void Pause(std::int32_t ms) override { host_.Pause(ms); }
    void PublishStatus(const void* status) override { host_.PublishStatus(status); }
    void EndSession() override { host_.EndConnection(); }

    const SessionSettings& settings_;
    const CommandScript& script_;
    const SessionProfile& profile_;
    const SessionWaits& waits_;
    SessionMode mode_;
    ByteSink& sink_;
    SessionTrace* trace_;
    DialogueHost& host_;
    MonitorDialogue* monitor_;

    State state_ = State::WaitPrompt;
    bool complete_ = false;
    std::size_t scriptPos_ = 0;
    PatternMatcher login_, password_, ack_, prompt_, pager_;
    // The line with every 255 doubled, the Enter byte, the terminator.
    unsigned char sendBuffer_[2 * 1022 + 2];
};

inline void SessionDialogue::Feed(unsigned char byte) {
    if (pager_.Step(byte)) AnswerPager();
    switch (state_) {
        case State::WaitLogin:  // user name asked
            if (login_.Step(byte)) LoginMatched();
            break;
        case State::WaitPassword:  // password asked
            if (password_.Step(byte)) PasswordMatched();
            break;
        case State::WaitAcknowledge:  // command accepted?
            if (mode_ == SessionMode::Script) host_.ScriptData(byte);
            if (ack_.Step(byte)) {
                Arm();
                state_ = State::WaitPrompt;
            }
            break;
        case State::WaitPrompt:  // ready for a command
            if (mode_ == SessionMode::Monitor) {
                if (monitor_ != nullptr) monitor_->OnData(byte);
                if (prompt_.Step(byte) && monitor_ != nullptr) monitor_->OnPrompt(*this);
            } else {
                host_.ScriptData(byte);
                if (prompt_.Step(byte)) {
                    if (host_.ScriptPrompt()) {
                        Finish();
                    } else {
                        ScriptStep();
                    }
                }
            }
            break;
        case State::Finished:  // everything ignored
            break;
    }
}

}  // namespace modem_session
