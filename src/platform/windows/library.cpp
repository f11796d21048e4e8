// Library loading on Windows: LoadLibraryA by full path, GetProcAddress by name.
#include "platform/library.h"

#include <windows.h>

namespace platform {

LibraryHandle LoadSharedLibrary(const std::string& path) {
    return reinterpret_cast<LibraryHandle>(LoadLibraryA(path.c_str()));
}

void* FindExport(LibraryHandle library, const char* name) {
    if (library == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void FreeSharedLibrary(LibraryHandle library) {
    if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

std::string LastLibraryError() {
    // Read right after the failing call, before anything else can reset it.
    const DWORD code = GetLastError();
    char text[256] = {0};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    return "error " + std::to_string(code) + ": " + text;
}

std::string SharedLibraryFileName(const std::string& baseName) {
    return baseName + ".dll";
}

}  // namespace platform
