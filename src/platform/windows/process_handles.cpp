// Handle count on Windows: GetProcessHandleCount (Windows XP SP1 and later).
#include "platform/process_handles.h"

#include <windows.h>

namespace platform {

int CountProcessHandles() {
    DWORD count = 0;
    // A process always holds handles: 0 is a system that does not count them (Wine).
    if (!GetProcessHandleCount(GetCurrentProcess(), &count) || count == 0) return -1;
    return static_cast<int>(count);
}

}  // namespace platform
