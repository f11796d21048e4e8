// Downloads on Windows through urlmon's URLDownloadToFileA (WinINet verifies certificates).
#include "platform/download.h"

#include <windows.h>

#include <urlmon.h>

#include <cstring>

namespace platform {
namespace {

// Watches the transfer that URLDownloadToFileA reports as done: urlmon stores an error page
// or a cut-off body as if it were the file, so the HTTP status and the byte count are checked.
class TransferWatch final : public IBindStatusCallback, public IHttpNegotiate {
  public:
    TransferWatch(bool secure, const DownloadOptions& options)
        : secure_(secure),
          keepHttps_(options.keepHttps),
          maxBytes_(options.maxBytes),
          totalMs_(static_cast<DWORD>(options.waits.total.count() * 1000)),
          start_(GetTickCount()) {}

    // True when the server answered 2xx (or no HTTP status came, as for a redirect target
    // served from cache) and every announced byte arrived.
    bool Complete() const {
        if (refused_) return false;
        if (status_ != 0 && (status_ < 200 || status_ > 299)) return false;
        if (expected_ > 0 && received_ < expected_) return false;
        return SUCCEEDED(result_);
    }

    // IUnknown: the object lives on the caller's stack, for the length of the call.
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
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // IBindStatusCallback
    STDMETHODIMP OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnLowResource(DWORD) override { return S_OK; }
    STDMETHODIMP OnProgress(ULONG progress, ULONG progressMax, ULONG code, LPCWSTR text) override {
        // A redirect from https to anything else would fetch the file in clear.
        if (code == BINDSTATUS_REDIRECTING && secure_ && keepHttps_ &&
            (text == nullptr || _wcsnicmp(text, L"https://", 8) != 0)) {
            refused_ = true;
            return E_ABORT;
        }
        if (progress > received_) received_ = progress;
        if (progressMax > expected_) expected_ = progressMax;
        const bool tooLarge = maxBytes_ > 0 && (static_cast<long long>(received_) > maxBytes_ ||
                                                static_cast<long long>(expected_) > maxBytes_);
        const bool tooLong = totalMs_ != 0 && GetTickCount() - start_ > totalMs_;
        if (tooLarge || tooLong) {
            refused_ = true;
            return E_ABORT;
        }
        return S_OK;
    }
    STDMETHODIMP OnStopBinding(HRESULT result, LPCWSTR) override {
        result_ = result;
        return S_OK;
    }
    STDMETHODIMP GetBindInfo(DWORD*, BINDINFO*) override { return S_OK; }
    STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
    STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

    // IHttpNegotiate
    STDMETHODIMP BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additional) override {
        if (additional != nullptr) *additional = nullptr;
        return S_OK;
    }
    STDMETHODIMP OnResponse(DWORD status, LPCWSTR, LPCWSTR, LPWSTR* additional) override {
        status_ = status;
        if (additional != nullptr) *additional = nullptr;
        return S_OK;
    }

  private:
    bool secure_;
    bool keepHttps_;
    long long maxBytes_;
    DWORD totalMs_;
    DWORD start_;
    bool refused_ = false;
    DWORD status_ = 0;
    ULONG received_ = 0;
    ULONG expected_ = 0;
    HRESULT result_ = S_OK;
};

}  // namespace

bool DownloadToFile(const std::string& url, const std::string& path,
                    const DownloadOptions& options) {
    // urlmon serves file: and other schemes too; the address comes from a page, so only web
    // addresses are fetched.
    const auto starts = [&](const char* scheme) {
        return _strnicmp(url.c_str(), scheme, std::strlen(scheme)) == 0;
    };
    if (!starts("http://") && !starts("https://")) return false;

    const std::string partial = path + ".part";
    DeleteFileA(partial.c_str());
    TransferWatch watch(starts("https://"), options);
    const HRESULT hr = URLDownloadToFileA(nullptr, url.c_str(), partial.c_str(), 0, &watch);
    if (FAILED(hr) || !watch.Complete()) {
        DeleteFileA(partial.c_str());
        return false;
    }
    if (!MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(partial.c_str());
        return false;
    }
    return true;
}

bool RemoveFileIfPresent(const std::string& path) {
    if (DeleteFileA(path.c_str())) return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace platform
