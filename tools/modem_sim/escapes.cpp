// The C escapes of the simulator's settings and control protocol, shared by both its ends.
#include "escapes.h"

#include <cctype>
#include <cstdlib>

namespace modem_sim {

// Turns bytes into printable escaped text and back. What Escape writes always unescapes to the
// same bytes; Unescape also takes \", which Escape leaves as a plain quote. Unescape clears *out
// before it reads text, so the two must be different strings, and after a false return *out holds
// the part decoded so far.
bool Unescape(const std::string& text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out->push_back(text[i]);
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
            case 'r':
                out->push_back('\r');
                break;
            case 'n':
                out->push_back('\n');
                break;
            case 't':
                out->push_back('\t');
                break;
            case '\\':
                out->push_back('\\');
                break;
            case '"':
                out->push_back('"');
                break;
            case 'x': {
                // Here i stands on the x and two digits must follow. For \x41 (size 4) i is 1, the
                // digits are at 2 and 3, and i ends on 3 for the loop to step past.
                if (i + 2 >= text.size()) return false;
                const std::string hex = text.substr(i + 1, 2);
                if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
                    !std::isxdigit(static_cast<unsigned char>(hex[1])))
                    return false;
                out->push_back(static_cast<char>(std::strtol(hex.c_str(), nullptr, 16)));
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

std::string Escape(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        // Unsigned, so that 8-bit bytes compare as 128 to 255 and b >> 4 stays within 0 to 15:
        // 0x9b gives the digits 9 and b.
        const auto b = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (b < 32 || b >= 127) {
            out += "\\x";
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace modem_sim
