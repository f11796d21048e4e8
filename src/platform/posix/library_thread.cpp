// The library's background thread on Linux: std::thread, joined once its body has returned.
#include "platform/library_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

const bool kLibraryThreadHoldsLibrary = false;

struct LibraryThread::State {
    std::thread thread;
    // Shared with the thread, so a thread left to end on its own never touches freed memory.
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    std::shared_ptr<Done> done;
};

LibraryThread::LibraryThread() : state_(new State) {}

LibraryThread::~LibraryThread() {
    Finish(0);
}

bool LibraryThread::Start(Body body, void* context) {
    if (Started()) return false;
    auto done = std::make_shared<State::Done>();
    try {
        state_->thread = std::thread([body, context, done] {
            body(context);
            std::lock_guard<std::mutex> lock(done->mutex);
            done->done = true;
            done->cv.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    state_->done = done;
    return true;
}

bool LibraryThread::Finish(int timeoutMs) {
    if (!Started()) return true;
    bool ended;
    {
        std::unique_lock<std::mutex> lock(state_->done->mutex);
        ended = state_->done->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                          [this] { return state_->done->done; });
    }
    // The body has returned: only the thread's exit is left, which waits on nothing.
    if (ended) {
        state_->thread.join();
    } else {
        state_->thread.detach();
    }
    state_->done.reset();
    return ended;
}

bool LibraryThread::HasEnded() const {
    if (!Started()) return false;
    std::lock_guard<std::mutex> lock(state_->done->mutex);
    return state_->done->done;
}

bool LibraryThread::Started() const {
    return state_->thread.joinable();
}

}  // namespace platform
