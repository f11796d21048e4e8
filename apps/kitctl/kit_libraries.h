// The three libraries as a host sees them: loaded by path, exports looked up by name.
#pragma once

#include <string>

#include "confyr.h"
#include "platform/library.h"
#include "sensat.h"
#include "tallyr.h"

namespace kitctl {

// One loaded library; unloaded when the object goes.
class LoadedLibrary {
  public:
    LoadedLibrary() = default;
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // Loads `baseName` ("Confyr") from `folder`; false with a message in *error.
    bool Load(const std::string& folder, const std::string& baseName, std::string* error);
    // The export `name`; null (with a message in *error) when the library has none.
    void* Export(const char* name, std::string* error) const;
    template <typename Fn>
    bool Get(const char* name, Fn* out, std::string* error) const {
        *out = reinterpret_cast<Fn>(Export(name, error));
        return *out != nullptr;
    }
    bool Loaded() const { return handle_ != nullptr; }
    void Unload();

  private:
    platform::LibraryHandle handle_ = nullptr;
    std::string path_;
};

// Where the libraries are: --lib-dir, else $KITCTL_LIB_DIR, else kitctl's own folder.
std::string LibraryFolder(const std::string& fromOption);

// The exports' function types (SensatFn, GetCpeStatusFn, ...) come from the public headers.

struct TallyrApi {
    SetTelnetParamFn setTelnetParam = nullptr;
    StartMonitoringFn startMonitoring = nullptr;
    GetCpeStatusFn getCpeStatus = nullptr;
    StopMonitoringFn stopMonitoring = nullptr;
    bool Bind(const LoadedLibrary& library, std::string* error);
};

}  // namespace kitctl
