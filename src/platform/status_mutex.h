// The monitoring library's status lock: a timed lock that guards one record of this process.
#pragma once

#include <chrono>
#include <memory>

namespace platform {

// Windows: a named mutex (the kit's named objects are listed in common/kit_names.h), created not
// owned (two processes that load the library share it, which only makes them take turns for
// one copy). Linux: an in-process lock, built on a mutex and a condition variable so that thread
// checkers see every take and release. Take and release on the same thread.
// True where the lock is a named system object that every StatusMutex of that name shares
// (Windows); false where each is a lock of its own (Linux).
extern const bool kStatusMutexIsNamed;

class StatusMutex {
  public:
    explicit StatusMutex(const char* name);
    ~StatusMutex();
    StatusMutex(const StatusMutex&) = delete;
    StatusMutex& operator=(const StatusMutex&) = delete;

    // True when the lock was taken within `timeout`. A Windows mutex left behind by a thread
    // that ended while holding it counts as taken.
    bool TryLockFor(std::chrono::milliseconds timeout);
    void Unlock();

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace platform
