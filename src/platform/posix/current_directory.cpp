// Current working directory on Linux.
#include "platform/current_directory.h"

#include <unistd.h>

#include <climits>

namespace platform {

bool CurrentDirectory(std::string* out) {
    char buffer[PATH_MAX] = {0};
    if (getcwd(buffer, sizeof buffer) == nullptr) return false;
    out->assign(buffer);
    return true;
}

}  // namespace platform

namespace platform {

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

}  // namespace platform
