// Windows name folding for the Linux registry: code page or UTF-8 in, upper-cased UTF-8 out.
#include "platform/posix/registry_names.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace platform {
namespace registry_names {
namespace {

// CP1252's letters and signs at 0x80..0x9F; the rest of its upper half is Latin-1.
const char32_t kCp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// The name's characters: UTF-8 where the bytes are valid UTF-8 (what a Linux user types),
// else the Windows code page the kit's 8-bit texts come in.
std::u32string Characters(const unsigned char* text, int size) {
    std::u32string out;
    bool utf8 = true;
    for (int i = 0; i < size;) {
        const unsigned char c = text[i];
        const int extra = c < 0x80             ? 0
                          : (c & 0xE0) == 0xC0 ? 1
                          : (c & 0xF0) == 0xE0 ? 2
                          : (c & 0xF8) == 0xF0 ? 3
                                               : -1;
        if (extra < 0 || i + extra >= size) {
            utf8 = false;
            break;
        }
        char32_t code = extra == 0 ? c : (c & (0x3F >> extra));
        for (int k = 1; k <= extra && utf8; ++k) {
            if ((text[i + k] & 0xC0) != 0x80) utf8 = false;
            code = (code << 6) | (text[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are no UTF-8 either.
        if (!utf8 || (extra == 1 && code < 0x80) || (extra == 2 && code < 0x800) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            utf8 = false;
            break;
        }
        out.push_back(code);
        i += extra + 1;
    }
    if (utf8) return out;
    out.clear();
    for (int i = 0; i < size; ++i) {
        const unsigned char c = text[i];
        out.push_back(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
    }
    return out;
}

// Windows' upper-case table, pairs only: runs of letters whose upper-case form lies `delta` away.
struct UpcaseRun {
    char16_t first;
    char16_t last;
    std::int32_t delta;
    std::uint8_t stride;
};

constexpr UpcaseRun kUpcaseRuns[] = {
#include "platform/posix/registry_upcase_table.inc"
};

// The upper-case letter as Windows' table gives it. Windows compares names in UTF-16 and leaves
// characters beyond the BMP as they are. The C library's mapping is not used: it makes more
// names one than Windows does ("ı" and "i", "ſ" and "s", "ς" and "Σ").
char32_t UpperCase(char32_t c) {
    if (c > 0xFFFF) return c;
    const UpcaseRun* end = kUpcaseRuns + sizeof kUpcaseRuns / sizeof kUpcaseRuns[0];
    const UpcaseRun* run = std::upper_bound(
        kUpcaseRuns, end, c, [](char32_t v, const UpcaseRun& r) { return v < r.first; });
    if (run == kUpcaseRuns) return c;
    --run;
    if (c > run->last || (c - run->first) % run->stride != 0) return c;
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta);
}

void AppendUtf8(std::string* out, char32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

// The name as Windows compares it: every letter upper-cased, as UTF-8.
std::string FoldName(const void* text, int size) {
    std::string folded;
    for (char32_t c : Characters(static_cast<const unsigned char*>(text), size)) {
        AppendUtf8(&folded, UpperCase(c));
    }
    return folded;
}

int NameLength(const void* text, int size) {
    int units = 0;
    for (char32_t c : Characters(static_cast<const unsigned char*>(text), size)) {
        units += c > 0xFFFF ? 2 : 1;
    }
    return units;
}

void FoldFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    const void* text = sqlite3_value_blob(arguments[0]);
    const int size = sqlite3_value_bytes(arguments[0]);
    const std::string folded = FoldName(text != nullptr ? text : "", size);
    sqlite3_result_blob(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// Windows orders sub keys by upper-cased name: '_' then sorts after the letters, which
// SQLite's NOCASE (lower-casing) would put before them.
int CompareUpperCased(void*, int leftSize, const void* left, int rightSize, const void* right) {
    const std::string a = FoldName(left, leftSize);
    const std::string b = FoldName(right, rightSize);
    return a.compare(b);
}

}  // namespace registry_names
}  // namespace platform
