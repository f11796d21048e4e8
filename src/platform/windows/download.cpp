// Downloads on Windows through urlmon's URLDownloadToFileA (WinINet verifies certificates).
#include "platform/download.h"

#include <windows.h>

#include <urlmon.h>

#include "platform/windows/older_windows.h"

#include <cstring>
#include <string>

namespace platform {
namespace {

// Watches the transfer that URLDownloadToFileA reports as done: urlmon stores an error page
// or a cut-off body as if it were the file, so the HTTP status and the byte count are checked.
// It lives on the heap, shared by the caller and the thread that runs the transfer: a transfer
// given up at the total limit may still sit in WinINet's wait for a silent server, and ends on
// its own later.
class TransferWatch final : public IBindStatusCallback, public IHttpNegotiate {
  public:
    TransferWatch(std::string url, std::string partial, const DownloadOptions& options)
        : url_(std::move(url)),
          partial_(std::move(partial)),
          secure_(_strnicmp(url_.c_str(), "https://", 8) == 0),
          keepHttps_(options.keepHttps),
          maxBytes_(options.maxBytes) {}

    const std::string& url() const { return url_; }
    const std::string& partial() const { return partial_; }

    // Gives a running transfer up: it ends at its next report (one that reports nothing stays
    // in WinINet until the server or WinINet ends it), and its thread then removes the partial
    // file. False when the transfer has just finished: then it is the caller's as usual.
    bool TryGiveUp() { return InterlockedCompareExchange(&state_, kGivenUp, kRunning) == kRunning; }
    bool GivenUp() const {
        return InterlockedCompareExchange(&state_, kGivenUp, kGivenUp) == kGivenUp;
    }

    // True when the server answered 2xx (or no HTTP status came, as for a redirect target
    // served from cache) and every announced byte arrived.
    bool Complete() const {
        if (failure_ != DownloadFailure::None || GivenUp()) return false;
        if (status_ != 0 && (status_ < 200 || status_ > 299)) return false;
        if (expected_ > 0 && received_ < expected_) return false;
        return SUCCEEDED(result_);
    }
    DownloadFailure Failure() const {
        return failure_ != DownloadFailure::None ? failure_ : DownloadFailure::Other;
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IBindStatusCallback) {
            *out = static_cast<IBindStatusCallback*>(this);
        } else if (iid == IID_IHttpNegotiate) {
            *out = static_cast<IHttpNegotiate*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references_); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IBindStatusCallback
    STDMETHODIMP OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnLowResource(DWORD) override { return S_OK; }
    STDMETHODIMP OnProgress(ULONG progress, ULONG progressMax, ULONG code, LPCWSTR text) override {
        if (GivenUp()) return E_ABORT;
        // A redirect from https to anything else would fetch the file in clear.
        if (code == BINDSTATUS_REDIRECTING && secure_ && keepHttps_ &&
            (text == nullptr || _wcsnicmp(text, L"https://", 8) != 0)) {
            failure_ = DownloadFailure::LeftHttps;
            return E_ABORT;
        }
        if (progress > received_) received_ = progress;
        if (progressMax > expected_) expected_ = progressMax;
        if (maxBytes_ > 0 && (static_cast<long long>(received_) > maxBytes_ ||
                              static_cast<long long>(expected_) > maxBytes_)) {
            failure_ = DownloadFailure::TooLarge;
            return E_ABORT;
        }
        return S_OK;
    }
    STDMETHODIMP OnStopBinding(HRESULT result, LPCWSTR) override {
        result_ = result;
        return S_OK;
    }
    STDMETHODIMP GetBindInfo(DWORD*, BINDINFO*) override { return S_OK; }
    STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override {
        return GivenUp() ? E_ABORT : S_OK;
    }
    STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

    // IHttpNegotiate
    STDMETHODIMP BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additional) override {
        if (additional != nullptr) *additional = nullptr;
        return GivenUp() ? E_ABORT : S_OK;
    }
    STDMETHODIMP OnResponse(DWORD status, LPCWSTR, LPCWSTR, LPWSTR* additional) override {
        status_ = status;
        if (additional != nullptr) *additional = nullptr;
        return GivenUp() ? E_ABORT : S_OK;
    }

    // Runs the transfer into the partial file; the thread's own apartment serves urlmon.
    void Run() {
        const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        const HRESULT hr = URLDownloadToFileA(nullptr, url_.c_str(), partial_.c_str(), 0, this);
        if (FAILED(hr) && SUCCEEDED(result_)) result_ = hr;
        const bool finished = InterlockedCompareExchange(&state_, kFinished, kRunning) == kRunning;
        if (!finished || !Complete()) DeleteFileA(partial_.c_str());
        if (SUCCEEDED(apartment)) CoUninitialize();
    }

  private:
    ~TransferWatch() = default;

    LONG references_ = 1;
    std::string url_;
    std::string partial_;
    bool secure_;
    bool keepHttps_;
    long long maxBytes_;
    static constexpr LONG kRunning = 0;
    static constexpr LONG kGivenUp = 1;
    static constexpr LONG kFinished = 2;
    mutable LONG state_ = kRunning;
    DownloadFailure failure_ = DownloadFailure::None;
    DWORD status_ = 0;
    ULONG received_ = 0;
    ULONG expected_ = 0;
    HRESULT result_ = S_OK;
};

DWORD WINAPI RunTransfer(void* parameter) {
    auto* watch = static_cast<TransferWatch*>(parameter);
    watch->Run();
    watch->Release();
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
    // urlmon serves file: and other schemes too; the address comes from a page, so only web
    // addresses are fetched.
    const auto starts = [&](const char* scheme) {
        return _strnicmp(url.c_str(), scheme, std::strlen(scheme)) == 0;
    };
    if (!starts("http://") && !starts("https://")) return false;

    // The transfer runs on a thread of its own, so that the total limit holds while urlmon
    // reports nothing: a server that never answers, or sends its headers a byte at a time,
    // would otherwise hold the caller for as long as WinINet's own waits allow.
    auto* watch = new TransferWatch(url, PartialName(path), options);
    watch->AddRef();  // the thread's reference
    HANDLE thread = CreateThread(nullptr, 0, RunTransfer, watch, 0, nullptr);
    if (thread == nullptr) {
        watch->Release();
        watch->Release();
        return false;
    }
    const long long totalMs = options.waits.total.count();
    const DWORD wait = totalMs > 0 ? static_cast<DWORD>(totalMs) : INFINITE;
    if (WaitForSingleObject(thread, wait) != WAIT_OBJECT_0) {
        if (watch->TryGiveUp()) {
            CloseHandle(thread);
            watch->Release();
            *failure = DownloadFailure::TimedOut;
            return false;
        }
        WaitForSingleObject(thread, INFINITE);  // it has finished and is about to return
    }
    CloseHandle(thread);
    const bool complete = watch->Complete();
    const DownloadFailure why = watch->Failure();
    const std::string partial = watch->partial();
    watch->Release();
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
