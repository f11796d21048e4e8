// libFuzzer target: registry names as the Linux store folds and compares them. Two names are
// one only if Windows says so: each character upper-cased by Windows' table, nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/posix/registry_names.h"

namespace {

using platform::registry_names::CompareUpperCased;
using platform::registry_names::FoldName;
using platform::registry_names::NameLength;

struct Run {
    char16_t first;
    char16_t last;
    std::int32_t delta;
    std::uint8_t stride;
};

// The reference: the same dump of Windows' table, searched from end to end.
constexpr Run kRuns[] = {
#include "platform/posix/registry_upcase_table.inc"
};

char32_t ReferenceUpper(char32_t c) {
    for (const Run& run : kRuns) {
        if (c >= run.first && c <= run.last && (c - run.first) % run.stride == 0) {
            return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
        }
    }
    return c;
}

// A few letters whose Windows forms are known without the table: those a C library folds
// otherwise stay apart.
const char32_t kKnown[][2] = {
    {U'a', U'A'},           {U'z', U'Z'},           {U'\u00e9', U'\u00c9'},
    {U'\u00ff', U'\u0178'}, {U'\u0131', U'\u0131'}, {U'\u017f', U'\u017f'},
    {U'A', U'A'},           {U'1', U'1'},           {U'\U0001F600', U'\U0001F600'},
    {U'\u0430', U'\u0410'},
};

// CP1252 at 0x80..0x9F; the rest of the code page is Latin-1.
const char32_t kCp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// The name's characters: valid UTF-8 as such, anything else as the Windows code page.
std::u32string Characters(const std::string& name) {
    if (fuzz::IsUtf8(name)) return fuzz::CodePoints(name);
    std::u32string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte);
    }
    return out;
}

std::string Utf8Of(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Fold(const std::string& name) {
    return FoldName(name.data(), static_cast<int>(name.size()));
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two names, split where the first byte says.
    if (size < 1) return 0;
    const std::size_t cut = 1 + (size - 1) * data[0] / 256;
    const std::string a(reinterpret_cast<const char*>(data + 1), cut - 1);
    const std::string b(reinterpret_cast<const char*>(data + cut), size - cut);

    for (const std::string* name : {&a, &b}) {
        const std::string folded = Fold(*name);
        // UTF-8 out, each character as the reference table folds it.
        FUZZ_CHECK(fuzz::IsUtf8(folded));
        std::u32string expected = Characters(*name);
        int units = 0;
        for (char32_t& c : expected) {
            units += c > 0xFFFF ? 2 : 1;
            c = ReferenceUpper(c);
        }
        FUZZ_CHECK(folded == Utf8Of(expected));
        FUZZ_CHECK(NameLength(name->data(), static_cast<int>(name->size())) == units);
        // Folding is idempotent, and a folded name is equal to the name it came from.
        FUZZ_CHECK(Fold(folded) == folded);
        FUZZ_CHECK(CompareUpperCased(nullptr, static_cast<int>(name->size()), name->data(),
                                     static_cast<int>(folded.size()), folded.data()) == 0);
    }
    // (A name that is no UTF-8 is read in the code page as a whole, so the letters go before
    // UTF-8 names alone.)
    for (const auto& known : kKnown) {
        if (!fuzz::IsUtf8(a)) break;
        const std::string letter = Utf8Of(std::u32string(1, known[0]));
        FUZZ_CHECK(Fold(letter + a) == Utf8Of(std::u32string(1, known[1])) + Fold(a));
    }

    // Equal exactly when the folded names are, in an order that is one.
    const int ab = CompareUpperCased(nullptr, static_cast<int>(a.size()), a.data(),
                                     static_cast<int>(b.size()), b.data());
    const int ba = CompareUpperCased(nullptr, static_cast<int>(b.size()), b.data(),
                                     static_cast<int>(a.size()), a.data());
    FUZZ_CHECK((ab == 0) == (Fold(a) == Fold(b)));
    FUZZ_CHECK(Sign(ab) == -Sign(ba));
    return 0;
}
