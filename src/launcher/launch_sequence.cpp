// The launch sequence of the launcher and its detection worker.
#include "launcher/launch_sequence.h"

#include <cstring>
#include <system_error>
#include <thread>

#include "common/kit_folder.h"
#include "platform/current_directory.h"
#include "platform/event.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"

namespace launcher {
namespace {

// Loads `fileName` from the kit folder, else from the launcher's own folder. The folder that
// served goes to *folderUsed.
platform::LibraryHandle LoadFromKitOrOwnFolder(LauncherSystem& system, const std::string& kitFolder,
                                               const std::string& fileName,
                                               std::string* folderUsed) {
    // An empty kit folder means the Program Files folder is unknown, so this attempt is skipped
    // and only the launcher's own folder is tried.
    if (!kitFolder.empty()) {
        platform::LibraryHandle library =
            system.LoadLibraryFrom(platform::JoinPath(kitFolder, fileName));
        if (library != nullptr) {
            *folderUsed = kitFolder;
            return library;
        }
    }
    std::string own;
    // When both folders are the same, the load has already failed there and is not repeated. On a
    // null return *folderUsed keeps what it held before.
    if (!system.OwnFolder(&own) || own.empty() || own == kitFolder) return nullptr;
    platform::LibraryHandle library = system.LoadLibraryFrom(platform::JoinPath(own, fileName));
    if (library != nullptr) *folderUsed = own;
    return library;
}

// The record's address as text, or false when the library left it without its terminator.
bool RecordAddress(const ModemAddressRecord& record, std::string* out) {
    // The search stops at the field's size, so a field filled to its last byte is refused here
    // instead of being read past its end by the assign below.
    const void* end = std::memchr(record.address, '\0', sizeof record.address);
    if (end == nullptr) return false;
    out->assign(record.address);
    return true;
}

// The kit folder below the system's Program Files folder; empty when that folder is unknown,
// so that no folder at the root is tried, only the launcher's own.
std::string ProgramFilesKitFolder(LauncherSystem& system) {
    std::string programFiles;
    if (!system.ProgramFilesFolder(&programFiles) || programFiles.empty()) return std::string();
    return common::KitFolder(programFiles, platform::PathSeparator());
}

}  // namespace

// Only the low 10 bits, the primary language, decide: 0x0415 gives 0x15 and so code page 1250,
// while 0x040C gives 0x0C and so 1252.
int TextCodePage(int language) {
    return (language & 0x3FF) == 0x15 ? 1250 : 1252;
}

// Runs on the worker thread that RunDetection starts. Each way out must first store a result other
// than kDetectionRunning, because RunDetection polls until that value changes.
void DetectionWorker(DetectionJob* job) {
    LauncherSystem& system = *job->system;
    const std::string kitFolder = ProgramFilesKitFolder(system);
    std::string folderUsed;
    platform::LibraryHandle library = LoadFromKitOrOwnFolder(
        system, kitFolder, platform::SharedLibraryFileName("Sensat"), &folderUsed);
    if (library == nullptr) {
        job->launchResult->store(kNoDetectionLibrary, std::memory_order_release);
        return;
    }
    auto sensat = reinterpret_cast<SensatFunction>(system.FindExport(library, "Sensat"));
    if (sensat == nullptr) {
        system.FreeLoadedLibrary(library);
        job->launchResult->store(kNoDetectionLibrary, std::memory_order_release);
        return;
    }
    ModemAddressRecord* record = job->record;
    // The device identifier, when there is one, takes the place of the registry sub key: exactly
    // one of the first two arguments is non-null. The address comes back in the same record.
    const int rc = record->deviceId[0] != '\0' ? sensat(nullptr, record->deviceId, record)
                                               : sensat(kSensatSubKey, nullptr, record);
    // Release: the address bytes the library wrote become visible with the result.
    job->launchResult->store(rc == 0 ? kAddressFound : kDetectionFailed, std::memory_order_release);
    system.FreeLoadedLibrary(library);
}

LaunchSequence::LaunchSequence(LauncherWindows& windows, LauncherSystem& system, LaunchWaits waits)
    : windows_(windows), system_(system), waits_(waits) {}

// The language picks both the text and the code page it is decoded with; taking them from
// different languages would garble accented letters.
std::string LaunchSequence::DisplayText(int baseId, int language) {
    return platform::ToDisplayText(system_.LoadText(baseId, language), TextCodePage(language));
}

// Takes one of two routes to the modem's address, both of which leave it in record_, then opens
// the page or reports the failure. Outcome::EndSilently matches neither branch, so the launcher
// closes without a window.
void LaunchSequence::Run(const LaunchRequest& request) {
    windows_.HideMainDialog();
    const int osFamily = system_.OsFamily();
    const std::string kitFolder = ProgramFilesKitFolder(system_);

    const Outcome outcome =
        request.useAddressLibrary ? RunAddressLibrary(request, kitFolder) : RunDetection(request);
    if (outcome == Outcome::Found) {
        OpenModemPage(request, osFamily);
    } else if (outcome == Outcome::Failed) {
        windows_.ShowFailure(DisplayText(kTextFailure, request.language), request.language);
    }
    // Reached after every outcome, since the main dialog's loop runs until this call ends it.
    windows_.EndMainDialog();
}

LaunchSequence::Outcome LaunchSequence::RunAddressLibrary(const LaunchRequest& request,
                                                          const std::string& kitFolder) {
    std::string folderUsed;
    platform::LibraryHandle library = LoadFromKitOrOwnFolder(
        system_, kitFolder, platform::SharedLibraryFileName("Locarn"), &folderUsed);
    if (library == nullptr) return Outcome::EndSilently;
    auto getLocarness =
        reinterpret_cast<GetLocarnessFunction>(system_.FindExport(library, "GetLocarness"));
    if (getLocarness == nullptr) {
        system_.FreeLoadedLibrary(library);
        return Outcome::EndSilently;
    }
    // Kept in the member rather than freed here: on this route the library stays loaded after the
    // call.
    addressLibrary_ = library;
    // The settings file is taken from the folder that served the library, so the two always come
    // from the same place.
    const std::string settingsPath = platform::JoinPath(folderUsed, kSettingsFileName);
    const int rc = getLocarness(request.language, kLauncherName, settingsPath.c_str(), &record_, 0);
    return rc == 0 ? Outcome::Found : Outcome::Failed;
}

LaunchSequence::Outcome LaunchSequence::RunDetection(const LaunchRequest& request) {
    windows_.ShowWaitWindow(DisplayText(kTextWait, request.language), kLauncherName);
    // Set before the thread exists, so it cannot overwrite the worker's result; relaxed order is
    // enough because starting the thread already orders it.
    launchResult_.store(kDetectionRunning, std::memory_order_relaxed);

    // A device identifier that does not fit would name another adapter once cut: refused.
    const bool deviceIdFits = request.deviceId.size() < sizeof record_.deviceId;
    std::thread worker;
    // The job lives on this stack frame and points at members, so the worker must be joined before
    // this method returns.
    DetectionJob job{&record_, &launchResult_, &system_};
    if (deviceIdFits) {
        // The extra byte is the terminator; the size test above leaves room for it.
        std::memcpy(record_.deviceId, request.deviceId.c_str(), request.deviceId.size() + 1);
        try {
            worker = std::thread(DetectionWorker, &job);
        } catch (const std::system_error&) {
            launchResult_.store(kNoDetectionLibrary, std::memory_order_relaxed);
        }
    } else {
        launchResult_.store(kNoDetectionLibrary, std::memory_order_relaxed);
    }

    // The "Startiva TO event": nothing sets it, its timed waits only pace the loop.
    platform::AutoResetEvent pace;
    // When no worker was started the result is already kNoDetectionLibrary, and the loop is
    // skipped.
    while (launchResult_.load(std::memory_order_acquire) == kDetectionRunning) {
        // The worker does not signal the event, so a finished detection is noticed only when the
        // current wait runs out.
        pace.WaitFor(waits_.detectionPoll);
        windows_.RepaintWaitWindow();
    }
    const int result = launchResult_.load(std::memory_order_acquire);
    windows_.DestroyWaitWindow();
    // The worker has only the library's release left to do.
    if (worker.joinable()) worker.join();
    // A library that could not be loaded counts as Failed here and is reported to the user,
    // whereas RunAddressLibrary ends silently in that case.
    return result == kAddressFound ? Outcome::Found : Outcome::Failed;
}

void LaunchSequence::OpenModemPage(const LaunchRequest& request, int osFamily) {
    std::string address;
    if (!RecordAddress(record_, &address)) {
        windows_.ShowFailure(DisplayText(kTextFailure, request.language), request.language);
        return;
    }
    const std::string page = "http://" + address + "/" + request.page;
    if (page.size() > kMaxPageAddress) {
        // Cut, it would open some other page.
        windows_.ShowFailure(DisplayText(kTextFailure, request.language), request.language);
        return;
    }

    bool markSet = false;
    // Below family 6, a missing wizard value is written just before the page opens and removed
    // afterwards. A value that could be read is left as it is, and markSet stays false so that it
    // is not deleted below.
    if (osFamily < 6 && system_.BrowserHasConnectionWizard()) {
        unsigned char data[256] = {0};
        std::uint32_t size = sizeof data;
        if (!system_.ReadRegistryValue(platform::kHkeyUsers, kWizardKey, kWizardValue, data,
                                       &size)) {
            static const unsigned char kCompleted[4] = {1, 0, 0, 0};
            system_.WriteRegistryValue(platform::kHkeyUsers, kWizardKey, kWizardValue, kCompleted,
                                       sizeof kCompleted, platform::kRegBinary);
            markSet = true;  // noted whether or not the write succeeded
        }
    }
    windows_.OpenAddress(page);
    if (markSet) {
        // The mark must outlast the opening of the page, so it is held for wizardMarkHold before
        // it is deleted; Run ends the main dialog only after this wait.
        system_.SleepFor(waits_.wizardMarkHold);
        system_.DeleteRegistryValue(platform::kHkeyUsers, kWizardKey, kWizardValue);
    }
}

}  // namespace launcher
