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
    responseCut_ = false;
    response_[0] = '\0';
    command_ = "";
    echoPos_ = 0;
    echoSeen_ = false;
    echoing_ = false;
    outOfStep_ = false;
    std::memset(&status_, 0, sizeof status_);
}

void StatusCycle::Send(const char* line, State next) {
    port_->ArmResponseTimer();
    command_ = line;
    echoPos_ = 0;
    echoSeen_ = false;
    port_->SendCommand(line);
    state_ = next;
}

std::size_t StatusCycle::WholeLines() const {
    if (!responseCut_) return responseLength_;
    // A value that straddles the limit would be read cut ("12" for "12345"): the report ends
    // with its last whole line.
    std::size_t n = responseLength_;
    while (n > 0 && response_[n - 1] != '\r' && response_[n - 1] != '\n') --n;
    return n;
}

void StatusCycle::OnFirstPrompt() {
    Send("adsl", State::AdslPrompt);
}

void StatusCycle::OnData(unsigned char byte) {
    // The echo of the command sent last, matched by the prompt's rule.
    if (!echoSeen_ && command_[0] != '\0') {
        if (static_cast<char>(byte) != command_[echoPos_]) {
            echoPos_ = 0;
        } else if (command_[++echoPos_] == '\0') {
            echoSeen_ = true;
            echoing_ = true;
        }
    }
    const bool gathering =
        state_ == State::AdslReport || state_ == State::PppoaReport || state_ == State::PppoeReport;
    if (!gathering) return;
    if (responseLength_ < kResponseCapacity - 1) {
        response_[responseLength_++] = static_cast<char>(byte);
        response_[responseLength_] = '\0';
    } else {
        responseCut_ = true;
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
    if (state_ != State::WaitPrompt && echoing_ && !echoSeen_) {
        // Not the answer to the command sent last: a stray prompt. The report being gathered
        // goes on; this cycle is not published.
        outOfStep_ = true;
        return;
    }
    // Emptying the response keeps its text readable for the report that follows.
    const std::size_t whole = WholeLines();
    responseCut_ = false;
    switch (state_) {
        case State::WaitPrompt:
            outOfStep_ = false;
            OnFirstPrompt();
            break;
        case State::AdslPrompt:
            Send("mon", State::AdslReport);
            break;
        case State::AdslReport:
            ReadAdslReport(response_, whole, &status_);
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
            ReadProfileReport(response_, whole, PppoaFields(&status_));
            responseLength_ = 0;
            Send("pppoelist", State::PppoeReport);
            break;
        case State::PppoeReport:
            ReadProfileReport(response_, whole, PppoeFields(&status_));
            responseLength_ = 0;
            if (!outOfStep_) port_->Publish(status_);
            Send("home", State::CyclePrompt);
            break;
        case State::CyclePrompt:
            port_->ArmResponseTimer();
            port_->PauseBetweenCycles();
            outOfStep_ = false;  // a new cycle, in step again
            Send("adsl", State::AdslPrompt);
            break;
    }
}

}  // namespace line_monitor
