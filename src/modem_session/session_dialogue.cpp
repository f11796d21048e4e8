// The login and command dialogue: pattern matching byte by byte, the script step and the pager.
#include "modem_session/session_dialogue.h"

#include <cstring>

namespace modem_session {

void PatternMatcher::Reset(const char* pattern) {
    pattern_ = pattern != nullptr ? pattern : "";
    length_ = std::strlen(pattern_);
    pos_ = 0;
}

SessionDialogue::SessionDialogue(const SessionSettings& settings, const CommandScript& script,
                                 const SessionProfile& profile, const SessionWaits& waits,
                                 SessionMode mode, ByteSink& sink, SessionTrace* trace,
                                 DialogueHost& host, MonitorDialogue* monitor)
    : settings_(settings),
      script_(script),
      profile_(profile),
      waits_(waits),
      mode_(mode),
      sink_(sink),
      trace_(trace),
      host_(host),
      monitor_(monitor) {
    login_.Reset(settings.LoginPattern);
    password_.Reset(settings.PasswordPattern);
    ack_.Reset(settings.CmdAcknoledge);
    prompt_.Reset(settings.PromptPattern);
    pager_.Reset(profile.answerPager ? kPagerText : "");
    if (!login_.empty()) {
        state_ = State::WaitLogin;
    } else if (!password_.empty()) {
        state_ = State::WaitPassword;
    } else {
        state_ = State::WaitPrompt;
    }
    if (mode_ == SessionMode::Monitor && monitor_ != nullptr) monitor_->Begin();
    Arm();
}

void SessionDialogue::AnswerPager() {
    // The pager waits for one space: no Enter byte, no trace entry.
    Arm();
    const unsigned char space = ' ';
    sink_.Send(&space, 1);
}

void SessionDialogue::LoginMatched() {
    Arm();
    SendLine(settings_.Login);
    state_ = password_.empty() ? State::WaitPrompt : State::WaitPassword;
}

void SessionDialogue::PasswordMatched() {
    // The whole line is a secret; the Enter byte after it is not.
    Arm();
    SendLine(settings_.Password, SecretSpan{0, std::strlen(settings_.Password)});
    state_ = State::WaitPrompt;
}

void SessionDialogue::ScriptStep() {
    const char* line = script_.Line(scriptPos_);
    if (line == nullptr) {
        Finish();
        return;
    }
    Arm();
    SendLine(line, script_.Secret(scriptPos_));
    ++scriptPos_;
    if (script_.Line(scriptPos_) == nullptr && script_.CloseAfterLastCommand) {
        // Scripts that end by rebooting the modem: no prompt will come, so leave ~2 s for the
        // last line to take effect and close.
        responseCountdown.store(0, std::memory_order_relaxed);
        host_.StopResponseTimer();
        host_.Pause(waits_.closeAfterLastMs);
        Finish();
        return;
    }
    state_ = ack_.empty() ? State::WaitPrompt : State::WaitAcknowledge;
}

void SessionDialogue::Finish() {
    responseCountdown.store(0, std::memory_order_relaxed);
    host_.EndConnection();
    complete_ = true;
    state_ = State::Finished;
}

bool SessionDialogue::SendLine(const char* text, SecretSpan secret) {
    const std::size_t length = std::strlen(text);
    std::size_t longest = profile_.longestLine;
    if (longest > 1022) longest = 1022;
    if (length > longest) return false;  // never cut, never sent
    // The secret's place moves with every doubled byte before and inside it.
    SecretSpan sent{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (secret.length != 0 && i == secret.start) sent.start = n;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        sendBuffer_[n++] = c;
        if (c == kIAC) sendBuffer_[n++] = kIAC;
        if (secret.length != 0 && i + 1 == secret.start + secret.length) {
            sent.length = n - sent.start;
        }
    }
    if (settings_.EnterKey != 0) sendBuffer_[n++] = static_cast<unsigned char>(settings_.EnterKey);
    sendBuffer_[n] = 0;
    if (trace_ != nullptr) {
        trace_->Write("CFG Buffer transmitted", sendBuffer_, n, &sent, sent.length ? 1 : 0);
    }
    sink_.Send(sendBuffer_, n);
    return true;
}

bool SessionDialogue::SendCommandLine(const char* text) {
    Arm();
    return SendLine(text);
}

}  // namespace modem_session
