// The status lock: a mutex with a timed take, built on a plain mutex and a condition variable
// so that thread checkers see every take and release (a timed std::mutex take is not seen by
// all of them).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace line_monitor {

class StatusLock {
  public:
    // True when the lock was taken within `timeout`.
    bool try_lock_for(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> guard(mutex_);
        if (!released_.wait_for(guard, timeout, [this] { return !held_; })) return false;
        held_ = true;
        return true;
    }
    void lock() {
        std::unique_lock<std::mutex> guard(mutex_);
        released_.wait(guard, [this] { return !held_; });
        held_ = true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            held_ = false;
        }
        released_.notify_one();
    }

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

}  // namespace line_monitor
