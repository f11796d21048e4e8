// Single-instance guard on Linux: flock on a lock file in a folder only the user can write;
// the kernel drops the lock when the holder dies, so a crashed instance never blocks the next
// start.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix/xdg_dirs.h"

namespace platform {
namespace {

std::string LockFilePath(const char* name) {
    // A folder only this user can write: a lock file there cannot be taken or redirected.
    std::string folder;
    if (!xdg::RuntimeFolder(&folder)) return std::string();
    std::string file(name);
    for (char& c : file) {
        if (c == '/') c = '_';
    }
    return folder + "/" + file + ".lock";
}

// The lock file, never through a link, and only when it is this user's own regular file.
int OpenLockFile(const char* name) {
    const std::string path = LockFilePath(name);
    if (path.empty()) return -1;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
        close(fd);
        return -1;
    }
    return fd;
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
    if (fd < 0) return kInstanceGuardUnavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? kNoInstanceLock : kInstanceGuardUnavailable;
    }
    return fd;
}

void ReleaseInstanceGuard(InstanceLock lock) {
    if (lock == kNoInstanceLock || lock == kInstanceGuardUnavailable) return;
    const int fd = static_cast<int>(lock);
    flock(fd, LOCK_UN);
    close(fd);
}

}  // namespace platform
