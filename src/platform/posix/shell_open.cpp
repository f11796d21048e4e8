// Opening an address on Linux: xdg-open, spawned directly so no shell ever parses the address.
#include "platform/shell_open.h"

#include <spawn.h>
#include <sys/types.h>

extern char** environ;

namespace platform {

bool OpenWithDefaultHandler(const std::string& address, void* /*ownerWindow*/) {
    std::string program = "xdg-open";
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    // Not waited for: xdg-open may run the browser in the foreground, and the launcher must end
    // without waiting for the browser; the child is reparented when the launcher exits.
    return posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) == 0;
}

bool BrowserHasConnectionWizard() {
    return false;
}

}  // namespace platform
