// Settings-file reads on Windows: the system's profile calls.
#include "platform/profile.h"

#include <windows.h>

namespace platform {

// Hands each read to the system's profile calls, returning the text's length or the number; a
// missing or zero-sized buffer gives 0 without a call.
std::size_t ReadProfileString(const char* section, const char* key, const char* defaultValue,
                              char* buffer, std::size_t size, const char* path) {
    if (buffer == nullptr || size == 0) return 0;
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, static_cast<DWORD>(size),
                                    path);
}

int ReadProfileInt(const char* section, const char* key, int defaultValue, const char* path) {
    // The call returns unsigned: 4294967291 becomes -5 again.
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, path));
}

}  // namespace platform
