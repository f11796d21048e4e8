// The monitoring dialogue: the seven-command status cycle typed at the modem's prompt.
#pragma once

#include <chrono>
#include <cstddef>

#include "tallyr.h"

namespace line_monitor {

// What the dialogue needs from the session it runs in. All calls come on the receiving thread.
class MonitorSessionPort {
  public:
    virtual ~MonitorSessionPort() = default;
    // Sends one command line (the session appends the Enter byte and traces it).
    virtual void SendCommand(const char* line) = 0;
    // Re-arms the response timer with its full time (10 s).
    virtual void ArmResponseTimer() = 0;
    // The pause between two cycles; may end early when the session is being ended.
    virtual void PauseBetweenCycles() = 0;
    // Hands a completed cycle's status to the library.
    virtual void Publish(const MonitorStatus& status) = 0;
};

class StatusCycle {
  public:
    // The states that follow the login's first prompt (WaitPrompt belongs to the session).
    enum class State {
        WaitPrompt,   // the session's first prompt after the login, not yet seen
        AdslPrompt,   // "adsl" sent
        AdslReport,   // "mon" sent: gathering the ADSL report
        HomePrompt,   // "home" sent after the ADSL report
        SndcpPrompt,  // "sndcp" sent
        PppoaReport,  // "pppoalist" sent: gathering
        PppoeReport,  // "pppoelist" sent: gathering
        CyclePrompt,  // "home" sent after the status was published
    };

    static constexpr std::size_t kResponseCapacity = 40000;

    // `prompt` is the modem's command prompt; it must outlive the dialogue.
    StatusCycle(const char* prompt, MonitorSessionPort* port);

    // Back to the start of a session: nothing gathered, an empty status.
    void Reset();

    // The session's first prompt after the login has been matched: the cycle begins.
    void OnFirstPrompt();

    // One data byte after the login, before the session matches it against the prompt.
    void OnData(unsigned char byte);

    // The session has matched the prompt: the action of the current state runs.
    void OnPrompt();

    // OnData, then the prompt matched here by the session's rule, for callers that do not
    // match the prompt themselves (tests, the fuzz target).
    void Feed(unsigned char byte);

    State state() const { return state_; }
    const MonitorStatus& status() const { return status_; }
    std::size_t responseLength() const { return responseLength_; }
    const char* response() const { return response_; }
    // The modem has been seen echoing the commands: from then on a prompt counts only after
    // the echo of the command that it answers.
    bool echoing() const { return echoing_; }

  private:
    void Send(const char* line, State next);
    // The report gathered, without a last line that the buffer's limit cut.
    std::size_t WholeLines() const;

    const char* prompt_;
    std::size_t promptLength_;
    MonitorSessionPort* port_;
    State state_ = State::WaitPrompt;
    std::size_t promptPos_ = 0;
    std::size_t responseLength_ = 0;  // at most kResponseCapacity - 1
    bool responseCut_ = false;        // bytes were dropped at the limit
    // Each report is tied to the command that asked for it: the command's echo must come
    // before the prompt that ends its exchange. A prompt without it is a stray one (an
    // unsolicited message redrawn with the prompt): it is skipped, and the cycle in which it
    // came is out of step and not published.
    const char* command_ = "";  // the command sent last
    std::size_t echoPos_ = 0;   // its characters echoed so far
    bool echoSeen_ = false;     // its whole echo has come
    bool echoing_ = false;
    bool outOfStep_ = false;
    char response_[kResponseCapacity];
    MonitorStatus status_;
};

}  // namespace line_monitor
