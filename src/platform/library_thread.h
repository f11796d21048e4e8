// A shared library's own background thread, made so that unloading the library never waits on
// a thread inside the loader and never leaves the thread running unmapped code.
#pragma once

#include <memory>

namespace platform {

// One thread at a time. Start, then Finish before the next Start and before destruction.
//
// Windows: the thread holds a reference to the library that contains this code for as long as
// it runs and drops it with its very last call (FreeLibraryAndExitThread), so a host's
// FreeLibrary while it runs only lowers the count and the library's unloading can only begin
// once no such thread is left. Linux: the thread is joined once its body has returned.
// True where a running LibraryThread keeps its library loaded (Windows): there, unloading
// the library while the thread runs only takes effect once the thread has ended.
extern const bool kLibraryThreadHoldsLibrary;

class LibraryThread {
  public:
    using Body = void (*)(void* context);

    LibraryThread();
    ~LibraryThread();
    LibraryThread(const LibraryThread&) = delete;
    LibraryThread& operator=(const LibraryThread&) = delete;

    // Starts `body(context)` on a new thread. False when the thread could not be started.
    bool Start(Body body, void* context);

    // Waits at most `timeoutMs` for the body to return (or the thread to have been ended by the
    // system, as at process exit), then releases the thread. True when it has ended or none
    // was started; false when it still runs (it is then left to end on its own).
    bool Finish(int timeoutMs);

    // True when a started thread's body has returned or the system has ended the thread.
    bool HasEnded() const;

    // True between a successful Start and the Finish that released it.
    bool Started() const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace platform
