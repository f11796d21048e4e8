// Opening an address on Windows: the shell's "open" verb.
#include "platform/shell_open.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace platform {

bool OpenWithDefaultHandler(const std::string& address, void* ownerWindow) {
    // ShellExecuteA reports success as a pseudo-handle greater than 32.
    const HINSTANCE result = ShellExecuteA(static_cast<HWND>(ownerWindow), "open", address.c_str(),
                                           nullptr, nullptr, SW_SHOWMAXIMIZED);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool BrowserHasConnectionWizard() {
    return true;
}

}  // namespace platform
