// The system-wide single-instance guard: a named mutex on Windows, a flock'ed file on Linux.
#pragma once

#include <cstdint>

namespace platform {

// A held guard; kNoInstanceLock when another process holds it, kInstanceGuardUnavailable when
// none could be made here (no place for it).
using InstanceLock = std::intptr_t;
constexpr InstanceLock kNoInstanceLock = -1;
constexpr InstanceLock kInstanceGuardUnavailable = -2;

// True when another process holds the guard `name` right now. Nothing is kept open.
bool InstanceGuardHeld(const char* name);

// Tests and takes the guard `name` for this process in one step, so of two processes that
// start at the same moment exactly one gets it. kNoInstanceLock when another holds it,
// kInstanceGuardUnavailable when it cannot be made (on Linux: no private folder for the lock
// file, or the file there is not this user's own).
InstanceLock AcquireInstanceGuard(const char* name);

// Releases and closes a guard that AcquireInstanceGuard returned; the two "none" values are
// ignored.
void ReleaseInstanceGuard(InstanceLock lock);

}  // namespace platform
