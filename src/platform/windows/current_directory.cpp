// Current working directory on Windows.
#include "platform/current_directory.h"

#include <windows.h>

namespace platform {

bool CurrentDirectory(std::string* out) {
    char buffer[MAX_PATH + 1] = {0};
    const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    if (length == 0 || length >= sizeof buffer) return false;
    out->assign(buffer, length);
    // "C:\" is the only form that ends with a separator; callers add their own.
    if (out->size() > 3 && out->back() == '\\') out->pop_back();
    return true;
}

}  // namespace platform

namespace platform {

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder + "\\" + name;
}

}  // namespace platform
