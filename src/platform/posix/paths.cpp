// Well-known folders on Linux: the kit's state directory stands in for the Windows directory.
#include "platform/paths.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace platform {
namespace {

void MakeDirs(const std::string& path) {
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        ::mkdir(path.substr(0, at).c_str(), 0700);  // existing folders are fine
        if (at == std::string::npos) break;
    }
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string WindowsDirectory() {
    std::string dir;
    const char* state = std::getenv("TELLURA_STATE_DIR");
    const char* xdg = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (state != nullptr && state[0] != '\0') {
        dir = state;
    } else if (xdg != nullptr && xdg[0] == '/') {  // XDG: relative paths are to be ignored
        dir = std::string(xdg) + "/tellura";
    } else {
        dir = std::string(home != nullptr ? home : "") + "/.local/state/tellura";
    }
    dir = WithoutTrailingSlash(dir);
    MakeDirs(dir);
    return dir;
}

char PathSeparator() {
    return '/';
}

bool FileExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ModuleDirectory() {
    // The object that holds this function: the program, or the shared library it was linked in.
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&ModuleDirectory), &info) == 0 ||
        info.dli_fname == nullptr) {
        return "";
    }
    char* real = ::realpath(info.dli_fname, nullptr);
    std::string path = real != nullptr ? real : info.dli_fname;
    std::free(real);
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace platform
