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

namespace platform {
namespace {

// A folder that only this user can write: the runtime directory when the session has one,
// else a folder of this user's own below the temporary folder. Empty when neither can be had:
// a folder of that name that another user made, or one that others may write, is not used.
std::string PrivateFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    const char* temporary = std::getenv("TMPDIR");
    const std::string base = temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
    const std::string folder = base + "/tellura-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0) {
        return std::string();
    }
    return folder;
}

std::string LockFilePath(const char* name) {
    const std::string folder = PrivateFolder();
    if (folder.empty()) return std::string();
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
