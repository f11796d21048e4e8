// Bounded copies into fixed text fields and the small text tests of the detection library.
#include "detection/text_util.h"

#include <cctype>
#include <cstring>

namespace detection {

// Copies text into fixed fields with a terminator and handles letter case, numbers and addresses
// by plain byte arithmetic, independent of the locale. The functions share no state;
// EqualsIgnoringCase builds on UpperAscii and the others stand alone.
void CopyText(char* target, std::size_t room, const char* source) {
    if (target == nullptr || room == 0) return;
    // One byte is kept for the terminator: with room 8, a 10-character source gives 7 characters.
    // A null source gives an empty text.
    std::size_t length = source == nullptr ? 0 : strnlen(source, room - 1);
    if (length > 0) std::memcpy(target, source, length);
    target[length] = '\0';
}

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        // Bytes outside a to z stay unchanged, so accented letters compare equal only when their
        // bytes match.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

std::int32_t LeadingNumber(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        // The bound is one above the largest positive result, so "-2147483648" survives the
        // negation, while "3000000000" is cut to 2147483647 below.
        if (value > 2147483648LL) value = 2147483648LL;  // clamp instead of overflowing
    }
    if (negative) value = -value;
    if (value > 2147483647LL) value = 2147483647LL;
    return static_cast<std::int32_t>(value);
}

std::string DottedAddress(std::uint32_t addressNetworkOrder) {
    unsigned char b[4];
    std::memcpy(b, &addressNetworkOrder, 4);  // network order is memory order
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

}  // namespace detection
