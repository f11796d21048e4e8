// Loads the built Confyr library by path, as a host program does, and looks its exports up by name.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "confyr.h"
#include "platform/library.h"
#include "platform/paths.h"

namespace confyr_test {

// Owns the library handle for as long as the object lives, so the function pointers below must not
// be called after it is gone. Copying is forbidden because two owners would free one handle twice.
class ConfyrLibrary {
  public:
    // The library beside the test program.
    ConfyrLibrary()
        : path_(platform::ModuleDirectory() + platform::PathSeparator() +
                platform::SharedLibraryFileName("Confyr")) {
        handle_ = platform::LoadSharedLibrary(path_);
        if (handle_ == nullptr) {
            ADD_FAILURE() << "cannot load " << path_ << ": " << platform::LastLibraryError();
            // No export is looked up without a handle, which leaves complete_ true; that is why
            // loaded() tests the handle as well.
            return;
        }
        Find(GetTelluraInfo, "GetTelluraInfo");
        Find(SetWanConfiguration, "SetWanConfiguration");
        Find(Set_WanConfiguration, "Set_WanConfiguration");
        Find(SetV7K8NLWanConfiguration, "SetV7K8NLWanConfiguration");
        Find(Set_V7K8NLWanConfiguration, "Set_V7K8NLWanConfiguration");
        Find(SetV7K8POWanConfiguration, "SetV7K8POWanConfiguration");
        Find(Set_V7K8POWanConfiguration, "Set_V7K8POWanConfiguration");
        Find(SetV7K8StandardWanConfiguration, "SetV7K8StandardWanConfiguration");
        Find(Set_V7K8StandardWanConfiguration, "Set_V7K8StandardWanConfiguration");
    }
    ~ConfyrLibrary() { platform::FreeSharedLibrary(handle_); }
    ConfyrLibrary(const ConfyrLibrary&) = delete;
    ConfyrLibrary& operator=(const ConfyrLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr && complete_; }

    // Each pointer stays null until Find fills it, so a test checks loaded() before it calls
    // through one of them.
    GetTelluraInfoFn GetTelluraInfo = nullptr;
    SetWanConfigurationFn SetWanConfiguration = nullptr;
    Set_WanConfigurationFn Set_WanConfiguration = nullptr;
    SetV7K8NLWanConfigurationFn SetV7K8NLWanConfiguration = nullptr;
    Set_V7K8NLWanConfigurationFn Set_V7K8NLWanConfiguration = nullptr;
    SetV7K8POWanConfigurationFn SetV7K8POWanConfiguration = nullptr;
    Set_V7K8POWanConfigurationFn Set_V7K8POWanConfiguration = nullptr;
    SetV7K8StandardWanConfigurationFn SetV7K8StandardWanConfiguration = nullptr;
    Set_V7K8StandardWanConfigurationFn Set_V7K8StandardWanConfiguration = nullptr;

  private:
    // Fn is deduced from the member passed in, so the address is cast to that member's own type. A
    // missing name is reported and clears complete_, but the search goes on, and one run lists all
    // the missing exports.
    template <typename Fn>
    void Find(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(platform::FindExport(handle_, name));
        if (fn == nullptr) {
            complete_ = false;
            ADD_FAILURE() << path_ << " does not export " << name;
        }
    }

    std::string path_;
    platform::LibraryHandle handle_ = nullptr;
    bool complete_ = true;
};

// String objects as a host makes them; each call hands one reference to the library.
inline ConfyrString S(const std::string& text) {
    // The text is passed as a C string, so it ends at its first zero byte.
    return ConfyrStringCreate(text.c_str());
}

}  // namespace confyr_test
