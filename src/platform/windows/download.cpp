// Downloads on Windows through WinINet (certificates verified), one hop at a time: every
// redirect is read and checked before its address is asked, so that an https download never
// sends a request in clear.
#include "platform/download.h"

#include <windows.h>

#include <wininet.h>

#include "platform/windows/older_windows.h"

#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr int kMaxHops = 10;  // redirects followed at most, as on Linux

bool StartsWith(const std::string& text, const char* prefix) {
    return _strnicmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}
bool IsWebAddress(const std::string& url) {
    return StartsWith(url, "http://") || StartsWith(url, "https://");
}

// A WinINet wait in milliseconds; 0 keeps WinINet's own.
DWORD WaitMs(std::chrono::seconds wait) {
    const long long ms = wait.count() * 1000;
    if (ms <= 0) return 0;
    return ms > 0x7fffffffLL ? 0x7fffffffUL : static_cast<DWORD>(ms);
}

// The transfer, shared by the caller and the thread that runs it. A transfer given up at the
// total limit has its open request closed, which ends a WinINet call that waits on the server
// where WinINet allows it; otherwise the thread ends at its next read or at WinINet's own wait.
// Either way a transfer given up writes no file.
class Transfer {
  public:
    Transfer(std::string url, std::string partial, const DownloadOptions& options)
        : url_(std::move(url)), partial_(std::move(partial)), options_(options) {
        InitializeCriticalSection(&lock_);
    }

    const std::string& partial() const { return partial_; }

    void AddRef() { InterlockedIncrement(&references_); }
    void Release() {
        if (InterlockedDecrement(&references_) == 0) delete this;
    }

    // Gives a running transfer up and cancels what it waits on. False when the transfer has
    // just finished: then it is the caller's as usual.
    bool TryGiveUp() {
        EnterCriticalSection(&lock_);
        const bool givenUp = !finished_;
        if (givenUp) {
            givenUp_ = true;
            if (request_ != nullptr) InternetCloseHandle(request_);
            request_ = nullptr;
        }
        LeaveCriticalSection(&lock_);
        return givenUp;
    }

    bool Complete() const { return failure_ == DownloadFailure::None && done_; }
    DownloadFailure Failure() const {
        return failure_ != DownloadFailure::None ? failure_ : DownloadFailure::Other;
    }

    void Run() {
        HINTERNET session = InternetOpenA("Mozilla/4.0 (compatible)", INTERNET_OPEN_TYPE_PRECONFIG,
                                          nullptr, nullptr, 0);
        if (session != nullptr) {
            SetWait(session, INTERNET_OPTION_CONNECT_TIMEOUT, WaitMs(options_.waits.connect));
            SetWait(session, INTERNET_OPTION_SEND_TIMEOUT, WaitMs(options_.waits.stall));
            SetWait(session, INTERNET_OPTION_RECEIVE_TIMEOUT, WaitMs(options_.waits.stall));
            Follow(session);
            InternetCloseHandle(session);
        }
        EnterCriticalSection(&lock_);
        finished_ = true;
        const bool keep = !givenUp_ && Complete();
        LeaveCriticalSection(&lock_);
        // Only a transfer not given up writes its file; the caller then waits for it.
        if (keep && !WritePartial()) {
            done_ = false;
            DeleteFileA(partial_.c_str());
        }
    }

  private:
    ~Transfer() { DeleteCriticalSection(&lock_); }

    static void SetWait(HINTERNET handle, DWORD option, DWORD ms) {
        if (ms != 0) InternetSetOptionA(handle, option, &ms, sizeof ms);
    }

    // Asks each address in turn; a redirect's target is checked before it is asked.
    void Follow(HINTERNET session) {
        const bool secure = StartsWith(url_, "https://");
        std::string address = url_;
        for (int hop = 0; hop <= kMaxHops; ++hop) {
            std::string next;
            const bool answered = Ask(session, address, &next);
            if (!answered || next.empty()) return;
            // Only web addresses, and from https only https: the next request would otherwise
            // go out in clear.
            if (secure && options_.keepHttps && !StartsWith(next, "https://")) {
                failure_ = DownloadFailure::LeftHttps;
                return;
            }
            if (!IsWebAddress(next)) return;
            address = next;
        }
    }

    // Opens the request into request_ unless the transfer was given up meanwhile.
    bool Publish(HINTERNET request) {
        EnterCriticalSection(&lock_);
        const bool open = !givenUp_;
        if (open) request_ = request;
        LeaveCriticalSection(&lock_);
        if (!open) InternetCloseHandle(request);
        return open;
    }
    // Closes request_ unless the caller already did.
    void Withdraw() {
        EnterCriticalSection(&lock_);
        if (request_ != nullptr) InternetCloseHandle(request_);
        request_ = nullptr;
        LeaveCriticalSection(&lock_);
    }

    // One request. True when the server answered; `next` then holds the redirect's absolute
    // target, or stays empty when the answer was stored (or refused) as the file.
    bool Ask(HINTERNET session, const std::string& address, std::string* next) {
        char host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
        std::vector<char> path(address.size() + 2);
        std::vector<char> extra(address.size() + 2);
        URL_COMPONENTSA parts = {};
        parts.dwStructSize = sizeof parts;
        parts.lpszHostName = host;
        parts.dwHostNameLength = sizeof host;
        parts.lpszUrlPath = path.data();
        parts.dwUrlPathLength = static_cast<DWORD>(path.size());
        parts.lpszExtraInfo = extra.data();
        parts.dwExtraInfoLength = static_cast<DWORD>(extra.size());
        if (!InternetCrackUrlA(address.c_str(), 0, 0, &parts) || host[0] == '\0') return false;
        const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
        if (!secure && parts.nScheme != INTERNET_SCHEME_HTTP) return false;
        std::string object = std::string(path.data()) + extra.data();
        if (object.empty()) object = "/";

        HINTERNET connection = InternetConnectA(session, host, parts.nPort, nullptr, nullptr,
                                                INTERNET_SERVICE_HTTP, 0, 0);
        if (connection == nullptr) return false;
        // Always from the server: a one-time link is asked once and its answer never cached.
        const DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD |
                            INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                            INTERNET_FLAG_NO_UI | (secure ? INTERNET_FLAG_SECURE : 0);
        HINTERNET request = HttpOpenRequestA(connection, "GET", object.c_str(), nullptr, nullptr,
                                             nullptr, flags, 0);
        bool answered = false;
        // Published before it is sent, so that giving up ends a send or read that waits.
        if (request != nullptr && Publish(request)) {
            answered = HttpSendRequestA(request, nullptr, 0, nullptr, 0) != FALSE &&
                       Read(request, address, next);
            Withdraw();
        }
        InternetCloseHandle(connection);
        return answered;
    }

    static bool QueryNumber(HINTERNET request, DWORD what, DWORD* value) {
        DWORD size = sizeof *value;
        DWORD index = 0;
        return HttpQueryInfoA(request, what | HTTP_QUERY_FLAG_NUMBER, value, &size, &index) !=
               FALSE;
    }
    static std::string QueryText(HINTERNET request, DWORD what) {
        std::vector<char> text(1024);
        DWORD size = static_cast<DWORD>(text.size());
        DWORD index = 0;
        if (!HttpQueryInfoA(request, what, text.data(), &size, &index)) {
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::string();
            text.resize(size + 1);
            size = static_cast<DWORD>(text.size());
            index = 0;
            if (!HttpQueryInfoA(request, what, text.data(), &size, &index)) return std::string();
        }
        return std::string(text.data(), size);
    }
    // `relative` read against `base`; empty when WinINet cannot combine them.
    static std::string Combine(const std::string& base, const std::string& relative) {
        std::vector<char> text(base.size() + relative.size() + 64);
        DWORD size = static_cast<DWORD>(text.size());
        if (!InternetCombineUrlA(base.c_str(), relative.c_str(), text.data(), &size, 0)) {
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::string();
            text.resize(size + 1);
            size = static_cast<DWORD>(text.size());
            if (!InternetCombineUrlA(base.c_str(), relative.c_str(), text.data(), &size, 0)) {
                return std::string();
            }
        }
        return std::string(text.data(), size);
    }

    bool Read(HINTERNET request, const std::string& address, std::string* next) {
        DWORD status = 0;
        if (!QueryNumber(request, HTTP_QUERY_STATUS_CODE, &status)) return false;
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            const std::string location = QueryText(request, HTTP_QUERY_LOCATION);
            if (location.empty()) return false;
            *next = Combine(address, location);
            return !next->empty();
        }
        // An error page is not the file.
        if (status < 200 || status > 299) return true;
        DWORD announced = 0;
        const bool hasLength = QueryNumber(request, HTTP_QUERY_CONTENT_LENGTH, &announced);
        if (hasLength && options_.maxBytes > 0 &&
            static_cast<long long>(announced) > options_.maxBytes) {
            failure_ = DownloadFailure::TooLarge;
            return true;
        }
        // The body stays in memory until it is whole: a transfer given up, or one still
        // waiting when the program ends, leaves no file behind.
        long long received = 0;
        std::vector<char> buffer(8192);
        for (;;) {
            // Only what has arrived is read: WinINet's read waits to fill the whole buffer, and
            // a body that trickles in must still see the transfer being given up.
            DWORD ready = 0;
            if (!InternetQueryDataAvailable(request, &ready, 0, 0) || GivenUp()) return true;
            if (ready > buffer.size()) ready = static_cast<DWORD>(buffer.size());
            DWORD got = 0;
            if (ready > 0 && !InternetReadFile(request, buffer.data(), ready, &got)) return true;
            if (got == 0) {
                done_ = !hasLength || received == static_cast<long long>(announced);
                return true;
            }
            received += got;
            if (options_.maxBytes > 0 && received > options_.maxBytes) {
                failure_ = DownloadFailure::TooLarge;
                return true;
            }
            body_.append(buffer.data(), got);
        }
    }

    bool GivenUp() {
        EnterCriticalSection(&lock_);
        const bool givenUp = givenUp_;
        LeaveCriticalSection(&lock_);
        return givenUp;
    }

    // The whole body into the partial file.
    bool WritePartial() const {
        HANDLE file = CreateFileA(partial_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(body_.size());
        const bool whole = size == 0 || (WriteFile(file, body_.data(), size, &written, nullptr) &&
                                         written == size);
        return CloseHandle(file) != FALSE && whole;
    }

    LONG references_ = 1;
    std::string url_;
    std::string partial_;
    DownloadOptions options_;
    CRITICAL_SECTION lock_;
    HINTERNET request_ = nullptr;  // the open request, under lock_
    bool givenUp_ = false;         // under lock_
    bool finished_ = false;        // under lock_
    bool done_ = false;            // the whole answer is in body_ (then in the partial file)
    std::string body_;
    DownloadFailure failure_ = DownloadFailure::None;
};

DWORD WINAPI RunTransfer(void* parameter) {
    auto* transfer = static_cast<Transfer*>(parameter);
    transfer->Run();
    transfer->Release();
    return 0;
}

// A temporary name beside `path` that no other transfer of this process uses, so that a
// transfer given up and still ending cannot meet the next one's file.
std::string PartialName(const std::string& path) {
    static LONG counter = 0;
    return path + "." + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(InterlockedIncrement(&counter)) + ".part";
}

}  // namespace

bool DownloadToFile(const std::string& url, const std::string& path, const DownloadOptions& options,
                    DownloadFailure* failure) {
    DownloadFailure ignored;
    if (failure == nullptr) failure = &ignored;
    *failure = DownloadFailure::Other;
    // The address comes from a page: only web addresses are fetched.
    if (!IsWebAddress(url)) return false;

    // The transfer runs on a thread of its own, so that the total limit holds while WinINet
    // waits: a server that never answers, or sends its headers a byte at a time, would otherwise
    // hold the caller for as long as WinINet's own waits allow.
    auto* transfer = new Transfer(url, PartialName(path), options);
    transfer->AddRef();  // the thread's reference
    HANDLE thread = CreateThread(nullptr, 0, RunTransfer, transfer, 0, nullptr);
    if (thread == nullptr) {
        transfer->Release();
        transfer->Release();
        return false;
    }
    const long long totalMs = options.waits.total.count();
    const DWORD wait = totalMs > 0 ? static_cast<DWORD>(totalMs) : INFINITE;
    if (WaitForSingleObject(thread, wait) != WAIT_OBJECT_0) {
        if (transfer->TryGiveUp()) {
            CloseHandle(thread);
            transfer->Release();
            *failure = DownloadFailure::TimedOut;
            return false;
        }
        WaitForSingleObject(thread, INFINITE);  // it has finished and is about to return
    }
    CloseHandle(thread);
    const bool complete = transfer->Complete();
    const DownloadFailure why = transfer->Failure();
    const std::string partial = transfer->partial();
    transfer->Release();
    if (!complete) {
        DeleteFileA(partial.c_str());
        *failure = why;
        return false;
    }
    // MoveFileExA is looked up rather than imported: Windows 95, 98 and Me have it only as a stub.
    using MoveFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);
    static const auto move = Kernel32Function<MoveFn>("MoveFileExA");
    const bool moved = NineXFamily() || move == nullptr ? MoveReplacingNineX(partial, path)
                                                        : move(partial.c_str(), path.c_str(),
                                                               MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!moved) {
        DeleteFileA(partial.c_str());
        return false;
    }
    *failure = DownloadFailure::None;
    return true;
}

bool MoveReplacingNineX(const std::string& from, const std::string& to) {
    // MoveFileExA is only a stub there. Without the source the target stays, as with the real
    // call; an existing target goes just before the move.
    if (GetFileAttributesA(from.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    if (MoveFileA(from.c_str(), to.c_str())) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
    return DeleteFileA(to.c_str()) && MoveFileA(from.c_str(), to.c_str());
}

bool RemoveFileIfPresent(const std::string& path) {
    if (DeleteFileA(path.c_str())) return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace platform
