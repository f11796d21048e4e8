// Starting and waiting for programs on Windows: CreateProcessA with one command-line text.
#include "platform/program_runner.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// The name of a "NAME=VALUE" entry in upper case, for comparing as Windows does. The entries
// for the current folder of each drive ("=C:=C:\\...") have a name that begins with "=".
std::string UpperName(const std::string& entry) {
    const std::size_t equals = entry.find('=', 1);
    std::string name = entry.substr(0, equals);
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

// This process's environment block with the extra entries replacing or added to it, sorted by
// name without case as CreateProcess expects, ending in two zero bytes.
std::string EnvironmentBlock(const std::vector<std::string>& extra) {
    std::vector<std::string> entries;
    char* block = GetEnvironmentStringsA();
    for (const char* p = block; p != nullptr && *p != '\0'; p += std::strlen(p) + 1) {
        const std::string inherited(p);
        const std::string name = UpperName(inherited);
        const bool replaced =
            std::any_of(extra.begin(), extra.end(),
                        [&name](const std::string& entry) { return UpperName(entry) == name; });
        if (!replaced) entries.push_back(inherited);
    }
    if (block != nullptr) FreeEnvironmentStringsA(block);
    entries.insert(entries.end(), extra.begin(), extra.end());
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const std::string& a, const std::string& b) { return UpperName(a) < UpperName(b); });
    std::string out;
    for (const std::string& entry : entries) {
        out += entry;
        out += '\0';
    }
    if (entries.empty()) out += '\0';
    out += '\0';
    return out;
}

}  // namespace

ProgramHandle StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory) {
    return StartProgram(program, arguments, workingDirectory, {});
}

ProgramHandle StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory,
                           const std::vector<std::string>& environment) {
    // The program name is quoted because the kit folder holds blanks; the arguments are passed
    // as the launcher expects to read them, split at blanks.
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& argument : arguments) commandLine += " " + argument;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // No block of its own unless there is something to add: the child then inherits as before.
    std::string block = environment.empty() ? std::string() : EnvironmentBlock(environment);
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        block.empty() ? nullptr : &block[0],
                        workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup,
                        &info)) {
        return kNoProgram;
    }
    CloseHandle(info.hThread);
    return reinterpret_cast<ProgramHandle>(info.hProcess);
}

bool WaitProgram(ProgramHandle program, int timeoutMs, int* exitCode) {
    HANDLE process = reinterpret_cast<HANDLE>(program);
    if (WaitForSingleObject(process, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    if (exitCode != nullptr) *exitCode = static_cast<int>(code);
    CloseHandle(process);
    return true;
}

void KillProgram(ProgramHandle program) {
    HANDLE process = reinterpret_cast<HANDLE>(program);
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
}

void SetEnvironmentValue(const char* name, const char* value) {
    // Both the C runtime's copy (getenv) and the process block (children) must change.
    SetEnvironmentVariableA(name, value);
    _putenv_s(name, value != nullptr ? value : "");
}

}  // namespace platform
