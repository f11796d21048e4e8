// Library loading on Linux: dlopen by full path, dlsym by name.
#include "platform/library.h"

#include <dlfcn.h>

namespace platform {

LibraryHandle LoadSharedLibrary(const std::string& path) {
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindExport(LibraryHandle library, const char* name) {
    if (library == nullptr) return nullptr;
    return dlsym(library, name);
}

void FreeSharedLibrary(LibraryHandle library) {
    if (library != nullptr) dlclose(library);
}

std::string LastLibraryError() {
    const char* text = dlerror();
    return text != nullptr ? text : "";
}

std::string SharedLibraryFileName(const std::string& baseName) {
    return baseName + ".so";
}

}  // namespace platform
