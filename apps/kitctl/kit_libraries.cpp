// Loading the kit's libraries the way any host does: by full path, exports by name.
#include "kit_libraries.h"

#include "platform/env_vars.h"
#include "platform/paths.h"

namespace kitctl {

LoadedLibrary::~LoadedLibrary() {
    Unload();
}

bool LoadedLibrary::Load(const std::string& folder, const std::string& baseName,
                         std::string* error) {
    Unload();
    if (folder.empty()) {
        // The program's own folder could not be told: nothing is loaded from elsewhere.
        *error = "cannot tell the folder kitctl runs from; give --lib-dir or set KITCTL_LIB_DIR";
        return false;
    }
    path_ = folder + platform::PathSeparator() + platform::SharedLibraryFileName(baseName);
    handle_ = platform::LoadSharedLibrary(path_);
    if (handle_ == nullptr) {
        *error = "cannot load " + path_ + " (" + platform::LastLibraryError() + ")";
        return false;
    }
    return true;
}

void* LoadedLibrary::Export(const char* name, std::string* error) const {
    void* address = platform::FindExport(handle_, name);
    if (address == nullptr) *error = path_ + " has no export " + name;
    return address;
}

void LoadedLibrary::Unload() {
    platform::FreeSharedLibrary(handle_);
    handle_ = nullptr;
}

std::string LibraryFolder(const std::string& fromOption) {
    if (!fromOption.empty()) return fromOption;
    const std::string fromEnvironment = platform::GetEnvironmentValue("KITCTL_LIB_DIR");
    if (!fromEnvironment.empty()) return fromEnvironment;
    return platform::ModuleDirectory();
}

bool TallyrApi::Bind(const LoadedLibrary& library, std::string* error) {
    return library.Get("SetTelnetParam", &setTelnetParam, error) &&
           library.Get("StartMonitoring", &startMonitoring, error) &&
           library.Get("GetCpeStatus", &getCpeStatus, error) &&
           library.Get("StopMonitoring", &stopMonitoring, error);
}

}  // namespace kitctl
