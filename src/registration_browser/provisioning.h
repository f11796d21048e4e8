// Which downloads the window takes over, where their file goes, and the hand-off to Tidral.
#pragma once

#include <functional>
#include <string>

namespace panoryx {

// The kit folder below the Program Files folder, as the launcher also finds it.
constexpr const char* kKitSubFolder = "TALIQ";
constexpr const char* kKitProductFolder = "TALIQ Nodra V7K8";
constexpr const char* kTidralBaseName = "Tidral";  // "Tidral.dll" on Windows
constexpr const char* kTidralExport = "Tidral";
constexpr std::size_t kMaxPath = 255;  // characters, without the terminating zero

// The outside library's export: download address, then full path of the downloaded file.
extern "C" {
typedef int (*TidralProc)(const char* address, const char* path);
}

// True when the address names a provisioning file: ".ins" or ".wan" anywhere, case-sensitive.
bool IsProvisioningAddress(const std::string& address);

// The last three characters of the address (all of it when shorter).
std::string AddressExtension(const std::string& address);

// True when `extension` may end a file name in the kit folder: not empty, and no path
// separator, drive colon, NUL, control character or other character a file name may not hold.
bool IsSafeExtension(const std::string& extension);

// The kit folder: Program Files folder, separator, "TALIQ", separator, "TALIQ Nodra V7K8". An
// empty Program Files folder gives a folder at the root, as the original product did.
std::string KitFolder(const std::string& programFiles, char separator);

// What becomes of a download that the browser announces.
struct DownloadPlan {
    bool takeOver = false;  // false: left to the browser
    std::string address;    // the address to fetch
    std::string target;     // kit folder, separator, "qz.", extension
};

// Decides from the last announced address. Not taken over: no provisioning text, an extension
// that is not safe in a file name, or a target path longer than kMaxPath.
DownloadPlan PlanDownload(const std::string& lastAddress, const std::string& kitFolder,
                          char separator);

// What the window does after a taken-over download.
enum class HandoffResult {
    NoLibrary,    // Tidral did not load: the window stays open, the file stays in place
    KeepOpen,     // Tidral ran (or had no export) and the target file is not there
    CloseWindow,  // the target file exists after the hand-off
};

// Fetches the plan's address into its target (url, path) -> success.
using Downloader = std::function<bool(const std::string& url, const std::string& path)>;

// A provisioning file is a short settings text of a few kilobytes; anything near this size is
// not one, and a server sending it would only fill the kit folder's disk.
constexpr long long kMaxProvisioningBytes = 1024 * 1024;
// A provisioning download that has not ended after this long is given up: the window stays
// usable meanwhile, and afterwards holds no partial file.
constexpr int kProvisioningTimeLimitSeconds = 60;

// Removes a target left from an earlier run, so that only this download can make the window
// close. False when it cannot be removed: then nothing is fetched or handed over.
bool ClearTarget(const DownloadPlan& plan);

// Runs a taken-over download: clear the target, fetch into it, and hand it over.
HandoffResult RunHandoff(const DownloadPlan& plan, const std::string& kitFolder, char separator,
                         const Downloader& download);

// Hands over what lies at the plan's target: load Tidral from the kit folder, call its export
// with the address and the target path, free it, and look whether the target exists.
HandoffResult HandOverFile(const DownloadPlan& plan, const std::string& kitFolder, char separator);

// True when a download that the registration started at `startAddress` may be handed over
// from `fetchedAddress`: once the registration runs over https, the file must come over it too.
bool KeepsTransportSecurity(const std::string& startAddress, const std::string& fetchedAddress);

}  // namespace panoryx
