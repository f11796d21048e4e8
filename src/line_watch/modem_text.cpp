// Text that came from the modem, made safe for each output kitctl writes.
#include "line_watch/modem_text.h"

#include <cstdio>

#include "platform/text_encoding.h"

namespace line_watch {
namespace modem_text {

namespace {

// The modem's 8-bit texts as a terminal shows them: Windows Western (Latin-1 with printable
// signs where Latin-1 has C1, which are shown as '?' all the same).
constexpr int kModemCodePage = 1252;

bool IsControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte < 0xa0);
}

// Latin-1 to UTF-8 with control characters (C0, DEL, C1) as '?'.
std::string PrintableUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsControl(byte)) {
            out += '?';
        } else if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

// Length of the valid UTF-8 sequence at `at`, 0 when there is none.
std::size_t Utf8SequenceAt(const std::string& text, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(text[at]);
    if (b0 < 0x80) return 1;
    std::size_t length = 0;
    unsigned int code = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        code = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        code = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        code = b0 & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        if ((b & 0xC0) != 0x80) return 0;
        code = (code << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are no characters.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// UTF-8 text as XML character data: markup characters as entities; C0 controls and C1
// (U+0080 to U+009F), which XML does not allow or a renderer would act on, as '?'.
std::string XmlText(const std::string& utf8) {
    std::string out;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const char c = utf8[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0xC2 && at + 1 < utf8.size() &&
            static_cast<unsigned char>(utf8[at + 1]) < 0xA0) {
            out += '?';
            ++at;
            continue;
        }
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += byte < 0x20 || byte == 0x7f ? '?' : c;
        }
    }
    return out;
}

}  // namespace

std::string Utf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

std::string ForTerminal(const std::string& bytes) {
    std::string out = bytes;
    for (char& c : out) {
        if (IsControl(static_cast<unsigned char>(c))) c = '?';
    }
    return platform::ToDisplayText(out, kModemCodePage);
}

std::string ForCsv(const std::string& bytes) {
    const std::string text = PrintableUtf8(bytes);
    const bool quote = text.find_first_of(",\"") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string ForJson(const std::string& bytes) {
    const std::string text = Utf8(bytes);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

std::string ForSvg(const std::string& bytes) {
    return XmlText(PrintableUtf8(bytes));
}

std::string NameForSvg(const std::string& name) {
    return XmlText(NameToUtf8(name));
}

std::string LabelText(const std::string& bytes) {
    return PrintableUtf8(bytes);
}

std::string ForExposition(const std::string& bytes) {
    std::string out;
    for (const char c : PrintableUtf8(bytes)) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

std::string NameToUtf8(const std::string& name) {
    std::string out;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = Utf8SequenceAt(name, at);
        if (length == 0) return Utf8(name);
        out.append(name, at, length);
        at += length;
    }
    return out;
}

}  // namespace modem_text
}  // namespace line_watch
