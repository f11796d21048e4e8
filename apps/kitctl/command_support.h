// What kitctl's commands share: the common options, the help, secrets, the settings file's
// checks and the loading of a library's exports.
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "kit_libraries.h"
#include "messages.h"
#include "options.h"

namespace kitctl {

extern const OptionSpec kLibDir;
extern const OptionSpec kHelp;
extern const OptionSpec kSettings;
extern const OptionSpec kAddress;

// Parses the words of a subcommand; prints the help for --help and the error for bad words.
// Returns -1 to go on, else the exit code.
int ParseOrHelp(const Args& args, const std::vector<OptionSpec>& accepted, const std::string& usage,
                const std::string& description, Options* options);

// A secret from the environment variable `variable`, else from a prompt without echo (or a
// line on standard input). False, saying what to do, when neither gives one, or when it is
// empty and `emptyAllowed` is false: an empty secret is sent only when asked for explicitly.
bool ReadSecret(const char* variable, const char* prompt, const char* what, const char* emptyOption,
                bool emptyAllowed, std::string* secret);

// The settings file must be readable before any library is bothered with it.
bool RequireSettings(const Options& options, std::string* path);

// The settings file must hold what a session needs; each missing key is named.
bool RequireSessionSettings(const Options& options, const std::string& path, bool needsModel);

// Where a session goes: the address (the command line's, else the file's) and the file's port,
// for messages that name what was tried.
std::string SessionTarget(const std::string& settingsPath, const std::string& address);

// Loads `baseName` from the folder that --lib-dir names (once per object) and looks up the
// export `name` (null: only loads). -1 when all is there, else the exit code of a missing
// library, after saying what is missing.
template <typename Fn>
int LoadExport(LoadedLibrary& library, const Options& options, const char* baseName,
               const char* name, Fn* out) {
    std::string error;
    if (!library.Loaded() &&
        !library.Load(LibraryFolder(options.Get("lib-dir")), baseName, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitLibraryMissing;
    }
    if (name != nullptr && !library.Get(name, out, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitLibraryMissing;
    }
    return -1;
}

// Loads `baseName` alone, for exports looked up later with LoadExport.
int LoadLibrary(LoadedLibrary& library, const Options& options, const char* baseName);

}  // namespace kitctl
