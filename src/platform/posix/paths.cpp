// Well-known folders on Linux: the kit's state directory stands in for the Windows directory.
#include "platform/paths.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/posix/xdg_dirs.h"

namespace platform {

using xdg::WithoutTrailingSlash;

std::string WindowsDirectory() {
    std::string dir;
    const char* state = std::getenv("TELLURA_STATE_DIR");
    if (state != nullptr && state[0] != '\0') {
        dir = WithoutTrailingSlash(state);
    } else if (!xdg::KitFolder(xdg::Folder::State, &dir)) {
        return std::string();  // no home: no folder
    }
    xdg::MakeUserFolders(dir);
    return dir;
}

char PathSeparator() {
    return '/';
}

bool FileExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// `name` with every link resolved; empty when it cannot be.
std::string RealPath(const char* name) {
    if (name == nullptr || name[0] == '\0') return std::string();
    char* real = ::realpath(name, nullptr);
    std::string path = real != nullptr ? real : "";
    std::free(real);
    return path;
}

// `name` with every link resolved; else `name` itself when it is an absolute path; else empty.
std::string Resolved(const char* name) {
    const std::string real = RealPath(name);
    if (!real.empty() || name == nullptr || name[0] != '/') return real;
    return name;
}

}  // namespace

std::string ModuleDirectory() {
    // The object that holds this function: the program, or the shared library it was linked in.
    Dl_info info;
    link_map* object = nullptr;
    if (::dladdr1(reinterpret_cast<void*>(&ModuleDirectory), &info,
                  reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) == 0 ||
        info.dli_fname == nullptr) {
        return "";
    }
    // For the program itself the loader reports argv[0], which is a bare name when the program
    // was found on PATH and the link's name when started through a symbolic link: the kernel's
    // own record of the program file is the one to trust. Links are resolved, so an installed
    // program linked into the command folder finds the folder that holds it.
    const bool isProgram =
        object != nullptr && object->l_name != nullptr && object->l_name[0] == '\0';
    std::string path = isProgram ? RealPath("/proc/self/exe") : Resolved(info.dli_fname);
    // Without /proc (a chroot or container that lacks it), the file name the program was
    // started with, as execve had it: a program found on PATH gets its full path there. A
    // relative one ("./kitctl") was relative to the folder of that moment, which may have
    // changed since, so it is not taken.
    if (path.empty() && isProgram) {
        const char* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
        if (started != nullptr && started[0] == '/') path = Resolved(started);
    }
    // A name that tells no folder (a bare argv[0], a relative one whose base is gone) gives
    // none: the current folder is never taken for the program's, so nothing is ever loaded
    // from wherever the user happens to stand.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash == 0 ? 1 : slash);
}

// The kit on Linux, all in this one place. The installed kit folder is the kit folder below
// <install prefix>/lib: the package puts the programs and libraries there and links the
// programs into <install prefix>/bin. It belongs to root, so what a program writes
// into the kit folder (the provisioning file) goes to the same folders below the user's data
// folder. A "ProgramFilesDir" in the registry store overrides both, as on Windows.
std::string DefaultProgramFilesDir() {
    return WithoutTrailingSlash(KIT_INSTALL_PREFIX) + "/lib";
}

std::string DefaultWritableProgramFilesDir() {
    std::string dir;
    if (!xdg::KitFolder(xdg::Folder::Data, &dir)) return std::string();  // no home: no folder
    return dir;
}

bool MakeFolders(const std::string& path) {
    return xdg::MakeUserFolders(path);
}

}  // namespace platform
