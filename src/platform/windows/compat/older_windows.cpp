// Import slots for the functions that the static runtimes call and Windows 2000 or 98/Me lack.
//
// Like GetTickCount64's slot (tick_count64.cpp), each definition here takes the name the linker
// gives a DLL import, so the runtimes' calls go through it and the module imports nothing that
// an older Windows would refuse to load. On first use a slot is pointed at the system's own
// function where the system has a working one, else at the fallback defined here. The fallbacks
// carry C names so that a test can call them on a system that has the real functions.
//
//   AddVectoredExceptionHandler, RemoveVectoredExceptionHandler (kernel32, Windows XP): the
//     thread runtime registers a handler that swallows the exception a debugger uses to name
//     threads. Without vectored handling nothing is registered, which the runtime checks for: it
//     then raises that exception only when a debugger is present, which takes it.
//   TryEnterCriticalSection (kernel32, Windows NT 4.0; Windows 95, 98 and Me lack it): the thread
//     runtime calls it only when a condition variable is destroyed, on a lock that its other
//     calls hold for a few instructions and never across a wait. Entering the lock, waiting that
//     short moment if another thread holds it, is the fallback: it succeeds as the real call does
//     whenever the lock is free or held by the calling thread.
//   GetHandleInformation (kernel32; only a stub that fails on Windows 95, 98 and Me): the thread
//     runtime asks it whether a thread's handle is still valid before it joins the thread, and
//     would refuse every join there. The fallback checks the handle by duplicating it and
//     reports no flags (the runtime reads none).
//   _fstat64 (msvcrt.dll of Windows XP): the C++ runtime's file streams ask it for a file's size.
//     _fstati64 (in msvcrt.dll since Windows 95 OSR2 and NT 4.0) reports the same with 32-bit
//     times, which the fallback widens.
#include "platform/windows/compat/import_slots.h"

#include <windows.h>

#include <sys/stat.h>

#include <cerrno>

namespace {

// The system's function, or the fallback when this system lacks it.
template <typename Fn>
Fn SystemOr(const char* library, const char* name, Fn fallback) {
    if (HMODULE module = GetModuleHandleA(library)) {
        if (FARPROC found = GetProcAddress(module, name)) {
            return reinterpret_cast<Fn>(reinterpret_cast<void*>(found));
        }
    }
    return fallback;
}

// Every thread that resolves a slot stores the same pointer; an aligned pointer store is atomic.
template <typename Fn>
Fn Store(Fn* slot, Fn fn) {
    __atomic_store_n(slot, fn, __ATOMIC_RELEASE);
    return fn;
}

PVOID WINAPI ResolveAddHandler(ULONG first, PVECTORED_EXCEPTION_HANDLER handler);
ULONG WINAPI ResolveRemoveHandler(PVOID handle);
BOOL WINAPI ResolveTryEnter(LPCRITICAL_SECTION section);
int __cdecl ResolveFstat64(int fd, struct _stat64* out);
BOOL WINAPI ResolveHandleInfo(HANDLE handle, LPDWORD flags);

// Windows 95, 98 and Me: GetVersion sets its high bit on that line only. Their kernel32 exports
// some calls of the NT line as stubs, so for those the version decides, not the look-up.
bool NineXFamily() {
    return (GetVersion() & 0x80000000u) != 0;
}

// _fstati64's record in msvcrt.dll: 32-bit times in the 32-bit DLL, 64-bit ones in the 64-bit
// DLL, where it is the same record as _fstat64's.
#if defined(_WIN64)
using OldStat = struct _stat64;
#else
using OldStat = struct _stat32i64;
#endif
using Fstati64Fn = int(__cdecl*)(int, OldStat*);

}  // namespace

extern "C" {

PVOID WINAPI kit_add_vectored_handler_fallback(ULONG, PVECTORED_EXCEPTION_HANDLER) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
}

ULONG WINAPI kit_remove_vectored_handler_fallback(PVOID) {
    return 0;
}

BOOL WINAPI kit_try_enter_critical_section_fallback(LPCRITICAL_SECTION section) {
    EnterCriticalSection(section);
    return TRUE;
}

BOOL WINAPI kit_handle_information_fallback(HANDLE handle, LPDWORD flags) {
    if (flags == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return FALSE;  // DuplicateHandle's error stands: ERROR_INVALID_HANDLE
    }
    CloseHandle(copy);
    *flags = 0;
    return TRUE;
}

int __cdecl kit_fstat64_fallback(int fd, struct _stat64* out) {
    static Fstati64Fn fstati64 = nullptr;
    if (fstati64 == nullptr) {
        fstati64 = SystemOr<Fstati64Fn>("msvcrt.dll", "_fstati64", nullptr);
        if (fstati64 == nullptr) {
            errno = ENOSYS;
            return -1;
        }
    }
    OldStat old{};
    const int result = fstati64(fd, &old);
    if (result != 0) return result;
    out->st_dev = old.st_dev;
    out->st_ino = old.st_ino;
    out->st_mode = old.st_mode;
    out->st_nlink = old.st_nlink;
    out->st_uid = old.st_uid;
    out->st_gid = old.st_gid;
    out->st_rdev = old.st_rdev;
    out->st_size = old.st_size;
    out->st_atime = old.st_atime;
    out->st_mtime = old.st_mtime;
    out->st_ctime = old.st_ctime;
    return 0;
}

// The slots, under the names the linker gives these imports (import_slots.h).

AddHandlerFn kit_add_vectored_handler_slot = ResolveAddHandler;
RemoveHandlerFn kit_remove_vectored_handler_slot = ResolveRemoveHandler;
TryEnterFn kit_try_enter_critical_section_slot = ResolveTryEnter;
Fstat64Fn kit_fstat64_slot = ResolveFstat64;
HandleInfoFn kit_handle_information_slot = ResolveHandleInfo;

}  // extern "C"

namespace {

PVOID WINAPI ResolveAddHandler(ULONG first, PVECTORED_EXCEPTION_HANDLER handler) {
    return Store(&kit_add_vectored_handler_slot,
                 SystemOr<AddHandlerFn>("kernel32.dll", "AddVectoredExceptionHandler",
                                        kit_add_vectored_handler_fallback))(first, handler);
}

ULONG WINAPI ResolveRemoveHandler(PVOID handle) {
    return Store(&kit_remove_vectored_handler_slot,
                 SystemOr<RemoveHandlerFn>("kernel32.dll", "RemoveVectoredExceptionHandler",
                                           kit_remove_vectored_handler_fallback))(handle);
}

BOOL WINAPI ResolveTryEnter(LPCRITICAL_SECTION section) {
    // Only the NT line has the call: on Windows 95, 98 and Me kernel32 is not asked at all.
    const bool ntLine = !NineXFamily();
    const TryEnterFn fn = ntLine ? SystemOr<TryEnterFn>("kernel32.dll", "TryEnterCriticalSection",
                                                        kit_try_enter_critical_section_fallback)
                                 : kit_try_enter_critical_section_fallback;
    return Store(&kit_try_enter_critical_section_slot, fn)(section);
}

int __cdecl ResolveFstat64(int fd, struct _stat64* out) {
    return Store(&kit_fstat64_slot,
                 SystemOr<Fstat64Fn>("msvcrt.dll", "_fstat64", kit_fstat64_fallback))(fd, out);
}

BOOL WINAPI ResolveHandleInfo(HANDLE handle, LPDWORD flags) {
    // A stub on Windows 95, 98 and Me: there kernel32 is not asked.
    const bool ntLine = !NineXFamily();
    const HandleInfoFn fn = ntLine ? SystemOr<HandleInfoFn>("kernel32.dll", "GetHandleInformation",
                                                            kit_handle_information_fallback)
                                   : kit_handle_information_fallback;
    return Store(&kit_handle_information_slot, fn)(handle, flags);
}

}  // namespace
