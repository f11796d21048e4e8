// The lines a script session sends at the modem's prompts, with where passwords lie in them.
#pragma once

#include <cstddef>
#include <memory>

#include "modem_session/session_trace.h"

namespace modem_session {

class CommandScript {
  public:
    static constexpr std::size_t kSlots = 50;  // the list ends at the first empty slot
    static constexpr std::size_t kMaxLines = kSlots - 1;

    // Appends a line (copied to a heap text of its own). False when the script is full.
    bool Append(const char* line);
    // Appends a line that holds a password at [secretStart, secretStart + secretLength): those
    // bytes are traced as '*'. The span is clipped to the line.
    bool AppendWithSecret(const char* line, std::size_t secretStart, std::size_t secretLength);

    // The line at `index`, or null when the slot is empty (the end of the script).
    const char* Line(std::size_t index) const;
    SecretSpan Secret(std::size_t index) const;  // length 0: no secret in that line
    std::size_t Count() const;                   // lines up to the first empty slot

    // Frees every line and empties its slot; safe to call again.
    void Release();

    // When true the session ends about 2 s after the last line, without waiting for a prompt.
    bool CloseAfterLastCommand = false;

  private:
    struct Slot {
        std::unique_ptr<char[]> text;
        SecretSpan secret;
    };
    Slot slots_[kSlots];
};

}  // namespace modem_session
