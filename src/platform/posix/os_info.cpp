// What Linux says about itself, in the terms the Windows-shaped callers ask for.
#include "platform/os_info.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/xdg_dirs.h"

namespace platform {

bool QueryOsVersion(bool /*extended*/, OsVersion* out) {
    // Not a Windows system: the classification gives family 0 ("other").
    if (out == nullptr) return false;
    *out = OsVersion{};
    struct utsname names;
    if (::uname(&names) == 0) {
        out->major = static_cast<std::uint32_t>(std::strtoul(names.release, nullptr, 10));
        const char* dot = std::strchr(names.release, '.');
        if (dot != nullptr)
            out->minor = static_cast<std::uint32_t>(std::strtoul(dot + 1, nullptr, 10));
    }
    return true;
}

void* AcquireNativeInfoModule() {
    return nullptr;
}

void ReleaseNativeInfoModule(void* /*module*/) {}

bool NativeProcessorArchitecture(std::uint16_t* architecture) {
    struct utsname names;
    if (architecture == nullptr || ::uname(&names) != 0) return false;
    const std::string machine = names.machine;
    if (machine == "x86_64") {
        *architecture = 9;
    } else if (machine == "ia64") {
        *architecture = 6;
    } else if (machine == "aarch64") {
        *architecture = 12;
    } else {
        *architecture = 0;
    }
    return true;
}

std::uint16_t UserDefaultLanguageId() {
    // The precedence of the C library: LC_ALL, then LC_MESSAGES, then LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            // SUBLANG_DEFAULT (1) above the primary language, as Windows reports a default.
            return static_cast<std::uint16_t>(0x0400 | PrimaryLanguageFromLocale(value));
        }
    }
    return 0x0409;
}

bool StartMenuProgramsFolder(bool /*allUsers*/, std::string* path) {
    // The desktop-entry folder of the XDG base directories; a port has no all-users one that
    // a user may write, so both answers are the user's.
    if (path == nullptr) return false;
    std::string folder;
    if (!xdg::UserFolder(xdg::Folder::Data, &folder)) return false;
    folder += "/applications";
    if (!xdg::MakeUserFolders(folder)) return false;
    *path = folder;
    return true;
}

}  // namespace platform
