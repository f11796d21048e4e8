// The XDG base directory rule and folder creation for the Linux platform code.
#include "platform/posix/xdg_dirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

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
    std::string home;
    if (!HomeFolder(&home)) return false;
    *folder = home + below;
    return true;
}

bool HomeFolder(std::string* folder) {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        *folder = WithoutTrailingSlash(home);
        return true;
    }
    // Without HOME (a service, su without a login, env -i) the account's own entry tells. Its
    // home counts only as an existing folder: "/nonexistent" of a system account is none, and
    // the root folder would put the kit's folders at the top of the file system.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return false;
    const std::string dir = WithoutTrailingSlash(found->pw_dir);
    struct stat info;
    if (dir == "/" || ::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    *folder = dir;
    return true;
}

namespace {

// A folder of this user's own that no one else may use.
bool Private(const std::string& folder, bool followLink) {
    struct stat info;
    const int rc = followLink ? ::stat(folder.c_str(), &info) : ::lstat(folder.c_str(), &info);
    return rc == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

}  // namespace

bool RuntimeFolder(std::string* folder) {
    // The session's runtime folder, checked as the temporary one is: a variable inherited
    // from another account (sudo, su) may point at a folder this user does not own, and a
    // folder others may write lets them take or redirect the lock. A link to such a folder
    // is judged by the folder it leads to.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && Private(runtime, true)) {
        *folder = WithoutTrailingSlash(runtime);
        return true;
    }
    const char* temporary = std::getenv("TMPDIR");
    const std::string base = temporary != nullptr && temporary[0] == '/'
                                 ? WithoutTrailingSlash(temporary)
                                 : std::string("/tmp");
    const std::string own = base + "/tellura-" + std::to_string(::getuid());
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // Never through a link here: the folder's name is one that anyone can take first.
    if (!Private(own, false)) return false;
    *folder = own;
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
