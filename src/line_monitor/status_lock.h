// The status lock: the platform's status mutex under the kit's status lock name (a named mutex
// on Windows, an in-process lock on Linux), with the take and release a std::unique_lock wants.
#pragma once

#include <chrono>

#include "platform/status_mutex.h"

namespace line_monitor {

class StatusLock {
  public:
    explicit StatusLock(const char* name) : mutex_(name) {}
    // True when the lock was taken within `timeout`.
    bool try_lock_for(std::chrono::milliseconds timeout) { return mutex_.TryLockFor(timeout); }
    void lock() {
        while (!mutex_.TryLockFor(std::chrono::milliseconds(60000))) {
        }
    }
    void unlock() { mutex_.Unlock(); }

  private:
    platform::StatusMutex mutex_;
};

}  // namespace line_monitor
