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
    unansweredCount_ = 0;
    StartLine();
    echoSeen_ = false;
    echoing_ = false;
    outOfStep_ = false;
    std::memset(&status_, 0, sizeof status_);
}

void StatusCycle::Send(const char* line, State next) {
    port_->ArmResponseTimer();
    if (unansweredCount_ == kUnansweredLimit) {
        for (std::size_t i = 1; i < unansweredCount_; ++i) unanswered_[i - 1] = unanswered_[i];
        --unansweredCount_;
    }
    unanswered_[unansweredCount_++] = line;
    echoSeen_ = false;
    StartLine();  // the echo, if any, comes right after the command
    port_->SendCommand(line);
    state_ = next;
}

void StatusCycle::StartLine() {
    heardLength_ = 0;
    heardFits_ = true;
}

void StatusCycle::EndOfLine() {
    const std::size_t length = heardLength_;
    const bool fits = heardFits_;
    StartLine();
    if (!fits || length == 0 || unansweredCount_ == 0) return;
    // The newest first: the same command may have gone out twice ("home").
    for (std::size_t i = unansweredCount_; i-- > 0;) {
        const char* command = unanswered_[i];
        if (std::strlen(command) != length || std::memcmp(command, heard_, length) != 0) continue;
        echoing_ = true;
        if (i + 1 == unansweredCount_) {
            // The command sent last: every older one has been answered.
            unanswered_[0] = command;
            unansweredCount_ = 1;
            echoSeen_ = true;
        } else {
            // The modem answers an older command only now: a prompt before it was a stray one,
            // taken for an answer. The commands after it are still to be answered.
            outOfStep_ = true;
            const std::size_t keep = unansweredCount_ - (i + 1);
            for (std::size_t k = 0; k < keep; ++k) unanswered_[k] = unanswered_[i + 1 + k];
            unansweredCount_ = keep;
        }
        return;
    }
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
    // Echoes: whole lines, as the modem sends back what it was typed and then a line end.
    if (byte == '\r' || byte == '\n') {
        EndOfLine();
    } else if (byte == 0) {
        // The NUL of a telnet CR NUL line end belongs to the line end.
    } else if (heardFits_) {
        if (heardLength_ < sizeof heard_) {
            heard_[heardLength_++] = static_cast<char>(byte);
        } else {
            heardFits_ = false;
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
    StartLine();  // an echo may follow a prompt on the same line
    if (state_ != State::WaitPrompt && echoing_ && !echoSeen_) {
        // Not the answer to the command sent last: a stray prompt. The report being gathered
        // goes on; this cycle is not published.
        outOfStep_ = true;
        return;
    }
    if (echoSeen_) unansweredCount_ = 0;  // answered, and everything before it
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
            Send("home", State::CyclePrompt);
            break;
        case State::CyclePrompt:
            // The cycle is published once the answer to "home" shows it stayed in step to the
            // end: a stray prompt inside the last report would otherwise publish it cut short.
            if (!outOfStep_) port_->Publish(status_);
            port_->ArmResponseTimer();
            port_->PauseBetweenCycles();
            outOfStep_ = false;  // a new cycle, in step again
            Send("adsl", State::AdslPrompt);
            break;
    }
}

}  // namespace line_monitor
