// Well-known folders that the kit uses, per OS.
#pragma once

#include <string>

namespace platform {

// Where the trace log "Taliq.log" lives: the Windows directory on Windows; on Linux the kit's
// state directory ($TELLURA_STATE_DIR, else $XDG_STATE_HOME/tellura, else
// ~/.local/state/tellura), created when missing. No trailing separator.
std::string WindowsDirectory();

// The directory separator of this OS: '\\' or '/'.
char PathSeparator();

// True when a regular file exists at `path`.
bool FileExists(const std::string& path);

// The folder of the running program or of the library holding this code, without separator.
std::string ModuleDirectory();

// The Program Files folder to use when the registry has no "ProgramFilesDir": on Windows the
// ProgramFiles environment variable, else "C:\\Program Files"; on Linux "<install prefix>/lib"
// (the prefix the kit was configured with, /usr/local by default).
std::string DefaultProgramFilesDir();

}  // namespace platform
