// The script's 50 line slots, each a heap text of its own, with their password spans.
#include "modem_session/command_script.h"

#include <cstring>

namespace modem_session {

// Keeps the script as an unbroken run of filled slots: an append goes to the slot at the count,
// and a reader steps up from index 0 until Line gives null.
bool CommandScript::Append(const char* line) {
    return AppendWithSecret(line, 0, 0);
}

bool CommandScript::AppendWithSecret(const char* line, std::size_t secretStart,
                                     std::size_t secretLength) {
    std::size_t count = Count();
    // At 49 lines the append is refused, so the last slot stays empty and ends the list.
    if (count >= kMaxLines || line == nullptr) return false;
    std::size_t n = std::strlen(line);
    Slot& slot = slots_[count];
    slot.text.reset(new char[n + 1]);
    std::memcpy(slot.text.get(), line, n + 1);
    // The start is clipped first, so that n - secretStart cannot wrap below zero: in a 5-byte
    // line, start 3 with length 9 becomes length 2.
    if (secretStart > n) secretStart = n;
    if (secretLength > n - secretStart) secretLength = n - secretStart;
    slot.secret = SecretSpan{secretStart, secretLength};
    return true;
}

const char* CommandScript::Line(std::size_t index) const {
    if (index >= kSlots) return nullptr;
    return slots_[index].text.get();
}

SecretSpan CommandScript::Secret(std::size_t index) const {
    if (index >= kSlots || !slots_[index].text) return SecretSpan{};
    return slots_[index].secret;
}

std::size_t CommandScript::Count() const {
    std::size_t n = 0;
    while (n < kSlots && slots_[n].text) ++n;
    return n;
}

void CommandScript::Release() {
    for (Slot& slot : slots_) {
        slot.text.reset();
        slot.secret = SecretSpan{};
    }
}

}  // namespace modem_session
