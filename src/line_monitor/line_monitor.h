// LineMonitor: the monitoring library's single object, its thread and the published status.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/kit_names.h"
#include "line_monitor/status_lock.h"
#include "modem_session/session_runner.h"
#include "modem_session/session_trace.h"
#include "platform/library_thread.h"
#include "tallyr.h"

namespace line_monitor {

// A session's result is what GetCpeStatus returns once monitoring has ended: each must be the
// public code. (A monitoring session has no script, so it never ends with a line too long.)
static_assert(static_cast<int>(modem_session::kSessionComplete) == TALLYR_OK, "session result");
static_assert(static_cast<int>(modem_session::kSessionNoConnection) == TALLYR_NO_CONNECTION,
              "session result");
static_assert(static_cast<int>(modem_session::kSessionNoWatchdog) == TALLYR_ALREADY_RUNNING,
              "session result");
static_assert(static_cast<int>(modem_session::kSessionBrokenOff) == TALLYR_SESSION_ENDED,
              "session result");
static_assert(static_cast<int>(modem_session::kSessionControlByte) == TALLYR_CONTROL_BYTE,
              "session result");

// Result of GetCpeStatus when the status lock could not be taken in time; the caller's record
// is then left untouched. Not one of the session results, so a host never mistakes it for one.
constexpr int kStatusBusy = TALLYR_STATUS_BUSY;

// The library's fixed waits. Defaults are the system's values; tests may shorten them.
struct MonitorWaits {
    int cyclePauseMs = 3000;     // pause between two status cycles
    int statusLockMs = 5000;     // longest wait for the status lock
    int stopFirstWaitMs = 2000;  // StopMonitoring: first wait for the thread to end
    int stopPollMs = 1000;       // then this many ms at a time ...
    int stopPolls = 20;          // ... at most this often
    int unloadPollMs = 1000;     // unloading: the same for the session's end
    int unloadPolls = 20;
};

// The status lock's name: a named mutex on Windows, shared by every process that loads the library;
// on Linux the lock is an in-process one (it guards memory of this process only).
constexpr const char* kStatusLockName = common::kStatusLockName;

class LineMonitor {
  public:
    // Loading: reads the trace switch and sets up the trace log accordingly.
    explicit LineMonitor(const MonitorWaits& waits = MonitorWaits());
    // Unloading: ends a running session and waits for its thread's body to return, so no code
    // of the library runs once it is unloaded (see library_thread.h for Windows); the wait is
    // bounded at unloadPolls steps of unloadPollMs, after which the session counts as ended.
    ~LineMonitor();
    LineMonitor(const LineMonitor&) = delete;
    LineMonitor& operator=(const LineMonitor&) = delete;

    // The four exports' behaviour; results as in tallyr.h.
    int SetTelnetParam(const char* settingsPath, const char* address, const char* login,
                       const char* password);
    int StartMonitoring();
    int GetCpeStatus(MonitorStatus* status);
    bool StopMonitoring();  // true: the thread still runs after the wait
    // GetCpeStatus and the number of the cycle that published the record (tallyr.h).
    int GetCpeStatusCycle(MonitorStatus* status, unsigned long* cycle);

    // Tests: the session's own waits and the trace; set before StartMonitoring.
    modem_session::SessionWaits& sessionWaits() { return core_->session.waits; }
    void SetTrace(modem_session::SessionTrace* trace) { core_->session.trace = trace; }
    StatusLock& statusLockForTest() { return core_->statusLock; }
    bool running() const { return core_->Running(); }

  private:
    class CycleDialogue;
    static constexpr std::int32_t kRunning = -1;  // the state word while the thread exists
    // Everything the monitoring thread touches. The thread holds it too, so a thread that
    // outlasts the unloading's bounded wait never meets freed state.
    struct Core {
        explicit Core(const MonitorWaits& waits);
        bool Running() const { return state.load() == kRunning; }
        void PauseBetweenCycles();
        void RequestStop();  // ends the session first, then wakes the pause
        bool WaitUntilStopped(int firstWaitMs, int pollMs, int polls);

        MonitorWaits waits;
        std::unique_ptr<modem_session::SessionTrace> ownTrace;
        modem_session::ModemSession session;  // settings, connection, profile, session waits

        StatusLock statusLock{kStatusLockName};  // guards published and publishedCycle
        MonitorStatus published;
        unsigned long publishedCycle = 0;  // number of the cycle that published `published`
        // Cycles completed since StartMonitoring; written by the monitoring thread only (and
        // by StartMonitoring before that thread exists).
        unsigned long cyclesCompleted = 0;

        // running and lastResult in one word: kRunning while the thread exists, else the result
        // of the last session (0 at load). One load tells a reader both, so a GetCpeStatus can
        // never pair "not running" with the 0 that a new start has just stored, nor the end of a
        // session with its former result; the thread's final store publishes result and end at
        // once.
        std::atomic<std::int32_t> state{0};

        // Ends a pause between cycles at once when monitoring is being stopped; also wakes the
        // waits of StopMonitoring when the thread ends.
        std::mutex wakeMutex;
        std::condition_variable wake;
        bool stopRequested = false;
    };
    static void ThreadMain(void* core);  // takes a heap-held std::shared_ptr<Core>
    static void Publish(void* core, const void* status);

    std::shared_ptr<Core> core_;

    // What SetTelnetParam took, copied into the session by StartMonitoring: a host that sets
    // the parameters while monitoring runs changes the next session, never the running one.
    std::mutex settingsMutex_;
    modem_session::SessionSettings pendingSettings_;
    std::atomic<bool> settingsLoaded_{false};

    // Serialises StartMonitoring and StopMonitoring of different host threads.
    std::mutex controlMutex_;

    platform::LibraryThread thread_;
};

}  // namespace line_monitor
