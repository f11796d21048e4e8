// The running system behind the detection library's seams: the shared registry helpers,
// system information, texts, prompts, hidden processes and threads.
#include <cstring>
#include <system_error>
#include <thread>

#include "common/localized_text.h"
#include "common/registry_helper.h"
#include "common/system_info.h"
#include "detection/host_services.h"
#include "detection/ok_dlg.h"
#include "detection/registry_access.h"

namespace detection {
namespace {

using common::RegistryHelper;

// Connects the detection library's registry and host interfaces to the shared helpers, the
// platform layer and the standard thread library. Two classes without data members implement the
// interfaces, and the accessor functions at the end hand out one shared instance of each as a
// reference to its base type, so callers depend on the interface alone. Single operations pass
// straight through with their results unchanged. The registry listings do more: the helper returns
// a linked list, whose text is copied into standard strings before the list is released.
class HelperRegistry : public RegistryAccess {
  public:
    bool ReadValue(Key root, const char* subKey, const char* valueName, void* data,
                   std::uint32_t* inOutSize, std::uint32_t* outType) override {
        return RegistryHelper::ReadValue(root, subKey, valueName, data, inOutSize, outType);
    }
    bool WriteValue(Key root, const char* subKey, const char* valueName, const void* data,
                    std::uint32_t size, std::uint32_t type) override {
        return RegistryHelper::WriteValue(root, subKey, valueName, data, size, type);
    }
    bool KeyExists(Key root, const char* subKey) override {
        return RegistryHelper::KeyExists(root, subKey);
    }
    bool CreateKeyPath(Key root, const char* subKey) override {
        return RegistryHelper::CreateKeyPath(root, subKey);
    }
    std::vector<std::string> SubKeyPaths(Key root, const char* subKey) override {
        std::vector<std::string> paths;
        common::SubKeyNode* list = RegistryHelper::EnumSubKeys(root, subKey);
        for (const common::SubKeyNode* node = list; node != nullptr; node = node->nextNode) {
            // The array size bounds the length, so a path that fills the field without a
            // terminator is not read past its end.
            paths.emplace_back(node->keyPath, strnlen(node->keyPath, sizeof node->keyPath));
        }
        // The list can go now because the vector holds its own copies; releasing it earlier would
        // leave the loop reading freed nodes.
        RegistryHelper::FreeSubKeyList(list);
        return paths;
    }
    bool FirstValueName(Key root, const char* subKey, std::string* name) override {
        common::ValueNode* list = RegistryHelper::EnumValues(root, subKey);
        // With no list to read, the caller's name keeps its previous content.
        if (list == nullptr) return false;
        name->assign(list->valueName, strnlen(list->valueName, sizeof list->valueName));
        RegistryHelper::FreeValueList(list);
        return true;
    }
};

class RunningSystem : public HostServices {
  public:
    int ClassifyFamily() override {
        common::SystemInfo info;
        return info.osFamily;
    }
    platform::AddressTool FindAddressTool(std::string* programPath) override {
        return platform::FindAddressTool(programPath);
    }
    bool RunHidden(const platform::HiddenCommand& command, int* exitCode) override {
        // The poll interval comes from a default-constructed DetectionWaits, so waits handed to
        // other classes do not change it.
        return platform::RunHiddenAndWait(command, DetectionWaits().processPoll, exitCode);
    }
    void Pause(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
    int LanguageOffset() override { return common::LanguageOffset(common::UserPrimaryLanguage()); }
    // The exact resource: the launcher's Polish built-in table does not apply to the prompts.
    std::string LoadText(int id) override { return common::LoadTextResource(id); }
    void ShowPrompt(const std::string& message, const std::string& caption) override {
        COkDlg dialog(message, caption);
        dialog.DoModal();
    }
    bool StartWorker(std::thread* thread, std::function<void()> body) override {
        try {
            *thread = std::thread(std::move(body));
            // The caller's thread object now owns the running thread and must be joined or
            // detached before it is destroyed. It must not be joinable on entry, since assigning
            // over a joinable thread terminates the program.
            return true;
        } catch (const std::system_error&) {
            // A thread the system cannot start is reported as false, and the caller's thread
            // object stays as it was.
            return false;
        }
    }
};

}  // namespace

RegistryAccess& SystemRegistry() {
    static HelperRegistry registry;
    return registry;
}

HostServices& SystemHostServices() {
    static RunningSystem system;
    return system;
}

}  // namespace detection
