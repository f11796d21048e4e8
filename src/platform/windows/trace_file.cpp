// Trace-log file facilities on Windows: FILE_APPEND_DATA writes, the user's LCID, local time.
#include "platform/trace_file.h"

#include <windows.h>

#include "platform/windows/older_windows.h"

namespace platform {

namespace {

// The byte the writers lock: far beyond any log's end, so readers of the log are never blocked.
constexpr DWORD kSentinelLow = 0xFFFFFFFEu;
constexpr DWORD kSentinelHigh = 0x7FFFFFFFu;

}  // namespace

bool AppendWholeEntry(const std::string& path, const void* data, std::size_t size) {
    // LockFileEx and UnlockFileEx are looked up rather than imported: Windows 95, 98 and Me have
    // them only as stubs, and the 8-bit access rights there know no FILE_APPEND_DATA.
    using LockFn = BOOL(WINAPI*)(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED);
    using UnlockFn = BOOL(WINAPI*)(HANDLE, DWORD, DWORD, DWORD, LPOVERLAPPED);
    static const auto lock = Kernel32Function<LockFn>("LockFileEx");
    static const auto unlock = Kernel32Function<UnlockFn>("UnlockFileEx");
    if (NineXFamily() || lock == nullptr || unlock == nullptr) {
        return AppendWholeEntryNineX(path, data, size);
    }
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
    sentinel.Offset = kSentinelLow;
    sentinel.OffsetHigh = kSentinelHigh;
    const bool locked = lock(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &sentinel) != FALSE;
    DWORD written = 0;
    const bool wrote = ::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) &&
                       written == static_cast<DWORD>(size);
    if (locked) unlock(file, 0, 1, 0, &sentinel);
    ::CloseHandle(file);
    return wrote;
}

bool AppendWholeEntryNineX(const std::string& path, const void* data, std::size_t size) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // LockFile never waits: another writer's lock is waited out here. Any other failure leaves
    // the write unordered, as a failed LockFileEx does.
    bool locked = false;
    for (;;) {
        if (::LockFile(file, kSentinelLow, kSentinelHigh, 1, 0)) {
            locked = true;
            break;
        }
        if (::GetLastError() != ERROR_LOCK_VIOLATION) break;
        ::Sleep(1);
    }
    // Under the lock no other writer moves the end between the seek and the write.
    DWORD written = 0;
    const bool wrote = ::SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
                       ::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) &&
                       written == static_cast<DWORD>(size);
    if (locked) ::UnlockFile(file, kSentinelLow, kSentinelHigh, 1, 0);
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
