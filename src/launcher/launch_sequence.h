// The launch sequence: find the modem's address, then open its page or say it cannot be found.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/kit_names.h"
#include "platform/library.h"
#include "platform/registry.h"

namespace launcher {

// Through this record the detection library and the outside address library hand back the
// modem's address. Its layout is shared with both libraries.
struct ModemAddressRecord {
    char address[16];   // dotted IPv4 text, zero-terminated, written by the called library
    char deviceId[80];  // -D value, zero-terminated, written before detection starts
};
static_assert(sizeof(ModemAddressRecord) == 96, "record layout shared with the libraries");
static_assert(offsetof(ModemAddressRecord, deviceId) == 16,
              "record layout shared with the libraries");

// Exports the launcher calls, both with the C calling convention.
extern "C" {
typedef int (*SensatFunction)(const char* subKey, const char* deviceId, ModemAddressRecord* record);
typedef int (*GetLocarnessFunction)(int language, const char* caller, const char* settingsPath,
                                    ModemAddressRecord* record, int reserved);
}

// Sub key under which the detection library keeps its saved adapter choice.
constexpr const char* kSensatSubKey = common::kKitRegistrySubKey;
// The settings file that the outside address library is handed, beside that library.
constexpr const char* kSettingsFileName = common::kKitSettingsFileName;
constexpr const char* kLauncherName = "Startiva";
// The longest address text the launcher opens.
constexpr std::size_t kMaxPageAddress = 255;

// The browser's connection-wizard mark (HKEY_USERS).
constexpr const char* kWizardKey = ".DEFAULT\\Software\\Microsoft\\Internet Connection Wizard";
constexpr const char* kWizardValue = "Completed";

// Text groups of the launcher.
constexpr int kTextAboutItem = 101;
constexpr int kTextFailure = 200;
constexpr int kTextWait = 210;
constexpr int kTextFailureTitle = 220;

// LaunchResult values.
constexpr int kDetectionRunning = -1;
constexpr int kAddressFound = 0;
constexpr int kNoDetectionLibrary = 1;
constexpr int kDetectionFailed = 2;

// The waits of the launch sequence, defaults being the system's values.
struct LaunchWaits {
    std::chrono::milliseconds detectionPoll{1000};   // wait-loop slice while detection runs
    std::chrono::milliseconds wizardMarkHold{5000};  // mark kept after the page was opened
};

// The window operations the launch sequence needs from the main dialog.
class LauncherWindows {
  public:
    virtual ~LauncherWindows() = default;
    virtual void HideMainDialog() = 0;
    // The "please wait" window, shown centred until DestroyWaitWindow. Texts are display texts.
    virtual void ShowWaitWindow(const std::string& message, const std::string& caption) = 0;
    virtual void RepaintWaitWindow() = 0;
    virtual void DestroyWaitWindow() = 0;
    // The failure window, modal; returns when the user pressed OK.
    virtual void ShowFailure(const std::string& message, int language) = 0;
    // Opens the address with the user's default handler, maximised, the main dialog as owner.
    virtual void OpenAddress(const std::string& address) = 0;
    // Posts the Enter key to the main dialog, which ends it.
    virtual void EndMainDialog() = 0;
};

// What the launch sequence asks of the system; tests hand in fakes.
class LauncherSystem {
  public:
    virtual ~LauncherSystem() = default;
    virtual int OsFamily() = 0;  // from a fresh SystemInfo
    virtual bool ProgramFilesFolder(std::string* out) = 0;
    // The launcher's own folder, where it looks for a library that the kit folder lacks.
    // Never the current directory: a downloads folder may hold anything under a kit name.
    virtual bool OwnFolder(std::string* out) = 0;
    virtual platform::LibraryHandle LoadLibraryFrom(const std::string& path) = 0;
    virtual void* FindExport(platform::LibraryHandle library, const char* name) = 0;
    virtual void FreeLoadedLibrary(platform::LibraryHandle library) = 0;
    virtual bool BrowserHasConnectionWizard() = 0;
    virtual bool ReadRegistryValue(platform::RegKey root, const char* key, const char* name,
                                   void* data, std::uint32_t* size) = 0;
    virtual bool WriteRegistryValue(platform::RegKey root, const char* key, const char* name,
                                    const void* data, std::uint32_t size, std::uint32_t type) = 0;
    virtual bool DeleteRegistryValue(platform::RegKey root, const char* key, const char* name) = 0;
    virtual void SleepFor(std::chrono::milliseconds duration) = 0;
    // The localized text as 8-bit bytes of its code page (LoadLocalizedText).
    virtual std::string LoadText(int baseId, int language) = 0;
};

// The real system: SystemInfo, RegistryHelper, the platform layer, LoadLocalizedText.
LauncherSystem& RealLauncherSystem();

// What the launch sequence needs from the main dialog's fields.
struct LaunchRequest {
    int language = 0;                // primary language identifier
    std::string deviceId;            // empty: absent
    std::string page;                // empty: absent
    bool useAddressLibrary = false;  // -I
};

// One detection run, shared by the user-interface thread and DetectionWorker.
struct DetectionJob {
    ModemAddressRecord* record;
    std::atomic<int>* launchResult;  // LaunchResult; the worker's write publishes the record
    LauncherSystem* system;
};

// The worker: loads Sensat (kit folder, else current directory), calls it, sets LaunchResult.
void DetectionWorker(DetectionJob* job);

// The code page of the 8-bit texts of a language: 1250 for the Polish built-in table.
int TextCodePage(int language);

class LaunchSequence {
  public:
    LaunchSequence(LauncherWindows& windows, LauncherSystem& system, LaunchWaits waits = {});
    LaunchSequence(const LaunchSequence&) = delete;
    LaunchSequence& operator=(const LaunchSequence&) = delete;

    // OnStartLaunch: hide, find the address, open the page or show the failure, end the dialog.
    void Run(const LaunchRequest& request);

    const ModemAddressRecord& Record() const { return record_; }
    // Locarn once loaded; it stays loaded until the program ends.
    platform::LibraryHandle AddressLibrary() const { return addressLibrary_; }

  private:
    enum class Outcome { Found, Failed, EndSilently };

    Outcome RunAddressLibrary(const LaunchRequest& request, const std::string& kitFolder);
    Outcome RunDetection(const LaunchRequest& request);
    void OpenModemPage(const LaunchRequest& request, int osFamily);
    std::string DisplayText(int baseId, int language);

    LauncherWindows& windows_;
    LauncherSystem& system_;
    LaunchWaits waits_;
    ModemAddressRecord record_ = {};
    std::atomic<int> launchResult_{kDetectionRunning};
    platform::LibraryHandle addressLibrary_ = nullptr;
};

}  // namespace launcher
