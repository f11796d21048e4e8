// Windows family and version classification, the resource locale and the special folders.
#include "common/system_info.h"

#include <cstring>

#include "common/registry_helper.h"
#include "platform/os_info.h"
#include "platform/registry.h"

namespace common {
namespace {

// The operating system's own answers, through the platform layer.
class RealOsQueries : public OsQueries {
  public:
    bool QueryBasicVersion(OsVersionRecord* out) override { return Query(false, out); }
    bool QueryExtendedVersion(OsVersionRecord* out) override { return Query(true, out); }
    bool NativeProcessorArchitecture(std::uint16_t* architecture) override {
        return platform::NativeProcessorArchitecture(architecture);
    }
    void* AcquireNativeInfoModule() override { return platform::AcquireNativeInfoModule(); }
    void ReleaseNativeInfoModule(void* module) override {
        platform::ReleaseNativeInfoModule(module);
    }

  private:
    // Copies the fields only after the platform's query has succeeded, so a failed query leaves
    // the caller's record as it was.
    static bool Query(bool extended, OsVersionRecord* out) {
        platform::OsVersion v;
        if (!platform::QueryOsVersion(extended, &v)) return false;
        out->platformId = v.platformId;
        out->major = v.major;
        out->minor = v.minor;
        out->build = v.build;
        out->servicePackMajor = v.servicePackMajor;
        return true;
    }
};

constexpr std::uint32_t kWin32s = 0;
constexpr std::uint32_t kWindows9x = 1;
constexpr std::uint32_t kWindowsNt = 2;

struct FolderValue {
    int type;
    platform::RegKey root;
    const char* key;
    const char* value;
};

const char kShellFolders[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The desktop is read from the user's hive and the other four folders from the machine's.
// kStartMenuPrograms has no row because GetSpecialFolder answers it through the platform layer.
const FolderValue kFolderValues[] = {
    {SystemInfo::kDesktop, platform::kHkeyCurrentUser, kShellFolders, "Desktop"},
    {SystemInfo::kProgramFiles, platform::kHkeyLocalMachine,
     "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"},
    {SystemInfo::kCommonPrograms, platform::kHkeyLocalMachine, kShellFolders, "Common Programs"},
    {SystemInfo::kCommonDesktop, platform::kHkeyLocalMachine, kShellFolders, "Common Desktop"},
    {SystemInfo::kCommonAppData, platform::kHkeyLocalMachine, kShellFolders, "Common AppData"},
};

}  // namespace

// The static object is built at the first call and lives until the program ends, so the default
// constructor can hand it on by reference.
OsQueries& SystemOsQueries() {
    static RealOsQueries queries;
    return queries;
}

SystemInfo::SystemInfo() : SystemInfo(SystemOsQueries()) {}

// NativeProcessorArchitecture relies on the entry point that AcquireNativeInfoModule publishes, so
// the module is acquired before ClassifyWindows asks for the architecture. The object keeps `os`
// by reference and still calls it in the destructor, so `os` must outlive it.
SystemInfo::SystemInfo(OsQueries& os) : os_(os) {
    kernelModule = os_.AcquireNativeInfoModule();
    osFamily = ClassifyWindows(&osVersion);
    resourceLocale = ReadResourceLocale();
}

SystemInfo::~SystemInfo() {
    if (kernelModule != nullptr) os_.ReleaseNativeInfoModule(kernelModule);
}

// Both codes start at 0 and stay 0 when the version is not known or the platform id is none of the
// three constants above. On 5.0 and later a failed extended query also gives 0, even though the
// basic query worked.
int SystemInfo::ClassifyWindows(int* osVersionOut) {
    int version = 0;
    int family = 0;
    OsVersionRecord v;
    bool known = os_.QueryBasicVersion(&v);
    // Only systems from 5.0 on know the extended record with the service-pack numbers.
    if (known && v.major >= 5) known = os_.QueryExtendedVersion(&v);
    if (known) {
        bool is64 = false;
        if (v.platformId == kWin32s) {
            family = 1, version = 10;
        } else if (v.platformId == kWindows9x) {
            // A reported 0x040A07CE leaves 0x07CE, which is 1998 and gives family 3, version 30.
            // Unmasked, the number would exceed every bound below and end up as family 4.
            const std::uint32_t build = v.build & 0xFFFF;  // the high word holds the version
            if (build < 1111) {
                family = 2, version = 20;
            } else if (build < 1998) {
                family = 2, version = 21;
            } else if (build < 2222) {
                family = 3, version = 30;
            } else if (build < 2494) {
                family = 3, version = 31;
            } else {
                family = 4, version = 40;
            }
        } else if (v.platformId == kWindowsNt) {
            // The bounds rise, so each branch covers the builds from the previous bound up: 1381
            // gives version 100 and 2195 gives family 6. From build 2526 on, the major and minor
            // numbers decide instead.
            if (v.build < 1381) {
                family = 5, version = 90;
            } else if (v.build < 2195) {
                family = 5, version = 100;
            } else if (v.build < 2526) {
                family = 6, version = 150;
            } else if (v.major == 5 && v.minor == 1) {
                // A 64-bit processor gives 220 whatever the service pack; otherwise service packs
                // 0 and 1 give 200, and 2 or later gives 202.
                IsNative64Bit(&is64);
                if (is64) {
                    family = 7, version = 220;
                } else {
                    family = 7, version = v.servicePackMajor < 2 ? 200 : 202;
                }
            } else if (v.major == 5) {
                // Takes every remaining 5.x version, since 5.1 was handled just above.
                IsNative64Bit(&is64);
                family = 8, version = is64 ? 251 : 250;
            } else if (v.major >= 6) {
                IsNative64Bit(&is64);
                family = 9, version = is64 ? 301 : 300;
            }
        }
    }
    if (osVersionOut != nullptr) *osVersionOut = version;
    return family;
}

bool SystemInfo::IsNative64Bit(bool* flag) {
    std::uint16_t architecture = 0;
    // Without the entry point the processor counts as 32-bit.
    const bool asked = os_.NativeProcessorArchitecture(&architecture);
    if (flag != nullptr) *flag = asked && (architecture == 6 || architecture == 9);
    return true;
}

int SystemInfo::ReadResourceLocale() {
    // Read access is all this needs; asking for more could fail for a restricted user.
    platform::RegKey key = 0;
    if (!platform::RegOpen(platform::kHkeyCurrentUser, "Control Panel\\Desktop\\ResourceLocale",
                           platform::RegAccess::Read, &key)) {
        return 2;
    }
    char text[261] = {0};
    // One byte less than the array holds, so index 260 stays free for the zero even when the value
    // fills the room.
    std::uint32_t size = 260;
    const bool read = platform::RegQuery(key, nullptr, nullptr, text, &size);
    // Closed before the result is looked at, so the key is released on both paths.
    platform::RegClose(key);
    if (!read) return 2;
    text[size < 260 ? size : 260] = '\0';  // the value may come without its terminator
    const std::size_t length = std::strlen(text);
    // With fewer than two characters, `length - 2` would wrap around to a huge index.
    if (length < 2) return 2;
    const char a = text[length - 2];
    const char b = text[length - 1];
    // The last two hex digits carry the language, and 0C is French: "0000040C" gives 1, "00000409"
    // gives 2.
    return (a == '0' && (b == 'C' || b == 'c')) ? 1 : 2;
}

bool SystemInfo::GetSpecialFolder(int type, std::string* path) {
    if (path == nullptr) return false;
    path->clear();
    if (type == kStartMenuPrograms) {
        // A local string takes the answer, so a failure or an overlong path leaves the caller's
        // `path` empty.
        std::string folder;
        // Families 0 to 4 (Windows 9x and others) have only the user's Start menu.
        if (!platform::StartMenuProgramsFolder(osFamily >= 5, &folder)) return false;
        if (folder.size() > 254) return false;  // a cut path would name another folder
        *path = folder;
        return true;
    }
    for (const FolderValue& folder : kFolderValues) {
        if (folder.type != type) continue;
        char data[256] = {0};
        std::uint32_t size = 255;
        const bool read =
            RegistryHelper::ReadValue(folder.root, folder.key, folder.value, data, &size, nullptr);
        if (!read) return false;
        // A reported size of 255 or more puts the zero in the last element instead of beyond the
        // array.
        data[size < 255 ? size : 255] = '\0';
        data[254] = '\0';  // at most 254 characters and the zero
        *path = data;
        return true;
    }
    return false;
}

}  // namespace common
