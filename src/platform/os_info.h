// What the OS says about itself: version, processor, user language, the Start-menu folder and
// the program's text resources.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Platform identifiers of the version query, numbered as Windows numbers them; any other
// system answers kPlatformOther.
constexpr std::uint32_t kPlatformWin32s = 0;
constexpr std::uint32_t kPlatformWindows9x = 1;
constexpr std::uint32_t kPlatformWindowsNt = 2;
constexpr std::uint32_t kPlatformOther = 0xFFFF;

struct OsVersion {
    std::uint32_t platformId = kPlatformOther;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;             // as reported; for 9x only the low 16 bits count
    std::uint32_t servicePackMajor = 0;  // extended query only
};

// The system's version query: the basic (148-byte) record, or with `extended` the 156-byte
// record that adds the service-pack numbers. False when the query fails.
bool QueryOsVersion(bool extended, OsVersion* out);

// Loads the system library that offers "GetNativeSystemInfo" and stores that entry point in
// a process-wide atomic pointer. Returns the library (to free with ReleaseNativeInfoModule),
// or null when the entry point is missing, which then stays unset. Linux has no such library.
void* AcquireNativeInfoModule();
void ReleaseNativeInfoModule(void* module);

// The native processor architecture (Windows numbering: 0 x86, 6 IA-64, 9 x64, 12 ARM64).
// False when it cannot be asked (Windows without the entry point above).
bool NativeProcessorArchitecture(std::uint16_t* architecture);

// The user's default language identifier (GetUserDefaultLangID; on Linux built from the
// locale variables, see PrimaryLanguageFromLocale).
std::uint16_t UserDefaultLanguageId();

// The Windows primary language identifier of a POSIX locale name such as "fr_FR.UTF-8",
// "pl" or "C": English (0x09) for "C", "POSIX", empty and unknown names.
std::uint16_t PrimaryLanguageFromLocale(const std::string& locale);

// The Start-menu programs folder, the user's or the all-users one, created when missing.
// Linux: the user's applications folder ($XDG_DATA_HOME/applications, else
// ~/.local/share/applications) for both.
bool StartMenuProgramsFolder(bool allUsers, std::string* path);

// The string resource `id` of the module that holds this code, as code page 1252 bytes.
// False when the module holds no such text. Every module that asks for texts must be given
// them with kit_add_texts() in CMake.
bool LoadStringResource(int id, std::string* text);

}  // namespace platform
