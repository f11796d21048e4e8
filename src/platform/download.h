// Synchronous download of an address into a file: URLDownloadToFileA on Windows, libcurl on Linux.
#pragma once

#include <chrono>
#include <string>

namespace platform {

// How long a download may wait on a server that does not answer (Linux; WinINet keeps its own
// limits on Windows). A slow server that keeps sending is never cut off.
struct DownloadWaits {
    std::chrono::seconds connect{30};  // connection and TLS handshake
    std::chrono::seconds stall{60};    // no byte at all for this long ends the transfer
    std::chrono::seconds total{0};     // the whole transfer at most; 0: no limit
};

struct DownloadOptions {
    // A PEM bundle of extra certificate authorities that may vouch for the server, tried only
    // after the system's own trust store has refused it. Empty: the system's store alone. The
    // Windows build ignores it: there the administrator installs such a CA into the system store.
    std::string extraCaFile;
    DownloadWaits waits;
    long long maxBytes = 0;  // a larger body fails the download; 0: no limit
    // An https address may only be followed to https addresses: a redirect to http fails.
    bool keepHttps = true;
};

// Fetches `url` (http or https only; certificates always verified) into `path`. The data first
// goes to a temporary file beside `path` that is renamed over it only when the whole transfer
// succeeded, so a failed download never leaves a partial file under the target name. False on
// any failure.
bool DownloadToFile(const std::string& url, const std::string& path,
                    const DownloadOptions& options = {});

// Removes the file at `path`; true when it is gone afterwards (also when it never existed).
bool RemoveFileIfPresent(const std::string& path);

}  // namespace platform
