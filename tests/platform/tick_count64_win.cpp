// The GetTickCount64 import slot linked into every Windows program of the kit: resolved at run
// time to kernel32's function where there is one, with a fallback that extends GetTickCount.
#include <windows.h>

#include <gtest/gtest.h>

using TickCount64Fn = ULONGLONG(WINAPI*)();

#if defined(_WIN64)
extern "C" TickCount64Fn kit_tick_count64_slot __asm__("__imp_GetTickCount64");
#else
extern "C" TickCount64Fn kit_tick_count64_slot __asm__("__imp__GetTickCount64@0");
#endif
extern "C" ULONGLONG WINAPI kit_extended_tick_count();

namespace {

// The low 32 bits of a 64-bit count against GetTickCount read just before and after.
void ExpectMatchesTickCount(TickCount64Fn fn) {
    const DWORD before = GetTickCount();
    const ULONGLONG count = fn();
    const DWORD after = GetTickCount();
    EXPECT_LE(static_cast<DWORD>(static_cast<DWORD>(count) - before), after - before);
}

TEST(TickCount64, CallsThroughTheSlotGoToTheSystemsFunction) {
    const ULONGLONG first = kit_tick_count64_slot();  // the first call resolves the slot
    FARPROC system = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount64");
    ASSERT_NE(system, nullptr) << "this test needs a system that has GetTickCount64";
    EXPECT_EQ(reinterpret_cast<void*>(kit_tick_count64_slot), reinterpret_cast<void*>(system));
    // Wine's tick moves in coarse steps under load: only its direction is certain here.
    EXPECT_GE(kit_tick_count64_slot(), first);
    ExpectMatchesTickCount(kit_tick_count64_slot);
}

TEST(TickCount64, FallbackFollowsGetTickCountAndNeverRunsBackwards) {
    ULONGLONG previous = kit_extended_tick_count();
    ExpectMatchesTickCount(kit_extended_tick_count);
    for (int i = 0; i < 1000; ++i) {
        const ULONGLONG now = kit_extended_tick_count();
        ASSERT_GE(now, previous);
        previous = now;
    }
    // Less than a wrap has passed since the first call: the high part is still zero.
    EXPECT_LT(previous, ULONGLONG{1} << 32);
}

}  // namespace
