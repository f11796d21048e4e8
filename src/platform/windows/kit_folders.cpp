// The folders a program of the kit writes into on Windows: the setup's kit folder itself.
#include <windows.h>

#include <string>

#include "platform/paths.h"

namespace platform {

std::string DefaultWritableProgramFilesDir() {
    // The setup program created the kit folder below Program Files and that is where the
    // registration browser stores its file, as the kit always did on Windows.
    return DefaultProgramFilesDir();
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    // Each step creates one level; "C:\" and "\\server\share\" levels already exist.
    for (std::size_t at = path.find_first_of("\\/", 1);; at = path.find_first_of("\\/", at + 1)) {
        const std::string part = path.substr(0, at);
        if (!part.empty() && part.back() != ':') CreateDirectoryA(part.c_str(), nullptr);
        if (at == std::string::npos) break;
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace platform
