// Auto-reset event with timed wait, in portable C++ (a named OS object only where another
// process must see it).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class AutoResetEvent {
  public:
    // Wakes one waiter, or the next one to wait when none is waiting.
    void Set() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            signalled_ = true;
        }
        cv_.notify_one();
    }

    // True when the event was signalled within `timeout`; the signal is consumed.
    //
    // A wall clock stepped back does not lengthen the wait on either build. Linux: libstdc++
    // waits on the monotonic clock (pthread_cond_clockwait). Windows (MinGW, posix thread
    // model): libstdc++ has no clock wait there and turns the steady deadline into a
    // system-clock one, but winpthreads turns that back into a relative time at the call and
    // waits for it with WaitForSingleObject, which system time changes do not touch; a wait
    // that returns early by the steady clock is resumed by the predicate loop. Only a step that
    // lands in the few instructions between the two clock readings would carry into one wait.
    bool WaitFor(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, timeout, [this] { return signalled_; })) return false;
        signalled_ = false;
        return true;
    }

    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = false;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

}  // namespace platform
