// The user's folders on Linux by the XDG base directory rule, and their creation: the one place
// of this rule for the paths, the registry store, the OS information and the single-instance lock.
#pragma once

#include <string>

namespace platform {
namespace xdg {

enum class Folder {
    State,  // $XDG_STATE_HOME, else ~/.local/state
    Data,   // $XDG_DATA_HOME, else ~/.local/share
};

// The base folder of `kind`, without a trailing slash. The variable counts only when it holds an
// absolute path (the rule says relative ones are to be ignored); else the folder below the home
// folder: $HOME, or when that is unset or empty the account's home in the password database
// (a service started without HOME), when that is an existing folder other than the root. With
// none of these there is no folder and the answer is false: a folder at the root of the file
// system is never made up.
bool UserFolder(Folder kind, std::string* folder);

// The user's home folder as UserFolder takes it; false when there is none.
bool HomeFolder(std::string* folder);

// A folder for this user's runtime files (locks) that no one else may write: $XDG_RUNTIME_DIR
// when it is an absolute path to a folder of this user's own that only the user may use (the
// rule asks for mode 0700), else a folder "tellura-<uid>" of the user's own below $TMPDIR or
// /tmp, made when missing. False when neither passes those checks.
bool RuntimeFolder(std::string* folder);

// The kit's own folder below the base folder of `kind` ("tellura"); false as UserFolder.
bool KitFolder(Folder kind, std::string* folder);

// `path` without trailing slashes (the root stays "/").
std::string WithoutTrailingSlash(std::string path);

// Creates `path` and every missing folder above it, for this user only (mode 0700); folders
// that exist are left as they are. True when `path` is a folder afterwards.
bool MakeUserFolders(const std::string& path);

}  // namespace xdg
}  // namespace platform
