// Which downloads the window takes over, where their file goes, and the hand-off to Tidral.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace panoryx {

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

// Why a taken-over download was not handed over, as the window tells the user.
enum class Refusal {
    None,       // not refused
    TooLarge,   // larger than a provisioning file (announced or sent)
    TooSlow,    // not complete within the time limit, counted from the click that started it
    LeftHttps,  // a hop of an https registration's transfer would have gone over plain http
    Failed,     // anything else: an HTTP error, a cut-off body, no connection, no place to write
};

// Fetches the plan's address into its target within `timeLeft`: (url, path, time left) ->
// Refusal::None when the whole file replaced the target, else why not. A failed fetch leaves
// the target as it was.
using Downloader = std::function<Refusal(const std::string& url, const std::string& path,
                                         std::chrono::milliseconds timeLeft)>;

// A provisioning file is a short settings text of a few kilobytes; anything near this size is
// not one, and a server sending it would only fill the kit folder's disk.
constexpr long long kMaxProvisioningBytes = 1024 * 1024;
// A provisioning download that has not ended this long after the click that started it is
// given up, whatever the server did meanwhile (nothing at all, headers a byte at a time, a slow
// body): the window stays usable, and afterwards holds no partial file.
constexpr int kProvisioningTimeLimitSeconds = 60;

// Runs a taken-over download: fetch into the target within `timeLeft` (the file of an earlier
// run is replaced only by a whole new one) and hand it over. A refused fetch sets `refusal`
// (when given), leaves the target as it was and calls nothing: only this download can make
// the window close.
HandoffResult RunHandoff(const DownloadPlan& plan, const std::string& kitFolder, char separator,
                         const Downloader& download, std::chrono::milliseconds timeLeft,
                         Refusal* refusal = nullptr);

// Hands over what lies at the plan's target: load Tidral from the kit folder, call its export
// with the address and the target path, free it, and look whether the target exists.
HandoffResult HandOverFile(const DownloadPlan& plan, const std::string& kitFolder, char separator);

// True when a download that the registration started at `startAddress` may be handed over
// from `fetchedAddress`: once the registration runs over https, the file must come over it too.
// Every hop of a redirect is such an address, not only the last one.
bool KeepsTransportSecurity(const std::string& startAddress, const std::string& fetchedAddress);

}  // namespace panoryx
