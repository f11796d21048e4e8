// Starting and waiting for programs on Windows: CreateProcessA with one command-line text.
#include "platform/program_runner.h"

#include <windows.h>

#include <cstdlib>

namespace platform {

ProgramHandle StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory) {
    // The program name is quoted because the kit folder holds blanks; the arguments are passed
    // as the launcher expects to read them, split at blanks.
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& argument : arguments) commandLine += " " + argument;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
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
