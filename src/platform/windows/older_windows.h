// The Windows 95/98/Me paths of the Windows platform layer, declared for their tests.
//
// Those systems export some calls of the NT line only as stubs that fail (LockFileEx,
// MoveFileExA, most wide-character calls) and know no access rights beyond read and write. The
// platform code asks NineXFamily() and takes these paths there; the tests call them directly, on
// any system, and compare them with the calls they stand in for.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace platform {

// Windows 95, 98 or Me: GetVersion sets its high bit on that line only.
inline bool NineXFamily() {
    return (GetVersion() & 0x80000000u) != 0;
}

// A kernel32 function looked up by name, null where kernel32 lacks it: for the calls that are
// stubs on Windows 95, 98 and Me, which a module importing them would find failing there.
template <typename Fn>
Fn Kernel32Function(const char* name) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    FARPROC found = kernel != nullptr ? GetProcAddress(kernel, name) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(found));
}

// AppendWholeEntry without FILE_APPEND_DATA and LockFileEx: opened for reading and writing,
// the writers ordered by LockFile on the same byte, each write placed at the end it finds.
bool AppendWholeEntryNineX(const std::string& path, const void* data, std::size_t size);

// MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) with MoveFileA: an existing target is
// deleted first, but only once the source is known to be there.
bool MoveReplacingNineX(const std::string& from, const std::string& to);

}  // namespace platform
