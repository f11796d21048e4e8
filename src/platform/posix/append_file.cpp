// Appending to a file on Linux: O_APPEND, so each write lands at the end as one piece.
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// One descriptor, held in handle_, carries all appends. Open drops any earlier one first, and
// Append and StillAt answer false while nothing is open. StillAt tells a caller whether the path
// still leads to the file being written.
AppendFile::~AppendFile() {
    Close();
}

bool AppendFile::Open(const std::string& path) {
    Close();
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    handle_ = fd;
    return true;
}

bool AppendFile::Append(const void* data, std::size_t size) {
    if (handle_ == kClosed) return false;
    const char* p = static_cast<const char*>(data);
    // write may take less than asked: if 60 of 100 bytes go out, the next round appends the last
    // 40. A false return can therefore leave part of the data in the file.
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(handle_), p, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        p += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AppendFile::StillAt(const std::string& path) const {
    if (handle_ == kClosed) return false;
    struct stat open {};
    struct stat named {};
    if (::fstat(static_cast<int>(handle_), &open) != 0 || ::stat(path.c_str(), &named) != 0) {
        return false;
    }
    // A file renamed away and created anew has another inode; a deleted one has no links left.
    return open.st_nlink > 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void AppendFile::Close() {
    if (handle_ != kClosed) ::close(static_cast<int>(handle_));
    handle_ = kClosed;
}

PathKind KindOfPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return PathKind::Missing;
    return S_ISREG(info.st_mode) ? PathKind::Regular : PathKind::Other;
}

}  // namespace platform
