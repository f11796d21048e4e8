// Single-instance guard on Windows: a named mutex, owned by its creator.
#include "platform/single_instance.h"

#include <windows.h>

namespace platform {

bool InstanceGuardHeld(const char* name) {
    HANDLE existing = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (existing == nullptr) return false;
    CloseHandle(existing);
    return true;
}

InstanceLock AcquireInstanceGuard(const char* name) {
    // Creation and ownership in one call; an existing mutex is opened without ownership, so
    // "already exists" means another process got there first.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
    const DWORD error = GetLastError();
    if (mutex == nullptr) {
        // A mutex of that name in another user's session cannot be opened: held elsewhere.
        return error == ERROR_ACCESS_DENIED ? kNoInstanceLock : kInstanceGuardUnavailable;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return kNoInstanceLock;
    }
    return reinterpret_cast<InstanceLock>(mutex);
}

void ReleaseInstanceGuard(InstanceLock lock) {
    if (lock == kNoInstanceLock || lock == kInstanceGuardUnavailable) return;
    HANDLE mutex = reinterpret_cast<HANDLE>(lock);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

}  // namespace platform
