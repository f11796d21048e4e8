// kitctl's standard output, kept apart from what the loaded libraries write there.
#include "own_output.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <vector>

#include "line_watch/modem_text.h"
#include "platform/library_output.h"

namespace kitctl {

namespace {

// Writes straight through (no buffer of its own), so that nothing is left behind when kitctl
// ends the process at once.
class OwnOutputBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return platform::WriteOwnOutput(&byte, 1) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        return platform::WriteOwnOutput(data, static_cast<std::size_t>(size)) ? size : 0;
    }
};

void OnLibraryLine(const std::string& line) {
    if (line.empty()) return;
    // One write per message, so that it does not interleave with kitctl's own messages.
    const std::string message = LibraryTextMessage(line) + "\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::string LibraryTextMessage(const std::string& line) {
    return "kitctl: the library says: " + line_watch::modem_text::ForTerminal(line);
}

void KeepLibraryTextOffOutput() {
    // Never freed: std::cout may still be flushed while the process ends.
    static OwnOutputBuffer* const buffer = new OwnOutputBuffer;
    std::cout.flush();
    if (!platform::DivertLibraryOutput(&OnLibraryLine)) return;
    std::cout.rdbuf(buffer);
}

void EndKeepingLibraryTextOff() {
    std::cout.flush();
    platform::EndLibraryOutputDivert();
}

void PrintOwn(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (size > 0) {
        std::vector<char> text(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        std::cout.write(text.data(), size);
    }
    va_end(again);
    std::cout.flush();
}

}  // namespace kitctl
