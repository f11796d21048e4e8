// The status lock on Windows: a named mutex (the kit's status lock name), created not owned.
#include "platform/status_mutex.h"

#include <windows.h>

#include <mutex>

namespace platform {

const bool kStatusMutexIsNamed = true;

struct StatusMutex::State {
    HANDLE mutex = nullptr;
    // Used only when the named mutex cannot be created (no rights to the name, no handles):
    // the record still needs a lock.
    std::timed_mutex fallback;
};

StatusMutex::StatusMutex(const char* name) : state_(new State) {
    state_->mutex = CreateMutexA(nullptr, FALSE, name);
}

StatusMutex::~StatusMutex() {
    if (state_->mutex != nullptr) CloseHandle(state_->mutex);
}

bool StatusMutex::TryLockFor(std::chrono::milliseconds timeout) {
    if (state_->mutex == nullptr) return state_->fallback.try_lock_for(timeout);
    const DWORD waited = WaitForSingleObject(
        state_->mutex, static_cast<DWORD>(timeout.count() < 0 ? 0 : timeout.count()));
    // WAIT_ABANDONED: its former owner ended while holding it; the lock is ours now.
    return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

void StatusMutex::Unlock() {
    if (state_->mutex == nullptr) {
        state_->fallback.unlock();
        return;
    }
    ReleaseMutex(state_->mutex);
}

}  // namespace platform
