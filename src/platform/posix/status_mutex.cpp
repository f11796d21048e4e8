// The status lock on Linux: an in-process timed lock (no other process reads the record).
#include "platform/status_mutex.h"

#include <condition_variable>
#include <mutex>

namespace platform {

const bool kStatusMutexIsNamed = false;

struct StatusMutex::State {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};

StatusMutex::StatusMutex(const char* /*name*/) : state_(new State) {}

StatusMutex::~StatusMutex() = default;

bool StatusMutex::TryLockFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(state_->mutex);
    if (!state_->released.wait_for(guard, timeout, [this] { return !state_->held; })) {
        return false;
    }
    state_->held = true;
    return true;
}

void StatusMutex::Unlock() {
    // Notified under the lock: the waiter that takes it may be the last owner of the lock and
    // destroy it (a monitoring thread left to end on its own), and it can only go on once this
    // guard is released, which is this call's last touch of the state.
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->held = false;
    state_->released.notify_one();
}

}  // namespace platform
