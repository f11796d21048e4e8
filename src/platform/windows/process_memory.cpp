// Resident memory on Windows: the working set that the process status API reports.
#include "platform/process_memory.h"

#include <windows.h>

// Needs the types of windows.h first.
#include <psapi.h>

namespace platform {

long long ResidentMemoryBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<long long>(counters.WorkingSetSize);
}

}  // namespace platform
