// Single-instance guard on Linux: flock on a lock file in the runtime directory; the kernel
// drops the lock when the holder dies, so a crashed instance never blocks the next start.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

// $XDG_RUNTIME_DIR when set, else /tmp with the user id in the name so users do not collide.
std::string LockFilePath(const char* name) {
    std::string file(name);
    for (char& c : file) {
        if (c == '/') c = '_';
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0')
        return std::string(runtime) + "/" + file + ".lock";
    return "/tmp/" + file + "-" + std::to_string(getuid()) + ".lock";
}

int OpenLockFile(const char* name) {
    return open(LockFilePath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

}  // namespace

bool InstanceGuardHeld(const char* name) {
    const int fd = OpenLockFile(name);
    if (fd < 0) return false;
    bool held = false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        held = (errno == EWOULDBLOCK);
    } else {
        flock(fd, LOCK_UN);
    }
    close(fd);
    return held;
}

InstanceLock AcquireInstanceGuard(const char* name) {
    const int fd = OpenLockFile(name);
    if (fd < 0) return kNoInstanceLock;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return kNoInstanceLock;
    }
    return fd;
}

void ReleaseInstanceGuard(InstanceLock lock) {
    if (lock == kNoInstanceLock) return;
    const int fd = static_cast<int>(lock);
    flock(fd, LOCK_UN);
    close(fd);
}

}  // namespace platform
