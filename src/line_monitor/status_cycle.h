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

    static constexpr std::size_t kUnansweredLimit = 7;  // one cycle of commands

  private:
    void Send(const char* line, State next);
    // The report gathered, without a last line that the buffer's limit cut.
    std::size_t WholeLines() const;
    // A line has ended (or a prompt was matched, or a command went out): what it began with
    // may be an echo only when it is one of the commands still unanswered, whole.
    void EndOfLine();
    void StartLine();

    const char* prompt_;
    std::size_t promptLength_;
    MonitorSessionPort* port_;
    State state_ = State::WaitPrompt;
    std::size_t promptPos_ = 0;
    std::size_t responseLength_ = 0;  // at most kResponseCapacity - 1
    bool responseCut_ = false;        // bytes were dropped at the limit
    // Each report is tied to the command that asked for it. An echo is a line that holds
    // nothing but a command's text, at the start of a line or right after a prompt: a modem
    // that does not echo but shows "adsl" inside its group prompt ("Nodra/adsl>") is not taken
    // for one. Once the modem has echoed, the prompt that ends an exchange must come after the
    // echo of the command sent last; a prompt without it is a stray one (an unsolicited
    // message redrawn with the prompt): it is skipped, and the cycle in which it came is out
    // of step and not published.
    // Before the first echo a stray prompt cannot be told apart, and may have sent the next
    // command early: the commands sent and not yet tied to an echo are kept, oldest first, and
    // the first echo of an older one than the last shows that the dialogue ran ahead. The
    // skipping of prompts then brings it back in step, and that cycle is not published.
    const char* unanswered_[kUnansweredLimit] = {};
    std::size_t unansweredCount_ = 0;
    char heard_[16];  // the current line's first bytes
    std::size_t heardLength_ = 0;
    bool heardFits_ = true;  // the line so far fits heard_: it may still be an echo
    bool echoSeen_ = false;  // the command sent last has been echoed
    bool echoing_ = false;
    bool outOfStep_ = false;
    char response_[kResponseCapacity];
    MonitorStatus status_;
};

}  // namespace line_monitor
