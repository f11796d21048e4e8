// libFuzzer target: a provider's settings file through the profile reads that fill the session
// settings and the router sections. The same text saved with other line ends or in UTF-16
// must read the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/posix/profile_text.h"
#include "platform/profile.h"

namespace {

// CP1252's characters at 0x80..0x9F, as a provider's editor would save them in UTF-16.
const std::uint16_t kCp1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

std::string Utf16(const std::string& text, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const std::uint16_t unit = byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte;
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        out += little ? low : high;
        out += little ? high : low;
    }
    return out;
}

struct Read {
    std::string value;
    std::size_t count = 0;
    int number = 0;
    bool operator==(const Read& other) const {
        return value == other.value && count == other.count && number == other.number;
    }
};

// The keys the kit reads, and a few names a provider might misspell.
const char* const kKeys[][2] = {
    {"Telnet", "IpAddress"},    {"Telnet", "Port"},
    {"Telnet", "LoginPattern"}, {"Telnet", "Login"},
    {"Telnet", "Password"},     {"Telnet", "PromptPattern"},
    {"Telnet", "EnterKey"},     {"Telnet", "CmdAcknoledge"},
    {"RouterType", "Type"},     {"RouterConfig", "VPI"},
    {"RouterConfig", "VCI"},    {" telnet ", " port "},
    {"ROUTERCONFIG", "Encaps"}, {"", "x"},
    {"Telnet", "; comment"},
};

std::vector<Read> ReadAll(const std::string& text, std::size_t room) {
    std::vector<Read> reads;
    for (const auto& key : kKeys) {
        Read read;
        std::vector<char> buffer(room + 1, '\x55');
        read.count = platform::ReadProfileStringFromText(text, key[0], key[1], "fallback  ",
                                                         buffer.data(), room);
        // The count is what was copied, terminated within the room, nothing written past it.
        FUZZ_CHECK(read.count < room);
        FUZZ_CHECK(buffer[read.count] == '\0');
        FUZZ_CHECK(buffer[room] == '\x55');
        read.value.assign(buffer.data(), read.count);
        read.number = platform::ReadProfileIntFromText(text, key[0], key[1], -7);
        reads.push_back(read);
    }
    return reads;
}

// The file the reads go through: one per process in the temporary folder, removed at its end.
struct ScratchFile {
    std::string path =
        (std::filesystem::temp_directory_path() /
         ("kit-settings-fuzz-" + std::to_string(static_cast<long>(getpid())) + ".ini"))
            .string();
    ~ScratchFile() { std::remove(path.c_str()); }
};

std::string Save(const std::string& text) {
    static const ScratchFile scratch;
    std::ofstream file(scratch.path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    FUZZ_CHECK(file.good());
    return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the buffer's room (1 to 64), the rest is the file.
    const std::size_t room = 1 + data[0] % 64;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<Read> reads = ReadAll(text, room);

    // The file's reads are those of its text.
    const std::string path = Save(text);
    for (std::size_t i = 0; i < 2; ++i) {
        const char* const* key = kKeys[(data[0] / 64 + i) % (sizeof kKeys / sizeof kKeys[0])];
        std::vector<char> buffer(room, '\0');
        const std::size_t count = platform::ReadProfileString(key[0], key[1], "fallback  ",
                                                              buffer.data(), room, path.c_str());
        const std::size_t index = static_cast<std::size_t>(key - kKeys[0]) / 2;
        FUZZ_CHECK(count == reads[index].count);
        FUZZ_CHECK(std::string(buffer.data(), count) == reads[index].value);
        FUZZ_CHECK(platform::ReadProfileInt(key[0], key[1], -7, path.c_str()) ==
                   reads[index].number);
    }

    // A file that begins with a byte-order mark is read by it: only plain 8-bit text is
    // compared with its other forms.
    if (!text.empty() && (static_cast<unsigned char>(text[0]) >= 0xEF)) return 0;

    std::string cr, crlf;
    for (const char c : text) {
        cr += c == '\n' ? '\r' : c;
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    FUZZ_CHECK(ReadAll(cr, room) == reads);
    FUZZ_CHECK(ReadAll(crlf, room) == reads);
    FUZZ_CHECK(ReadAll(Utf16(text, true), room) == reads);
    FUZZ_CHECK(ReadAll(Utf16(text, false), room) == reads);
    return 0;
}
