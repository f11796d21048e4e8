// The XDG base directory rule and folder creation for the Linux platform code.
#include "platform/posix/xdg_dirs.h"

#include <sys/stat.h>

#include <cstdlib>

namespace platform {
namespace xdg {

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool UserFolder(Folder kind, std::string* folder) {
    const char* variable = kind == Folder::State ? "XDG_STATE_HOME" : "XDG_DATA_HOME";
    const char* below = kind == Folder::State ? "/.local/state" : "/.local/share";
    const char* xdg = std::getenv(variable);
    if (xdg != nullptr && xdg[0] == '/') {
        *folder = WithoutTrailingSlash(xdg);
        return true;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return false;
    *folder = WithoutTrailingSlash(home) + below;
    return true;
}

bool KitFolder(Folder kind, std::string* folder) {
    if (!UserFolder(kind, folder)) return false;
    *folder += "/tellura";
    return true;
}

bool MakeUserFolders(const std::string& path) {
    if (path.empty()) return false;
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        ::mkdir(path.substr(0, at).c_str(), 0700);  // existing folders are fine
        if (at == std::string::npos) break;
    }
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace xdg
}  // namespace platform
