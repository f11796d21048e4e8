// The resident memory of the current process, for the benchmarks that watch for growth.
#pragma once

namespace platform {

// Bytes of this process's resident set (working set on Windows); -1 when unknown.
long long ResidentMemoryBytes();

}  // namespace platform
