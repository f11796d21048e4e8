// What the fuzz targets share: a property that must hold, and checks of output formats.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Stops the run with the property that failed, so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

// True when `text` is valid UTF-8: no overlong form, surrogate or value beyond Unicode.
inline bool IsUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80             ? 0
                          : (c & 0xE0) == 0xC0 ? 1
                          : (c & 0xF0) == 0xE0 ? 2
                          : (c & 0xF8) == 0xF0 ? 3
                                               : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return false;
        unsigned long code = extra == 0 ? c : (c & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if ((extra == 1 && code < 0x80) || (extra == 2 && code < 0x800) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// The code points of valid UTF-8 text.
inline std::u32string CodePoints(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
        char32_t code = extra == 0 ? c : (c & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) code = (code << 6) | (text[i + k] & 0x3F);
        out.push_back(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// A character that XML 1.0 allows, C1 controls excluded (they are discouraged and no output of
// the kit holds them).
inline bool IsXmlChar(char32_t c) {
    if (c == 0x9 || c == 0xA || c == 0xD) return true;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// True when a terminal line holds no control byte (C0 but tab and line feed, DEL, or a C1
// control as UTF-8 or as a byte) that could move the cursor or change the terminal.
inline bool IsTerminalSafe(const std::string& text) {
    // Valid UTF-8 is judged by its characters (a Linux terminal reads it so: an "À" is C3 80);
    // anything else byte by byte, as a terminal of an 8-bit code page reads it.
    if (IsUtf8(text)) {
        for (char32_t c : CodePoints(text)) {
            if ((c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7F && c < 0xA0)) return false;
        }
        return true;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return false;
        if (c >= 0x80 && c < 0xA0) return false;
    }
    return true;
}

}  // namespace fuzz

namespace fuzz {

// True when `text` is an entity reference that XML knows without a DTD, at its start.
inline std::size_t XmlEntityLength(const std::string& text, std::size_t at) {
    for (const char* entity : {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;"}) {
        if (text.compare(at, std::char_traits<char>::length(entity), entity) == 0) {
            return std::char_traits<char>::length(entity);
        }
    }
    // Numeric references: &#NNN; and &#xHHH;
    std::size_t i = at + 1;
    if (i >= text.size() || text[i] != '#') return 0;
    ++i;
    const bool hex = i < text.size() && text[i] == 'x';
    if (hex) ++i;
    const std::size_t digits = i;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) ||
                               (hex && std::isxdigit(static_cast<unsigned char>(text[i]))))) {
        ++i;
    }
    if (i == digits || i >= text.size() || text[i] != ';') return 0;
    return i + 1 - at;
}

// Character data or an attribute value: XML characters, '&' only in a known reference, no '<'.
inline bool IsXmlData(const std::string& text) {
    if (!IsUtf8(text)) return false;
    for (char32_t c : CodePoints(text)) {
        if (!IsXmlChar(c) || c == '<') return false;
    }
    for (std::size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) {
        if (XmlEntityLength(text, at) == 0) return false;
    }
    return true;
}

// A small well-formedness check of an XML document (no DTD): one root element, tags nested and
// matched, attributes quoted and unique per element, data made of XML characters.
inline bool IsWellFormedXml(const std::string& xml) {
    std::vector<std::string> open;
    int roots = 0;
    std::size_t at = 0;
    auto isName = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' ||
               c == '.';
    };
    while (at < xml.size()) {
        const std::size_t lt = xml.find('<', at);
        const std::string data =
            xml.substr(at, lt == std::string::npos ? std::string::npos : lt - at);
        if (!IsXmlData(data)) return false;
        if (open.empty() && data.find_first_not_of(" \t\r\n") != std::string::npos) return false;
        if (lt == std::string::npos) break;
        at = lt + 1;
        if (xml.compare(at, 1, "?") == 0) {
            const std::size_t end = xml.find("?>", at);
            if (end == std::string::npos || roots > 0 || !open.empty()) return false;
            at = end + 2;
            continue;
        }
        if (xml.compare(at, 3, "!--") == 0) {
            const std::size_t end = xml.find("-->", at);
            if (end == std::string::npos) return false;
            at = end + 3;
            continue;
        }
        const bool closing = xml.compare(at, 1, "/") == 0;
        if (closing) ++at;
        const std::size_t nameStart = at;
        while (at < xml.size() && isName(xml[at])) ++at;
        const std::string name = xml.substr(nameStart, at - nameStart);
        if (name.empty()) return false;
        std::vector<std::string> attributes;
        for (;;) {
            while (at < xml.size() && std::isspace(static_cast<unsigned char>(xml[at]))) ++at;
            if (at >= xml.size()) return false;
            if (xml[at] == '>' || xml.compare(at, 2, "/>") == 0) break;
            if (closing) return false;
            const std::size_t attributeStart = at;
            while (at < xml.size() && isName(xml[at])) ++at;
            const std::string attribute = xml.substr(attributeStart, at - attributeStart);
            if (attribute.empty() || xml.compare(at, 1, "=") != 0) return false;
            for (const std::string& seen : attributes) {
                if (seen == attribute) return false;
            }
            attributes.push_back(attribute);
            ++at;
            if (at >= xml.size() || (xml[at] != '"' && xml[at] != '\'')) return false;
            const char quote = xml[at++];
            const std::size_t end = xml.find(quote, at);
            if (end == std::string::npos || !IsXmlData(xml.substr(at, end - at))) return false;
            at = end + 1;
        }
        const bool empty = xml[at] == '/';
        at += empty ? 2 : 1;
        if (closing) {
            if (open.empty() || open.back() != name) return false;
            open.pop_back();
        } else {
            if (open.empty() && ++roots > 1) return false;
            if (!empty) open.push_back(name);
        }
    }
    return open.empty() && roots == 1;
}

}  // namespace fuzz
