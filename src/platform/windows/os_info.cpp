// What Windows says about itself: version records, native processor, language, folders, texts.
#include "platform/os_info.h"

#include <shlobj.h>
#include <windows.h>

#include "platform/windows/this_module.h"

#include <atomic>

namespace platform {
namespace {

using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);

// Set by every SystemInfo construction, possibly from several threads at once; always to the
// same address, so an atomic store is all the safety needed.
std::atomic<GetNativeSystemInfoFn> g_getNativeSystemInfo{nullptr};

}  // namespace

bool QueryOsVersion(bool extended, OsVersion* out) {
    if (out == nullptr) return false;
    // GetVersionExA tells the record's kind by its size: 148 bytes for the basic record, 156
    // for the extended one with the service-pack numbers.
    OSVERSIONINFOEXA info;
    ZeroMemory(&info, sizeof info);
    info.dwOSVersionInfoSize = extended ? sizeof(OSVERSIONINFOEXA) : sizeof(OSVERSIONINFOA);
    static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156,
                  "version record sizes");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return false;
#pragma GCC diagnostic pop
    out->platformId = info.dwPlatformId;
    out->major = info.dwMajorVersion;
    out->minor = info.dwMinorVersion;
    out->build = info.dwBuildNumber;
    out->servicePackMajor = extended ? info.wServicePackMajor : 0;
    return true;
}

void* AcquireNativeInfoModule() {
    HMODULE kernel = LoadLibraryA("Kernel32.dll");
    if (kernel == nullptr) return nullptr;
    const FARPROC entry = GetProcAddress(kernel, "GetNativeSystemInfo");
    if (entry == nullptr) {
        FreeLibrary(kernel);
        return nullptr;
    }
    // FARPROC is the generic export type; the detour through void(*)() is the sanctioned cast.
    g_getNativeSystemInfo.store(
        reinterpret_cast<GetNativeSystemInfoFn>(reinterpret_cast<void (*)()>(entry)));
    return kernel;
}

void ReleaseNativeInfoModule(void* module) {
    if (module != nullptr) FreeLibrary(static_cast<HMODULE>(module));
}

bool NativeProcessorArchitecture(std::uint16_t* architecture) {
    const GetNativeSystemInfoFn call = g_getNativeSystemInfo.load();
    if (call == nullptr || architecture == nullptr) return false;
    SYSTEM_INFO info;
    ZeroMemory(&info, sizeof info);
    call(&info);
    *architecture = info.wProcessorArchitecture;
    return true;
}

std::uint16_t UserDefaultLanguageId() {
    return GetUserDefaultLangID();
}

bool StartMenuProgramsFolder(bool allUsers, std::string* path) {
    if (path == nullptr) return false;
    char folder[MAX_PATH + 1] = {0};
    if (!SHGetSpecialFolderPathA(nullptr, folder, allUsers ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS,
                                 TRUE)) {
        return false;
    }
    *path = folder;
    return true;
}

bool LoadStringResource(int id, std::string* text) {
    if (text == nullptr || id < 0 || id > 0xFFFF) return false;  // string ids are 16 bits
    // The texts are linked into every module that uses them: look in the one holding this code.
    const HMODULE module = ThisModule();
    // The string table read directly: LoadStringW is only a stub that fails on Windows 95, 98
    // and Me, and LoadStringA would convert to the system's code page. Texts are stored in
    // blocks of 16, block n + 1 holding the ids 16n to 16n + 15, each text a 16-bit length and
    // that many UTF-16 units. FindResourceA and LoadResource work on every version.
    const UINT number = static_cast<UINT>(id);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(number / 16 + 1), MAKEINTRESOURCEA(6));
    if (found == nullptr) return false;
    HGLOBAL loaded = LoadResource(module, found);
    const auto* unit =
        static_cast<const WCHAR*>(loaded != nullptr ? LockResource(loaded) : nullptr);
    if (unit == nullptr) return false;
    const WCHAR* end = unit + SizeofResource(module, found) / sizeof(WCHAR);
    for (UINT skip = number % 16; skip > 0 && unit < end; --skip) unit += 1 + *unit;
    if (unit >= end || *unit == 0 || unit + 1 + *unit > end) return false;
    const int length = *unit;
    const WCHAR* wide = unit + 1;
    // Code page 1252 whatever the system's: the callers convert for display themselves.
    const int bytes = WideCharToMultiByte(1252, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(1252, 0, wide, length, &out[0], bytes, nullptr, nullptr);
    *text = out;
    return true;
}

}  // namespace platform
