// Environment variables and temporary folders on Linux.
#include "platform/env_vars.h"

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

// Thin wrappers over the C library, in which an empty string stands for an unset variable as well
// as for a failed folder creation.
std::string GetEnvironmentValue(const char* name) {
    const char* value = ::getenv(name);
    return value != nullptr ? value : "";
}

bool SetEnvironmentValue(const char* name, const std::string& value) {
    if (value.empty()) return ::unsetenv(name) == 0;
    return ::setenv(name, value.c_str(), 1) == 0;
}

std::string MakeTemporaryFolder() {
    const char* base = ::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/tellura-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern afterwards holds the real name.
    if (::mkdtemp(&pattern[0]) == nullptr) return "";
    return pattern;
}

bool RemoveFolderTree(const std::string& path) {
    auto remove = [](const char* item, const struct stat*, int, struct FTW*) {
        return std::remove(item);
    };
    // Depth first, because a folder must be empty before remove can delete it; FTW_PHYS deletes
    // symbolic links themselves instead of following them.
    return ::nftw(path.c_str(), remove, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

}  // namespace platform
