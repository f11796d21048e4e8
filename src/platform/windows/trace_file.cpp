// Trace-log file facilities on Windows: FILE_APPEND_DATA writes, the user's LCID, local time.
#include "platform/trace_file.h"

#include <windows.h>

namespace platform {

bool AppendWholeEntry(const std::string& path, const void* data, std::size_t size) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA makes every WriteFile go to the end of the file.
    // Not every implementation of that rule is atomic between processes (wine seeks, then
    // writes), so the writers also take an exclusive lock on one byte far beyond any log's
    // end: it orders them without blocking readers of the log itself. The lock needs read
    // access on the handle.
    HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED sentinel{};
    sentinel.Offset = 0xFFFFFFFEu;
    sentinel.OffsetHigh = 0x7FFFFFFFu;
    const bool locked = ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &sentinel) != FALSE;
    DWORD written = 0;
    const bool wrote = ::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) &&
                       written == static_cast<DWORD>(size);
    if (locked) ::UnlockFileEx(file, 0, 1, 0, &sentinel);
    ::CloseHandle(file);
    return wrote;
}

// Text-mode files of the C runtime turn every "\n" into "\r\n"; the log is built in memory,
// so it carries the pair itself.
const char* TextLineEnd() {
    return "\r\n";
}

int UserDefaultLocaleId() {
    return static_cast<int>(::GetUserDefaultLCID());
}

bool LocalTimeNow(std::tm* out) {
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    *out = std::tm{};
    out->tm_year = st.wYear - 1900;
    out->tm_mon = st.wMonth - 1;
    out->tm_mday = st.wDay;
    out->tm_hour = st.wHour;
    out->tm_min = st.wMinute;
    out->tm_sec = st.wSecond;
    return true;
}

}  // namespace platform
