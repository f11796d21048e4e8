// The system-wide single-instance guard: a named mutex on Windows, a flock'ed file on Linux.
#pragma once

#include <cstdint>

namespace platform {

// A held guard; kNoInstanceLock when none was obtained.
using InstanceLock = std::intptr_t;
constexpr InstanceLock kNoInstanceLock = -1;

// True when another process holds the guard `name` right now. Nothing is kept open.
bool InstanceGuardHeld(const char* name);

// Takes the guard `name` for this process (owned from its creation). kNoInstanceLock when it
// could not be created or is held elsewhere.
InstanceLock AcquireInstanceGuard(const char* name);

// Releases and closes a guard that AcquireInstanceGuard returned; kNoInstanceLock is ignored.
void ReleaseInstanceGuard(InstanceLock lock);

}  // namespace platform
