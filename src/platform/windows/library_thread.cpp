// The library's background thread on Windows: it pins its library while it runs and releases
// it with FreeLibraryAndExitThread, so DllMain never has to wait for it.
#include "platform/library_thread.h"

#include <windows.h>

#include "platform/windows/this_module.h"

namespace platform {

const bool kLibraryThreadHoldsLibrary = true;

struct LibraryThread::State {
    HANDLE thread = nullptr;
    HANDLE done = nullptr;  // manual-reset: set when the body has returned
};

namespace {

struct Launch {
    LibraryThread::Body body;
    void* context;
    HANDLE done;      // the thread's own duplicate, closed by the thread
    HMODULE library;  // the reference this thread holds
};

DWORD WINAPI ThreadMain(LPVOID parameter) {
    // Copied out first: the launcher record goes, and the LibraryThread may be gone by the end.
    const Launch launch = *static_cast<Launch*>(parameter);
    delete static_cast<Launch*>(parameter);
    launch.body(launch.context);
    SetEvent(launch.done);
    CloseHandle(launch.done);
    // No code of this library runs after this call: the library may unload inside it.
    FreeLibraryAndExitThread(launch.library, 0);
    return 0;
}

}  // namespace

LibraryThread::LibraryThread() : state_(new State) {}

LibraryThread::~LibraryThread() {
    Finish(0);
}

bool LibraryThread::Start(Body body, void* context) {
    if (Started()) return false;
    // The thread's own reference to this library: loading a loaded library by its full name
    // only counts one more use.
    char path[MAX_PATH + 1] = {0};
    const DWORD length = GetModuleFileNameA(ThisModule(), path, sizeof path);
    if (length == 0 || length > MAX_PATH) return false;
    HMODULE library = LoadLibraryA(path);
    if (library == nullptr) return false;
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE threadDone = nullptr;
    if (done == nullptr || !DuplicateHandle(GetCurrentProcess(), done, GetCurrentProcess(),
                                            &threadDone, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        if (done != nullptr) CloseHandle(done);
        FreeLibrary(library);
        return false;
    }
    auto* launch = new Launch{body, context, threadDone, library};
    HANDLE thread = CreateThread(nullptr, 0, ThreadMain, launch, 0, nullptr);
    if (thread == nullptr) {
        delete launch;
        CloseHandle(threadDone);
        CloseHandle(done);
        FreeLibrary(library);
        return false;
    }
    state_->thread = thread;
    state_->done = done;
    return true;
}

bool LibraryThread::Finish(int timeoutMs) {
    if (!Started()) return true;
    // The thread handle counts too: at process exit the system has ended the thread already.
    // Waiting for the thread's exit itself is never needed (it holds its own reference), and
    // would hang when called from the thread's own unloading of the library.
    HANDLE handles[2] = {state_->done, state_->thread};
    const DWORD waited = WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(timeoutMs));
    const bool ended = waited == WAIT_OBJECT_0 || waited == WAIT_OBJECT_0 + 1;
    CloseHandle(state_->thread);
    CloseHandle(state_->done);
    state_->thread = nullptr;
    state_->done = nullptr;
    return ended;
}

bool LibraryThread::HasEnded() const {
    if (!Started()) return false;
    HANDLE handles[2] = {state_->done, state_->thread};
    const DWORD waited = WaitForMultipleObjects(2, handles, FALSE, 0);
    return waited == WAIT_OBJECT_0 || waited == WAIT_OBJECT_0 + 1;
}

bool LibraryThread::Started() const {
    return state_->thread != nullptr;
}

}  // namespace platform
