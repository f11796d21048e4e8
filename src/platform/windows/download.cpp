// Downloads on Windows through urlmon's URLDownloadToFileA (WinINet verifies certificates).
#include "platform/download.h"

#include <urlmon.h>
#include <windows.h>

#include <cstring>

namespace platform {

bool DownloadToFile(const std::string& url, const std::string& path, const DownloadOptions&) {
    // urlmon serves file: and other schemes too; the address comes from a page, so only web
    // addresses are fetched.
    const auto starts = [&](const char* scheme) {
        return _strnicmp(url.c_str(), scheme, std::strlen(scheme)) == 0;
    };
    if (!starts("http://") && !starts("https://")) return false;

    const std::string partial = path + ".part";
    DeleteFileA(partial.c_str());
    const HRESULT hr = URLDownloadToFileA(nullptr, url.c_str(), partial.c_str(), 0, nullptr);
    if (FAILED(hr)) {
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
