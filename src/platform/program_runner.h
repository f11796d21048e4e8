// Starting another program and waiting for it, for hosts and tests that drive a deliverable.
#pragma once

#include <string>
#include <vector>

namespace platform {

// A started program; kNoProgram when none.
using ProgramHandle = long long;
constexpr ProgramHandle kNoProgram = -1;

// Starts `program` (a full path) with `arguments` joined by blanks after the program name, in
// `workingDirectory` (empty: the caller's), without a shell. kNoProgram on failure.
ProgramHandle StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory);

// How a program is started beside this one (the fullest form of StartProgram).
struct ProgramStart {
    std::vector<std::string> environment;  // "NAME=VALUE" entries, as below
    // The program and everything it starts form a group of their own (a process group on
    // Linux, a job object on Windows from 2000 on), which KillProgram ends as a whole; when the
    // program itself ends, WaitProgram ends what it left running in its group too. Where the
    // system has no such group, the program alone is ended.
    bool ownGroup = false;
    // The program's standard output goes to this process's standard error (its error output
    // too), so that nothing it prints mixes with what this process writes for a reader.
    bool outputToErrorStream = false;
};

ProgramHandle StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory, const ProgramStart& how);

// The first form with `environment` ("NAME=VALUE" each) added to a copy of this process's
// environment for the program alone; a name already there takes the new value (on Windows names are
// compared without case, as the system does). This process's own environment is not touched, so
// other threads may read it meanwhile.
inline ProgramHandle StartProgram(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const std::string& workingDirectory,
                                  const std::vector<std::string>& environment) {
    ProgramStart how;
    how.environment = environment;
    return StartProgram(program, arguments, workingDirectory, how);
}

// The system's process ID of a started program, for finding what belongs to it (its windows).
unsigned long ProgramId(ProgramHandle program);

// Waits up to `timeoutMs` for the program to end. True with its exit code when it ended; the
// handle is then closed. False when it still runs (the handle stays valid).
bool WaitProgram(ProgramHandle program, int timeoutMs, int* exitCode);

// Ends a program that still runs (with its group, when it has one of its own) and closes its
// handle.
void KillProgram(ProgramHandle program);

// Sets (or, with null, removes) a variable in this process's environment, which started
// programs inherit.
void SetEnvironmentValue(const char* name, const char* value);

}  // namespace platform
