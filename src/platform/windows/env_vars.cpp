// Environment variables and temporary folders on Windows.
#include "platform/env_vars.h"

#include <windows.h>

#include <string>

namespace platform {

// An unset variable and an empty one both give an empty string, so callers cannot tell them apart.
std::string GetEnvironmentValue(const char* name) {
    char value[32767];
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return (n > 0 && n < sizeof value) ? std::string(value, n) : std::string();
}

bool SetEnvironmentValue(const char* name, const std::string& value) {
    // _putenv keeps the C runtime's copy (getenv) in step with the process environment.
    const std::string entry = std::string(name) + "=" + value;
    // With an empty value the entry is "NAME=", which removes the variable.
    return _putenv(entry.c_str()) == 0;
}

std::string MakeTemporaryFolder() {
    char base[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof base, base);
    if (n == 0 || n > MAX_PATH) return "";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        // GetTempPathA ends its result with a backslash, so the name follows directly. In process
        // 1234 at tick 5000 the first try is tellura-1234-5000, and a second within the same tick
        // ends in 5001.
        const std::string path = std::string(base) + "tellura-" +
                                 std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetTickCount() + attempt);
        if (CreateDirectoryA(path.c_str(), nullptr)) return path;
        // CreateDirectoryA refuses an existing folder, so a returned one is new; only a taken name
        // is worth another try.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
    }
    return "";
}

bool RemoveFolderTree(const std::string& path) {
    WIN32_FIND_DATAA item;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &item);
    bool ok = true;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = item.cFileName;
            if (name == "." || name == "..") continue;
            const std::string full = path + "\\" + name;
            if (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // The call stands left of ok, so an earlier failure does not skip the remaining
                // deletions.
                ok = RemoveFolderTree(full) && ok;
            } else {
                ok = DeleteFileA(full.c_str()) && ok;
            }
        } while (FindNextFileA(find, &item));
        // Closed before the folder is removed, since an open search handle would keep it in use.
        FindClose(find);
    }
    return RemoveDirectoryA(path.c_str()) && ok;
}

}  // namespace platform
