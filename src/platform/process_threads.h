// How many threads the current process has, for tests that prove no thread is left behind.
#pragma once

namespace platform {

// The number of threads of this process right now; -1 when the system does not tell.
int CountProcessThreads();

}  // namespace platform
