// What the session trace log needs from the OS: whole-entry appends, line ends, locale, clock.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace platform {

// Appends `size` bytes to the file at `path` (created when missing) with one write to a file
// opened for appending, so that entries of several processes never interleave. False when the
// file cannot be opened or created, or the entry was not written whole.
bool AppendWholeEntry(const std::string& path, const void* data, std::size_t size);

// The line end of this OS's text files: "\r\n" on Windows, "\n" on Linux.
const char* TextLineEnd();

// The user's default locale as a Windows locale identifier (1036 French (France), 1033 English
// (United States), ...). On Linux it is derived from LC_ALL, LC_TIME or LANG.
int UserDefaultLocaleId();

// The local time now; false when the system cannot tell it.
bool LocalTimeNow(std::tm* out);

}  // namespace platform
