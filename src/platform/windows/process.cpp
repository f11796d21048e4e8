// Starting a program hidden with CreateProcessA, by its full path, and waiting for its end.
#include <windows.h>

#include <vector>

#include "platform/process.h"

namespace platform {

bool RunHiddenAndWait(const HiddenCommand& command, std::chrono::milliseconds poll, int* exitCode) {
    if (exitCode != nullptr) *exitCode = -1;
    if (command.program.empty()) return false;
    // CreateProcessA may write into the command line: a buffer of our own, of at least
    // MAX_PATH characters.
    std::vector<char> line(command.commandLine.begin(), command.commandLine.end());
    line.resize(line.size() < MAX_PATH ? MAX_PATH : line.size() + 1, '\0');
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    // The program is named by its full path, so nothing in the current folder or on the search
    // path can take its place; the command line keeps the form the program expects.
    if (!CreateProcessA(command.program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    const DWORD interval = static_cast<DWORD>(poll.count() > 0 ? poll.count() : 1);
    while (WaitForSingleObject(process.hProcess, interval) == WAIT_TIMEOUT) {
    }
    DWORD code = 0;
    if (exitCode != nullptr && GetExitCodeProcess(process.hProcess, &code)) {
        *exitCode = static_cast<int>(code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

AddressTool FindAddressTool(std::string* programPath) {
    char directory[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(directory, MAX_PATH);
    programPath->clear();
    if (length == 0 || length >= MAX_PATH) return AddressTool::None;
    const std::string path = std::string(directory, length) + "\\netsh.exe";
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return AddressTool::None;
    }
    *programPath = path;
    return AddressTool::Netsh;
}

}  // namespace platform
