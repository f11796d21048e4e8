// The import slots of compat/older_windows.cpp and their fallbacks, declared for the code that
// defines them and for the tests that call a fallback or point a slot at another function.
// Each slot carries the name the linker gives the DLL import, which differs between the two
// Windows architectures (the 32-bit one decorates stdcall names).
#pragma once

#include <windows.h>

#include <sys/stat.h>

using AddHandlerFn = PVOID(WINAPI*)(ULONG, PVECTORED_EXCEPTION_HANDLER);
using RemoveHandlerFn = ULONG(WINAPI*)(PVOID);
using TryEnterFn = BOOL(WINAPI*)(LPCRITICAL_SECTION);
using Fstat64Fn = int(__cdecl*)(int, struct _stat64*);
using HandleInfoFn = BOOL(WINAPI*)(HANDLE, LPDWORD);

extern "C" {

#if defined(_WIN64)
extern AddHandlerFn kit_add_vectored_handler_slot __asm__("__imp_AddVectoredExceptionHandler");
extern RemoveHandlerFn kit_remove_vectored_handler_slot __asm__(
    "__imp_RemoveVectoredExceptionHandler");
extern TryEnterFn kit_try_enter_critical_section_slot __asm__("__imp_TryEnterCriticalSection");
extern Fstat64Fn kit_fstat64_slot __asm__("__imp__fstat64");
extern HandleInfoFn kit_handle_information_slot __asm__("__imp_GetHandleInformation");
#else
extern AddHandlerFn kit_add_vectored_handler_slot __asm__("__imp__AddVectoredExceptionHandler@8");
extern RemoveHandlerFn kit_remove_vectored_handler_slot __asm__(
    "__imp__RemoveVectoredExceptionHandler@4");
extern TryEnterFn kit_try_enter_critical_section_slot __asm__("__imp__TryEnterCriticalSection@4");
extern Fstat64Fn kit_fstat64_slot __asm__("__imp___fstat64");
extern HandleInfoFn kit_handle_information_slot __asm__("__imp__GetHandleInformation@8");
#endif

PVOID WINAPI kit_add_vectored_handler_fallback(ULONG, PVECTORED_EXCEPTION_HANDLER);
ULONG WINAPI kit_remove_vectored_handler_fallback(PVOID);
BOOL WINAPI kit_try_enter_critical_section_fallback(LPCRITICAL_SECTION);
int __cdecl kit_fstat64_fallback(int, struct _stat64*);
BOOL WINAPI kit_handle_information_fallback(HANDLE, LPDWORD);

}  // extern "C"
