// Settings-file (INI) reads with the rules of GetPrivateProfileStringA / GetPrivateProfileIntA.
#pragma once

#include <cstddef>

namespace platform {

// Copies the value of `key` in `section` of the file at `path` into `buffer` (room `size`
// bytes, terminator included), or `defaultValue` when the file, section or key is missing.
// Returns the number of characters copied, without the terminator; a longer value is cut.
std::size_t ReadProfileString(const char* section, const char* key, const char* defaultValue,
                              char* buffer, std::size_t size, const char* path);

// The value of `key` read as an integer the way GetPrivateProfileIntA reads it (leading
// blanks, an optional sign, a lower-case "0x"/"0o"/"0b" prefix or decimal digits, junk after
// them ignored, overflow wrapping), or `defaultValue` when the value is missing or empty.
int ReadProfileInt(const char* section, const char* key, int defaultValue, const char* path);

}  // namespace platform
