// Handle count on Windows: GetProcessHandleCount (Windows XP SP1 and later).
#include "platform/process_handles.h"

#include <windows.h>

namespace platform {

int CountProcessHandles() {
    DWORD count = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &count)) return -1;
    return static_cast<int>(count);
}

}  // namespace platform
