// Resident memory on Linux: the second field of /proc/self/statm, in pages.
#include "platform/process_memory.h"

#include <unistd.h>
#include <cstdio>

namespace platform {

long long ResidentMemoryBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    long long size = 0, resident = 0;
    const int read = std::fscanf(statm, "%lld %lld", &size, &resident);
    std::fclose(statm);
    if (read != 2) return -1;
    return resident * static_cast<long long>(sysconf(_SC_PAGESIZE));
}

}  // namespace platform
