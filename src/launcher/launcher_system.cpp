// The real system behind the launch sequence: SystemInfo, RegistryHelper, the platform layer.
#include <thread>

#include "common/localized_text.h"
#include "common/registry_helper.h"
#include "common/system_info.h"
#include "launcher/launch_sequence.h"
#include "platform/paths.h"
#include "platform/shell_open.h"

namespace launcher {
namespace {

// Forwards the launch sequence's system requests to the shared helpers and the platform layer,
// adding a fallback for the Program Files folder and a test for empty folders. It has no fields,
// so the user-interface thread and the detection worker share no state through the object itself.
// Failures come back as false or as the forwarded call's own result.
class SystemBehindLauncher : public LauncherSystem {
  public:
    int OsFamily() override {
        common::SystemInfo info;
        return info.osFamily;
    }
    bool ProgramFilesFolder(std::string* out) override {
        // Each caller (user-interface thread, worker) asks a SystemInfo of its own.
        common::SystemInfo info;
        if (info.GetSpecialFolder(common::SystemInfo::kProgramFiles, out)) return true;
        // A store without "ProgramFilesDir" (a Linux install that never wrote it): the
        // documented default below the install prefix.
        *out = platform::DefaultProgramFilesDir();
        // An empty default counts as unknown. KitFolder then fails, and the libraries are looked
        // for in the launcher's own folder alone.
        return !out->empty();
    }
    bool OwnFolder(std::string* out) override {
        *out = platform::ModuleDirectory();
        // False tells the library search to give up instead of joining a file name to an empty
        // folder.
        return !out->empty();
    }
    platform::LibraryHandle LoadLibraryFrom(const std::string& path) override {
        return platform::LoadSharedLibrary(path);
    }
    void* FindExport(platform::LibraryHandle library, const char* name) override {
        return platform::FindExport(library, name);
    }
    void FreeLoadedLibrary(platform::LibraryHandle library) override {
        platform::FreeSharedLibrary(library);
    }
    bool BrowserHasConnectionWizard() override { return platform::BrowserHasConnectionWizard(); }
    bool ReadRegistryValue(platform::RegKey root, const char* key, const char* name, void* data,
                           std::uint32_t* size) override {
        return common::RegistryHelper::ReadValue(root, key, name, data, size, nullptr);
    }
    bool WriteRegistryValue(platform::RegKey root, const char* key, const char* name,
                            const void* data, std::uint32_t size, std::uint32_t type) override {
        return common::RegistryHelper::WriteValue(root, key, name, data, size, type);
    }
    bool DeleteRegistryValue(platform::RegKey root, const char* key, const char* name) override {
        return common::RegistryHelper::DeleteValue(root, key, name);
    }
    void SleepFor(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
    std::string LoadText(int baseId, int language) override {
        return common::LoadLocalizedText(baseId, language);
    }
};

}  // namespace

LauncherSystem& RealLauncherSystem() {
    // Built on the first call, which the language makes thread-safe, and kept until the program
    // exits. The returned reference can therefore be held by the dialog and by a detection job
    // without any ownership.
    static SystemBehindLauncher system;
    return system;
}

}  // namespace launcher
