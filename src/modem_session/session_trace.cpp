// The trace log: entry formatting (time stamp, title, hexadecimal dump) and whole-entry appends.
#include "modem_session/session_trace.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/trace_file.h"

namespace modem_session {
namespace {

// The start is compared first, so the subtraction cannot wrap, and start plus length is never
// formed, so a huge length cannot overflow. A span with start 4 and length 3 covers indexes 4, 5
// and 6. With a count of 0 the pointer is never read and may be null.
bool IsSecret(std::size_t index, const SecretSpan* secrets, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (index >= secrets[i].start && index - secrets[i].start < secrets[i].length) return true;
    }
    return false;
}

}  // namespace

SessionTrace::SessionTrace(std::string path, bool dayFirst, std::string lineEnd, LocalClock clock)
    : path_(std::move(path)),
      dayFirst_(dayFirst),
      disabled_(false),
      lineEnd_(std::move(lineEnd)),
      clock_(clock) {}

void SessionTrace::Write(const char* title, const void* bytes, std::size_t length,
                         const SecretSpan* secrets, std::size_t secretCount) {
    if (length == 0 || disabled_) return;
    std::tm now{};
    // Without a usable clock the entry is still written, with a zeroed time: day first, the stamp
    // reads 00/01/1900 00:00:00.
    if (clock_ == nullptr || !clock_(&now)) now = std::tm{};
    std::string entry =
        FormatEntry(now, dayFirst_, lineEnd_, title, bytes, length, secrets, secretCount);
    // A log that cannot be opened or created drops the entry; the session goes on.
    platform::AppendWholeEntry(path_, entry.data(), entry.size());
}

std::string SessionTrace::FormatEntry(const std::tm& now, bool dayFirst, const std::string& lineEnd,
                                      const char* title, const void* bytes, std::size_t length,
                                      const SecretSpan* secrets, std::size_t secretCount) {
    std::string out;
    const auto* data = static_cast<const unsigned char*>(bytes);
    // Rounds up to whole lines: 17 bytes give 2. Beyond the cap, 1280 bytes, the rest of the
    // buffer is left out with no mark in the entry.
    std::size_t lines = (length + 15) / 16;
    if (lines > kMaxDumpLines) lines = kMaxDumpLines;
    out.reserve(64 + (title ? std::strlen(title) : 0) + lines * (70 + lineEnd.size()));

    char stamp[64];
    if (dayFirst) {
        std::snprintf(stamp, sizeof(stamp), "%02d/%02d/%02d ", now.tm_mday, now.tm_mon + 1,
                      now.tm_year + 1900);
    } else {
        std::snprintf(stamp, sizeof(stamp), "%02d/%02d/%02d ", now.tm_year + 1900, now.tm_mon + 1,
                      now.tm_mday);
    }
    out += stamp;
    std::snprintf(stamp, sizeof(stamp), "%02d:%02d:%02d ", now.tm_hour, now.tm_min, now.tm_sec);
    out += stamp;
    // The line end belongs to the title: with a null title the first dump line follows the time on
    // the same line.
    if (title != nullptr) {
        out += title;
        out += lineEnd;
    }

    static const char kHex[] = "0123456789abcdef";
    for (std::size_t line = 0; line < lines; ++line) {
        // Filled exactly: 2 spaces, 16 columns of 3, 2 extra around the colon, 2 spaces and 16
        // characters make 70. No terminator fits, hence the append with an explicit length.
        char text[70];
        std::size_t at = 0;
        text[at++] = ' ';
        text[at++] = ' ';
        char chars[16];
        for (std::size_t col = 0; col < 16; ++col) {
            std::size_t index = line * 16 + col;
            if (index < length) {
                // Masked before both renderings, so a secret byte shows as 2a in the hexadecimal
                // part and as * in the text part.
                unsigned char b = IsSecret(index, secrets, secretCount) ? '*' : data[index];
                text[at++] = kHex[b >> 4];
                text[at++] = kHex[b & 15];
                chars[col] = (b >= 32 && b <= 127) ? static_cast<char>(b) : '.';
            } else {
                // Blanks fill a short last line so that its text part stays aligned.
                text[at++] = ' ';
                text[at++] = ' ';
                chars[col] = ' ';
            }
            if (col == 7) {
                text[at++] = ' ';
                text[at++] = ':';
                text[at++] = ' ';
            } else {
                text[at++] = ' ';
            }
        }
        text[at++] = ' ';
        text[at++] = ' ';
        std::memcpy(text + at, chars, 16);
        at += 16;
        out.append(text, at);
        out += lineEnd;
    }
    return out;
}

}  // namespace modem_session
