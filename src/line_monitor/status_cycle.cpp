// The monitoring dialogue: the seven-command status cycle typed at the modem's prompt.
#include "line_monitor/status_cycle.h"

#include <cstring>

#include "line_monitor/status_parser.h"

namespace line_monitor {

StatusCycle::StatusCycle(const char* prompt, MonitorSessionPort* port)
    : prompt_(prompt), promptLength_(std::strlen(prompt)), port_(port) {
    Reset();
}

void StatusCycle::Reset() {
    state_ = State::WaitPrompt;
    promptPos_ = 0;
    responseLength_ = 0;
    response_[0] = '\0';
    std::memset(&status_, 0, sizeof status_);
}

void StatusCycle::Send(const char* line, State next) {
    port_->ArmResponseTimer();
    port_->SendCommand(line);
    state_ = next;
}

void StatusCycle::OnFirstPrompt() {
    Send("adsl", State::AdslPrompt);
}

void StatusCycle::OnData(unsigned char byte) {
    const bool gathering =
        state_ == State::AdslReport || state_ == State::PppoaReport || state_ == State::PppoeReport;
    if (gathering && responseLength_ < kResponseCapacity - 1) {
        response_[responseLength_++] = static_cast<char>(byte);
        response_[responseLength_] = '\0';
    }
}

void StatusCycle::Feed(unsigned char byte) {
    OnData(byte);
    // An empty prompt would fire on every byte; such a prompt simply never matches.
    if (promptLength_ == 0) return;
    // A mismatch resets the position and the byte is not compared again with the first one.
    if (static_cast<char>(byte) != prompt_[promptPos_]) {
        promptPos_ = 0;
        return;
    }
    if (++promptPos_ < promptLength_) return;
    promptPos_ = 0;
    OnPrompt();
}

void StatusCycle::OnPrompt() {
    // Emptying the response keeps its text readable for the report that follows.
    switch (state_) {
        case State::WaitPrompt:
            OnFirstPrompt();
            break;
        case State::AdslPrompt:
            Send("mon", State::AdslReport);
            break;
        case State::AdslReport:
            ReadAdslReport(response_, responseLength_, &status_);
            responseLength_ = 0;
            Send("home", State::HomePrompt);
            break;
        case State::HomePrompt:
            Send("sndcp", State::SndcpPrompt);
            break;
        case State::SndcpPrompt:
            Send("pppoalist", State::PppoaReport);
            break;
        case State::PppoaReport:
            ReadProfileReport(response_, responseLength_, PppoaFields(&status_));
            responseLength_ = 0;
            Send("pppoelist", State::PppoeReport);
            break;
        case State::PppoeReport:
            ReadProfileReport(response_, responseLength_, PppoeFields(&status_));
            responseLength_ = 0;
            port_->Publish(status_);
            Send("home", State::CyclePrompt);
            break;
        case State::CyclePrompt:
            port_->ArmResponseTimer();
            port_->PauseBetweenCycles();
            Send("adsl", State::AdslPrompt);
            break;
    }
}

}  // namespace line_monitor
