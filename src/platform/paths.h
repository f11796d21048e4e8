// Well-known folders that the kit uses, per OS.
#pragma once

#include <string>

namespace platform {

// Where the kit's trace log lives: the Windows directory on Windows; on Linux the kit's
// state directory ($TELLURA_STATE_DIR, else $XDG_STATE_HOME/tellura, else
// ~/.local/state/tellura), created when missing; empty when there is no variable and no home
// folder (HOME unset and no existing home in the password database). No trailing separator.
std::string WindowsDirectory();

// The directory separator of this OS: '\\' or '/'.
char PathSeparator();

// True when a regular file exists at `path`.
bool FileExists(const std::string& path);

// The folder of the running program or of the library holding this code, without separator;
// empty when it cannot be told (never the current folder in its place).
std::string ModuleDirectory();

// The Program Files folder to use when the registry has no "ProgramFilesDir": on Windows the
// ProgramFiles environment variable, else "C:\\Program Files"; on Linux "<install prefix>/lib"
// (the prefix the kit was configured with, /usr/local by default), where the installed kit
// folder holds the programs and libraries.
std::string DefaultProgramFilesDir();

// The Program Files folder below which a program writes its files into the kit folder (the
// registration browser's provisioning file) when the registry has no "ProgramFilesDir". On
// Windows the same as DefaultProgramFilesDir(): the setup made the kit folder there. On Linux
// the installed kit folder belongs to root, so the user's data folder serves:
// $XDG_DATA_HOME/tellura, else ~/.local/share/tellura; empty when there is no home folder
// either (HOME unset and no existing home in the password database).
std::string DefaultWritableProgramFilesDir();

// Creates `path` and every missing folder above it (on Linux for this user only). True when
// the folder exists afterwards.
bool MakeFolders(const std::string& path);

}  // namespace platform
