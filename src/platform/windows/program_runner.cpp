// Starting and waiting for programs on Windows: CreateProcessA with one command-line text.
#include "platform/program_runner.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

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

// A started program: its process and, when it runs in a group of its own, the job object that
// holds it and everything it starts. The handle given out points to one of these.
struct Started {
    HANDLE process;
    HANDLE job;  // null without a group
    DWORD id;
};

Started* StartedOf(ProgramHandle program) {
    return reinterpret_cast<Started*>(static_cast<INT_PTR>(program));
}

// Job objects came with Windows 2000; they are looked up at run time, so that the kit still
// loads on the systems before it, where a program is ended alone.
struct JobCalls {
    using Create = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPCSTR);
    using Assign = BOOL(WINAPI*)(HANDLE, HANDLE);
    using Terminate = BOOL(WINAPI*)(HANDLE, UINT);
    using SetInformation = BOOL(WINAPI*)(HANDLE, JOBOBJECTINFOCLASS, LPVOID, DWORD);
    Create create = nullptr;
    Assign assign = nullptr;
    Terminate terminate = nullptr;
    SetInformation setInformation = nullptr;
    bool present() const { return create && assign && terminate && setInformation; }
};

const JobCalls& Jobs() {
    static const JobCalls calls = [] {
        JobCalls c;
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        if (kernel == nullptr) return c;
        c.create = reinterpret_cast<JobCalls::Create>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "CreateJobObjectA")));
        c.assign = reinterpret_cast<JobCalls::Assign>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "AssignProcessToJobObject")));
        c.terminate = reinterpret_cast<JobCalls::Terminate>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "TerminateJobObject")));
        c.setInformation = reinterpret_cast<JobCalls::SetInformation>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetInformationJobObject")));
        return c;
    }();
    return calls;
}

// A job whose processes all end when its last handle closes, so that even a crash of this
// process leaves none of them behind.
HANDLE NewJob() {
    const JobCalls& jobs = Jobs();
    if (!jobs.present()) return nullptr;
    HANDLE job = jobs.create(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!jobs.setInformation(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// An inheritable copy of this process's standard error, for a child's output; null when there
// is none.
HANDLE InheritableErrorStream() {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), error, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    return copy;
}

}  // namespace

ProgramHandle StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory) {
    return StartProgram(program, arguments, workingDirectory, ProgramStart());
}

ProgramHandle StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory, const ProgramStart& how) {
    const std::vector<std::string>& environment = how.environment;
    // The program name is quoted because the kit folder holds blanks; the arguments are passed
    // as the launcher expects to read them, split at blanks.
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& argument : arguments) commandLine += " " + argument;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // No block of its own unless there is something to add: the child then inherits as before.
    std::string block = environment.empty() ? std::string() : EnvironmentBlock(environment);
    // Output to this process's error stream: the child inherits a copy of it as its standard
    // output and error.
    HANDLE output = how.outputToErrorStream ? InheritableErrorStream() : nullptr;
    if (output != nullptr) {
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    // In a group of its own: started suspended and put into its job before it runs, so that
    // nothing it starts escapes the job.
    HANDLE job = how.ownGroup ? NewJob() : nullptr;
    const DWORD flags = job != nullptr ? CREATE_SUSPENDED : 0;
    const BOOL started = CreateProcessA(
        program.c_str(), commandLine.data(), nullptr, nullptr, output != nullptr ? TRUE : FALSE,
        flags, block.empty() ? nullptr : &block[0],
        workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &info);
    if (output != nullptr) CloseHandle(output);
    if (!started) {
        if (job != nullptr) CloseHandle(job);
        return kNoProgram;
    }
    // A process that is itself in a job that allows no other (before Windows 8) cannot be put
    // into one: the program then runs without a group.
    if (job != nullptr && !Jobs().assign(job, info.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    if (flags & CREATE_SUSPENDED) ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    Started* handle = new Started{info.hProcess, job, info.dwProcessId};
    return static_cast<ProgramHandle>(reinterpret_cast<INT_PTR>(handle));
}

unsigned long ProgramId(ProgramHandle program) {
    return StartedOf(program)->id;
}

bool WaitProgram(ProgramHandle program, int timeoutMs, int* exitCode) {
    Started* started = StartedOf(program);
    if (WaitForSingleObject(started->process, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
        return false;
    }
    DWORD code = 0;
    GetExitCodeProcess(started->process, &code);
    if (exitCode != nullptr) *exitCode = static_cast<int>(code);
    CloseHandle(started->process);
    // Closing the job ends what the program left running in it.
    if (started->job != nullptr) CloseHandle(started->job);
    delete started;
    return true;
}

void KillProgram(ProgramHandle program) {
    Started* started = StartedOf(program);
    if (started->job != nullptr) {
        Jobs().terminate(started->job, 1);
        CloseHandle(started->job);
    }
    TerminateProcess(started->process, 1);
    WaitForSingleObject(started->process, 5000);
    CloseHandle(started->process);
    delete started;
}

void SetEnvironmentValue(const char* name, const char* value) {
    // Both the C runtime's copy (getenv) and the process block (children) must change.
    SetEnvironmentVariableA(name, value);
    // _putenv rather than _putenv_s, which msvcrt.dll has only from Windows Vista on.
    const std::string entry = std::string(name) + "=" + (value != nullptr ? value : "");
    _putenv(entry.c_str());
}

}  // namespace platform
