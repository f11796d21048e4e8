// Which downloads the window takes over, where their file goes, and the hand-off to Tidral.
#include "registration_browser/provisioning.h"

#include <cstring>

#include "platform/download.h"
#include "platform/library.h"
#include "platform/paths.h"

namespace panoryx {

bool IsProvisioningAddress(const std::string& address) {
    return address.find(".ins") != std::string::npos || address.find(".wan") != std::string::npos;
}

std::string AddressExtension(const std::string& address) {
    return address.size() <= 3 ? address : address.substr(address.size() - 3);
}

bool IsSafeExtension(const std::string& extension) {
    if (extension.empty()) return false;
    for (const char c : extension) {
        const auto byte = static_cast<unsigned char>(c);
        // Control characters include NUL; the rest are what Windows refuses in a file name,
        // which covers both separators and the drive colon on every OS.
        if (byte < 0x20 || byte == 0x7F || std::strchr("\\/:*?\"<>|", c) != nullptr) return false;
    }
    // "qz.." or "qz. " would name something else than a file of that extension on Windows.
    return extension.back() != '.' && extension.back() != ' ';
}

DownloadPlan PlanDownload(const std::string& lastAddress, const std::string& kitFolder,
                          char separator) {
    DownloadPlan plan;
    if (!IsProvisioningAddress(lastAddress)) return plan;
    const std::string extension = AddressExtension(lastAddress);
    if (!IsSafeExtension(extension)) return plan;
    std::string target = kitFolder + separator + "qz." + extension;
    if (target.size() > kMaxPath) return plan;
    plan.takeOver = true;
    plan.address = lastAddress;
    plan.target = std::move(target);
    return plan;
}

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    if (text.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool KeepsTransportSecurity(const std::string& startAddress, const std::string& fetchedAddress) {
    return !StartsWithNoCase(startAddress, "https:") || StartsWithNoCase(fetchedAddress, "https:");
}

HandoffResult RunHandoff(const DownloadPlan& plan, const std::string& kitFolder, char separator,
                         const Downloader& download, std::chrono::milliseconds timeLeft,
                         Refusal* refusal) {
    Refusal why = Refusal::TooSlow;
    if (timeLeft.count() > 0) why = download(plan.address, plan.target, timeLeft);
    if (refusal != nullptr) *refusal = why;
    // A file of an earlier run, still in place, was not brought by this download: it is not
    // handed over, and cannot make the window close.
    if (why != Refusal::None) return HandoffResult::KeepOpen;
    return HandOverFile(plan, kitFolder, separator);
}

HandoffResult HandOverFile(const DownloadPlan& plan, const std::string& kitFolder, char separator) {
    const std::string libraryPath =
        kitFolder + separator + platform::SharedLibraryFileName(kTidralBaseName);
    platform::LibraryHandle library = platform::LoadSharedLibrary(libraryPath);
    if (library == nullptr) return HandoffResult::NoLibrary;
    if (void* symbol = platform::FindExport(library, kTidralExport)) {
        const auto tidral = reinterpret_cast<TidralProc>(symbol);
        tidral(plan.address.c_str(), plan.target.c_str());
    }
    platform::FreeSharedLibrary(library);
    return platform::FileExists(plan.target) ? HandoffResult::CloseWindow : HandoffResult::KeepOpen;
}

}  // namespace panoryx
