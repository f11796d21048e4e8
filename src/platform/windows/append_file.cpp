// Appending to a file on Windows: a handle with append access only, so each write lands at the
// end as one piece. The C runtime's append mode seeks to the end and then writes, and two
// processes doing that at once can write over each other's records.
#include "platform/append_file.h"

#include <windows.h>

namespace platform {

namespace {

HANDLE AsHandle(long long handle) {
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(handle));
}

// The volume and file index of an open file: what tells one file from another.
bool Identity(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
    return GetFileInformationByHandle(file, info) != 0;
}

}  // namespace

AppendFile::~AppendFile() {
    Close();
}

bool AppendFile::Open(const std::string& path) {
    Close();
    // Sharing delete lets the file be renamed or deleted (rotated) while it is open. Windows
    // 95/98/Me know neither that sharing nor append-only access: they get write access, and
    // every write goes to the end first.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER) {
        file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            writeAccess_ = true;
        }
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    handle_ = static_cast<long long>(reinterpret_cast<INT_PTR>(file));
    return true;
}

bool AppendFile::Append(const void* data, std::size_t size) {
    if (handle_ == kClosed) return false;
    HANDLE file = AsHandle(handle_);
    if (writeAccess_) SetFilePointer(file, 0, nullptr, FILE_END);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

bool AppendFile::StillAt(const std::string& path) const {
    if (handle_ == kClosed) return false;
    BY_HANDLE_FILE_INFORMATION open = {};
    if (!Identity(AsHandle(handle_), &open) || open.nNumberOfLinks == 0) return false;
    // No access asked: this only looks at the file, whatever sharing its other users chose.
    HANDLE named =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION other = {};
    const bool same =
        Identity(named, &other) && other.dwVolumeSerialNumber == open.dwVolumeSerialNumber &&
        other.nFileIndexHigh == open.nFileIndexHigh && other.nFileIndexLow == open.nFileIndexLow;
    CloseHandle(named);
    return same;
}

void AppendFile::Close() {
    if (handle_ != kClosed) CloseHandle(AsHandle(handle_));
    handle_ = kClosed;
    writeAccess_ = false;
}

PathKind KindOfPath(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Other;
    // A device name ("CON", "NUL", "COM1") or a pipe has attributes too: ask the file itself.
    HANDLE file =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return PathKind::Other;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_DISK ? PathKind::Regular : PathKind::Other;
}

}  // namespace platform
