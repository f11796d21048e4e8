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
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
    if (mutex == nullptr) return kNoInstanceLock;
    return reinterpret_cast<InstanceLock>(mutex);
}

void ReleaseInstanceGuard(InstanceLock lock) {
    if (lock == kNoInstanceLock) return;
    HANDLE mutex = reinterpret_cast<HANDLE>(lock);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

}  // namespace platform
