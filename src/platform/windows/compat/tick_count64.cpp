// GetTickCount64 for Windows before Vista.
//
// The static thread runtime (winpthreads) calls GetTickCount64 to time its waits, which would
// make every module of the kit import a function that Windows XP lacks, and the loader refuse
// to load it there. This file is linked into every program and library of the Windows builds
// and defines the import slot the runtime calls through, so the linker takes it instead of the
// kernel32 import. On first use the slot is pointed at kernel32's own GetTickCount64 where the
// system has one, else at GetTickCount extended to 64 bits.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "platform/tick_extend.h"

using TickCount64Fn = ULONGLONG(WINAPI*)();

// The fallback, named so that a test can call it on a system that has GetTickCount64.
extern "C" ULONGLONG WINAPI kit_extended_tick_count() {
    static std::atomic<std::uint64_t> state{0};
    std::uint64_t seen = state.load();
    for (;;) {
        // The tick is read after the state it is compared with, so a smaller tick is a wrap and
        // not another thread's later reading.
        const std::uint64_t next = platform::ExtendTick(seen, GetTickCount());
        if (state.compare_exchange_weak(seen, next)) return next;
    }
}

namespace {

ULONGLONG WINAPI ResolveTickCount64();

}  // namespace

// The import slot: the name the linker gives kernel32's GetTickCount64 import.
#if defined(_WIN64)
extern "C" TickCount64Fn kit_tick_count64_slot __asm__("__imp_GetTickCount64");
#else
extern "C" TickCount64Fn kit_tick_count64_slot __asm__("__imp__GetTickCount64@0");
#endif
extern "C" {
TickCount64Fn kit_tick_count64_slot = ResolveTickCount64;
}

namespace {

ULONGLONG WINAPI ResolveTickCount64() {
    TickCount64Fn fn = kit_extended_tick_count;
    if (HMODULE kernel = GetModuleHandleA("kernel32.dll")) {
        if (FARPROC found = GetProcAddress(kernel, "GetTickCount64")) {
            fn = reinterpret_cast<TickCount64Fn>(reinterpret_cast<void*>(found));
        }
    }
    // Every thread that gets here stores the same pointer; an aligned pointer store is atomic.
    __atomic_store_n(&kit_tick_count64_slot, fn, __ATOMIC_RELEASE);
    return fn();
}

}  // namespace
