// Downloads on Linux through libcurl, peer and host name always verified.
#include "platform/download.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

struct Sink {
    std::FILE* file;
    long long maxBytes;  // 0: no limit
    long long written = 0;
    bool tooLarge = false;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* target) {
    auto* sink = static_cast<Sink*>(target);
    const long long bytes = static_cast<long long>(size * count);
    // A body over the limit ends the transfer (a short count is a write error to libcurl).
    if (sink->maxBytes > 0 && sink->written + bytes > sink->maxBytes) {
        sink->tooLarge = true;
        return 0;
    }
    sink->written += bytes;
    return std::fwrite(data, size, count, sink->file) * size;
}

bool IsHttps(const std::string& url) {
    return strncasecmp(url.c_str(), "https://", 8) == 0;
}

// One transfer into an open file. `caFile` empty means the system's store.
CURLcode Transfer(const std::string& url, std::FILE* file, const std::string& caFile,
                  const DownloadOptions& options, bool* tooLarge) {
    const DownloadWaits& waits = options.waits;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return CURLE_FAILED_INIT;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only web addresses: the address comes from a page, and must not reach local files.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    const bool secure = IsHttps(url);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR,
                     secure && options.keepHttps ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // TLS 1.0 and 1.1 are retired (RFC 8996).
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    // An error page is not the provisioning file.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A dead server must not hold the window for ever; a slow but living one may take its time.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(waits.connect.count() * 1000));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(waits.stall.count()));
    if (waits.total.count() > 0) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(waits.total.count()));
    }
    if (options.maxBytes > 0) {
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(options.maxBytes));
    }
    Sink sink{file, options.maxBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    *tooLarge = sink.tooLarge;
    return result;
}

DownloadFailure FailureOf(CURLcode result, bool tooLarge, bool secure) {
    if (tooLarge || result == CURLE_FILESIZE_EXCEEDED) return DownloadFailure::TooLarge;
    if (result == CURLE_OPERATION_TIMEDOUT) return DownloadFailure::TimedOut;
    // An https address is one libcurl serves: refusing a protocol then means refusing a redirect.
    if (result == CURLE_UNSUPPORTED_PROTOCOL && secure) return DownloadFailure::LeftHttps;
    return DownloadFailure::Other;
}

}  // namespace

bool DownloadToFile(const std::string& url, const std::string& path, const DownloadOptions& options,
                    DownloadFailure* failure) {
    DownloadFailure ignored;
    if (failure == nullptr) failure = &ignored;
    *failure = DownloadFailure::Other;
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const std::string partial = path + ".part";
    bool tooLarge = false;
    const auto attempt = [&](const std::string& caFile, bool* closed) {
        // The file may hold credentials: its owner's alone from its first byte, whatever the
        // umask, and the mode of a stale partial file is set anew.
        const int descriptor =
            open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0) return CURLE_WRITE_ERROR;
        std::FILE* file = fchmod(descriptor, 0600) == 0 ? fdopen(descriptor, "wb") : nullptr;
        if (file == nullptr) {
            close(descriptor);
            return CURLE_WRITE_ERROR;
        }
        const CURLcode result = Transfer(url, file, caFile, options, &tooLarge);
        *closed = std::fclose(file) == 0;
        return result;
    };
    bool closed = false;
    CURLcode result = attempt("", &closed);
    if (result == CURLE_PEER_FAILED_VERIFICATION && !options.extraCaFile.empty()) {
        // The system's store refused the server; the extra authorities get their own try.
        result = attempt(options.extraCaFile, &closed);
    }
    if (result != CURLE_OK || !closed || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        if (result != CURLE_OK) *failure = FailureOf(result, tooLarge, IsHttps(url));
        return false;
    }
    *failure = DownloadFailure::None;
    return true;
}

bool RemoveFileIfPresent(const std::string& path) {
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace platform
