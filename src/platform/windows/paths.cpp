// Well-known folders on Windows.
#include "platform/paths.h"

#include <windows.h>

#include "platform/windows/this_module.h"

namespace platform {

// Asks Windows for folders and file attributes, with no state shared between the functions and no
// order of calls needed. Each folder is read into a fixed buffer, and a length of 0 or above
// MAX_PATH counts as failure. Failure gives an empty string, or a fixed default for the program
// files folder.
std::string WindowsDirectory() {
    char path[MAX_PATH + 1] = {0};
    const UINT n = GetWindowsDirectoryA(path, sizeof path);
    if (n == 0 || n > MAX_PATH) return "";
    std::string dir(path, n);
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();  // "C:\" keeps its separator
    return dir;
}

char PathSeparator() {
    return '\\';
}

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A folder of that name gives false.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ModuleDirectory() {
    // The module that holds this function: the program, or the DLL it was linked into.
    const HMODULE module = ThisModule();
    char path[MAX_PATH + 1] = {0};
    const DWORD n = GetModuleFileNameA(module, path, sizeof path);
    if (n == 0 || n > MAX_PATH) return "";
    std::string full(path, n);
    const std::size_t slash = full.find_last_of("\\/");
    // "C:\kit\a.dll" gives "C:\kit".
    return slash == std::string::npos ? std::string(".") : full.substr(0, slash);
}

std::string DefaultProgramFilesDir() {
    char path[MAX_PATH + 1] = {0};
    const DWORD n = GetEnvironmentVariableA("ProgramFiles", path, sizeof path);
    if (n == 0 || n > MAX_PATH) return "C:\\Program Files";
    return std::string(path, n);
}

}  // namespace platform
