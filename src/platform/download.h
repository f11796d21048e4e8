// Synchronous download of an address into a file: WinINet on Windows, libcurl on Linux.
#pragma once

#include <chrono>
#include <string>

namespace platform {

// How long a download may wait on a server that does not answer. `connect` and `stall` are
// libcurl's waits on Linux and WinINet's connect, send and receive timeouts on Windows; a slow
// server that keeps sending is cut off by `total` alone. `total` holds on every OS, whatever the
// server does or does not send: a server that never answers, or sends its headers a byte at a time,
// is given up once it has passed.
struct DownloadWaits {
    std::chrono::seconds connect{30};    // connection and TLS handshake
    std::chrono::seconds stall{60};      // no byte at all for this long ends the transfer
    std::chrono::milliseconds total{0};  // the whole transfer at most; 0: no limit
};

// Why a download failed.
enum class DownloadFailure {
    None,       // it did not fail
    TooLarge,   // the body was, or was announced as, larger than maxBytes
    TimedOut,   // the total limit passed
    LeftHttps,  // a redirect of an https address led to another scheme
    Other,      // any other failure: refused address, HTTP error, cut-off body, no connection
};

struct DownloadOptions {
    // A PEM bundle of extra certificate authorities that may vouch for the server, tried only
    // after the system's own trust store has refused it. Empty: the system's store alone. The
    // Windows build ignores it: there the administrator installs such a CA into the system store.
    std::string extraCaFile;
    DownloadWaits waits;
    long long maxBytes = 0;  // a larger body fails the download; 0: no limit
    // An https address may only be followed to https addresses: a redirect to http fails, and
    // its request never goes out. At most 10 redirects are followed.
    bool keepHttps = true;
};

// Fetches `url` (http or https only; certificates always verified) into `path`. The data first
// goes to a temporary file beside `path` that replaces it only when the whole transfer
// succeeded, so a failed download never leaves a partial file and never touches a file already
// at `path` (on Windows the body stays in memory until it is whole, so bound it with maxBytes).
// False on any failure; `failure`, when given, says why.
bool DownloadToFile(const std::string& url, const std::string& path,
                    const DownloadOptions& options = {}, DownloadFailure* failure = nullptr);

// Removes the file at `path`; true when it is gone afterwards (also when it never existed).
bool RemoveFileIfPresent(const std::string& path);

}  // namespace platform
