// kitctl's standard output, kept apart from what the loaded libraries write there. The
// libraries print their console messages ("invalid host ip given", "Error") on the process's
// standard output, as they are documented to; kitctl moves those writes to its error stream,
// each line a message of its own, so that its own tables, JSON and CSV stay whole.
#pragma once

#include <string>

namespace kitctl {

// Moves the libraries' writes aside and points std::cout at kitctl's own output. Call it once,
// before a library is loaded.
void KeepLibraryTextOffOutput();
// Hands on what the libraries wrote last; before the process ends.
void EndKeepingLibraryTextOff();

// printf to kitctl's own output (std::cout).
void PrintOwn(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The message a line a library wrote to standard output becomes on the error stream.
std::string LibraryTextMessage(const std::string& line);

}  // namespace kitctl
