// Settings-file reads on Linux: a reader that follows the rules of the Windows profile calls.
#include "platform/profile.h"
#include "platform/posix/profile_text.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {
namespace {

// Windows counts Ctrl-Z (end of file in old text files) as a blank too.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string Trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// CP1252's characters at 0x80..0x9F; the rest of its upper half is Latin-1.
const std::uint16_t kCp1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// One UTF-16 unit as the 8-bit text the Windows call hands back: the code page's byte, '?'
// for what it lacks.
char ToCodePage(std::uint16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == unit) return static_cast<char>(0x80 + i);
    }
    return '?';
}

// A file that begins with a UTF-16 byte-order mark is read as UTF-16, as Windows reads it.
bool FromUtf16(std::string* text) {
    if (text->size() < 2) return false;
    const unsigned char first = static_cast<unsigned char>((*text)[0]);
    const unsigned char second = static_cast<unsigned char>((*text)[1]);
    const bool little = first == 0xFF && second == 0xFE;
    const bool big = first == 0xFE && second == 0xFF;
    if (!little && !big) return false;
    std::string out;
    for (std::size_t at = 2; at + 1 < text->size(); at += 2) {
        const unsigned char a = static_cast<unsigned char>((*text)[at]);
        const unsigned char b = static_cast<unsigned char>((*text)[at + 1]);
        const std::uint16_t unit = static_cast<std::uint16_t>(little ? a | (b << 8) : (a << 8) | b);
        // A pair of surrogates is one character the code page lacks: one '?'.
        if (unit >= 0xDC00 && unit <= 0xDFFF) continue;
        out.push_back(ToCodePage(unit));
    }
    *text = out;
    return true;
}

// The raw value of `key` in the first section named `section`: false when the file, the
// section, the key or its '=' is missing. Only the first section of a name is searched, and
// the first line of a key in it wins, as the Windows call does.
bool FindValueInText(std::string text, const std::string& section, const std::string& key,
                     std::string* value) {
    if (!FromUtf16(&text) && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);  // a UTF-8 mark
    }

    bool seenSection = false;
    bool inSection = false;
    std::size_t at = 0;
    while (at < text.size()) {
        // A line ends at a line feed or a carriage return: files from old Macs have only the
        // latter, and the blank line between the two of a CR LF pair is skipped.
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(at, end - at));
        at = end + 1;
        if (line.empty()) continue;
        if (line[0] == '[') {
            // The name runs to the last ']' of the line; a line without one is no header.
            const std::size_t close = line.rfind(']');
            if (close != std::string::npos) {
                if (inSection) return false;  // the first section of that name had no key
                const std::string name = Trim(line.substr(1, close - 1));
                inSection = !seenSection && SameName(name, section);
                seenSection = seenSection || inSection;
                continue;
            }
        }
        if (!inSection) continue;
        // Comment lines (';') are keys that nobody asks for, as on Windows.
        const std::size_t equals = line.find('=');
        const std::string name = Trim(line.substr(0, equals));
        if (!SameName(name, key)) continue;
        if (equals == std::string::npos) return false;  // a key without '=' has no value
        *value = Trim(line.substr(equals + 1));
        return true;
    }
    return false;
}

bool FindValue(const char* path, const std::string& section, const std::string& key,
               std::string* value) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::stringstream all;
    all << file.rdbuf();
    return FindValueInText(all.str(), section, key, value);
}

// Copies `value` into `buffer`, stripping one pair of matching surrounding quotes, cut to
// the room; the count copied without the terminator.
std::size_t CopyOut(std::string value, char* buffer, std::size_t size) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        value = value.substr(1, value.size() - 2);
    }
    const std::size_t count = value.size() < size ? value.size() : size - 1;
    std::memcpy(buffer, value.data(), count);
    buffer[count] = '\0';
    return count;
}

// ReadProfileString with `find` looking the value up.
template <typename Find>
std::size_t ReadString(const char* section, const char* key, const char* defaultValue, char* buffer,
                       std::size_t size, const Find& find) {
    if (buffer == nullptr || size == 0) return 0;
    std::string value;
    if (section != nullptr && key != nullptr && key[0] != '\0' &&
        find(Trim(section), Trim(key), &value)) {
        return CopyOut(value, buffer, size);
    }
    // The default loses its trailing blanks, as with the Windows call.
    std::string fallback = defaultValue != nullptr ? defaultValue : "";
    while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
    const std::size_t count = fallback.size() < size ? fallback.size() : size - 1;
    std::memcpy(buffer, fallback.data(), count);
    buffer[count] = '\0';
    return count;
}

// ReadProfileInt with `find` looking the value up.
template <typename Find>
int ReadInt(const char* section, const char* key, int defaultValue, const Find& find) {
    // The Windows call reads the value into a 30-character buffer, then converts it as the
    // system's string-to-integer routine does with no base given: blanks, one sign, a
    // lower-case prefix "0x", "0o" or "0b" choosing the base, else decimal; digits up to the
    // first that does not belong; what follows is ignored and overflow wraps.
    char text[30];
    if (ReadString(section, key, "", text, sizeof text, find) == 0) return defaultValue;
    const char* p = text;
    while (*p != '\0' && static_cast<unsigned char>(*p) <= ' ') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::uint32_t base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b')) {
        base = p[1] == 'x' ? 16 : (p[1] == 'o' ? 8 : 2);
        p += 2;
    }
    std::uint32_t total = 0;
    for (;; ++p) {
        std::uint32_t digit = 99;
        if (*p >= '0' && *p <= '9') digit = static_cast<std::uint32_t>(*p - '0');
        if (*p >= 'a' && *p <= 'z') digit = static_cast<std::uint32_t>(*p - 'a' + 10);
        if (*p >= 'A' && *p <= 'Z') digit = static_cast<std::uint32_t>(*p - 'A' + 10);
        if (digit >= base) break;
        total = total * base + digit;
    }
    if (negative) total = 0u - total;
    return static_cast<int>(total);
}

}  // namespace

std::size_t ReadProfileString(const char* section, const char* key, const char* defaultValue,
                              char* buffer, std::size_t size, const char* path) {
    return ReadString(section, key, defaultValue, buffer, size,
                      [path](const std::string& s, const std::string& k, std::string* value) {
                          return path != nullptr && FindValue(path, s, k, value);
                      });
}

int ReadProfileInt(const char* section, const char* key, int defaultValue, const char* path) {
    return ReadInt(section, key, defaultValue,
                   [path](const std::string& s, const std::string& k, std::string* value) {
                       return path != nullptr && FindValue(path, s, k, value);
                   });
}

std::size_t ReadProfileStringFromText(const std::string& text, const char* section, const char* key,
                                      const char* defaultValue, char* buffer, std::size_t size) {
    return ReadString(section, key, defaultValue, buffer, size,
                      [&text](const std::string& s, const std::string& k, std::string* value) {
                          return FindValueInText(text, s, k, value);
                      });
}

int ReadProfileIntFromText(const std::string& text, const char* section, const char* key,
                           int defaultValue) {
    return ReadInt(section, key, defaultValue,
                   [&text](const std::string& s, const std::string& k, std::string* value) {
                       return FindValueInText(text, s, k, value);
                   });
}

}  // namespace platform
