// How many descriptors or handles the current process holds, for tests that prove none leaks.
#pragma once

namespace platform {

// Open file descriptors (Linux) or kernel handles (Windows) of this process right now; -1 when
// the system does not tell.
int CountProcessHandles();

}  // namespace platform
