// The module (program or DLL) that holds the calling code, without GetModuleHandleExA.
#pragma once

#include <windows.h>

// The linker places this symbol at the start of every module it links: its address is that
// module's handle. GetModuleHandleExA with FROM_ADDRESS gives the same, but came with Windows
// XP; this needs no call at all. Inline, so each module that includes it names itself.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace platform {

inline HMODULE ThisModule() {
    return reinterpret_cast<HMODULE>(&__ImageBase);
}

}  // namespace platform
