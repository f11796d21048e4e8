// A file that records are appended to, by this process and perhaps by others at the same time.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

class AppendFile {
  public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens `path` for appending, creating a missing file; never truncates. False when it
    // cannot be opened. Others may read, append to, rename and delete the file meanwhile.
    bool Open(const std::string& path);
    bool isOpen() const { return handle_ != kClosed; }
    // Writes `size` bytes at the file's end as one piece: the system places them at the end
    // that holds when they are written, so several processes appending to one file never
    // overwrite each other's records (Windows: a handle with append access only; Linux:
    // O_APPEND). False when not all of it was written.
    bool Append(const void* data, std::size_t size);
    // True while `path` still names the open file: false once the file was renamed away,
    // deleted or replaced by another one (a log rotation), and for what is no regular file.
    bool StillAt(const std::string& path) const;
    void Close();

  private:
    static constexpr long long kClosed = -1;
    long long handle_ = kClosed;  // the descriptor or HANDLE
    // Windows without append-only access: seek to the end first.
    [[maybe_unused]] bool writeAccess_ = false;
};

// What lies at a path.
enum class PathKind {
    Missing,  // nothing (or it cannot be looked at)
    Regular,  // a regular file
    Other,    // a folder, a pipe, a device, ...
};
PathKind KindOfPath(const std::string& path);

}  // namespace platform
