// The session runner: connect, guard with two countdown threads, receive, tear down in order.
#include "modem_session/session_runner.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

#include "modem_session/session_dialogue.h"
#include "platform/event.h"

namespace modem_session {

void SessionConnection::End() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ != platform::kInvalidSocket) {
        platform::SocketShutdown(socket_);
    } else if (expected_) {
        endRequested_ = true;
    }
}

void SessionConnection::ExpectSession() {
    std::lock_guard<std::mutex> lock(mutex_);
    expected_ = true;
}

bool SessionConnection::Active() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

void SessionConnection::Attach(platform::SocketHandle socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    socket_ = socket;
    active_ = true;
    if (endRequested_) platform::SocketShutdown(socket_);
}

void SessionConnection::CloseSocket() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ == platform::kInvalidSocket) return;
    platform::SocketClose(socket_);
    socket_ = platform::kInvalidSocket;
}

void SessionConnection::Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = false;
    expected_ = false;
    endRequested_ = false;
}

namespace {

// A guard thread: counts `countdown` down by one tick each time its event stays silent for a
// tick, and runs `onExpire` (ending the connection) when it reaches 0. A countdown of 0 or
// less is disarmed. The thread waits nowhere else, so a signal ends it within one tick.
class CountdownThread {
  public:
    ~CountdownThread() { Stop(); }

    bool Start(std::atomic<std::int32_t>& countdown, std::int32_t tickMs,
               std::function<void()> onExpire) {
        running_.store(true);
        try {
            thread_ = std::thread(
                [this, &countdown, tickMs, onExpire] { Loop(countdown, tickMs, onExpire); });
        } catch (const std::system_error&) {
            running_.store(false);
            return false;
        }
        return true;
    }

    // Signals the event (when the thread still runs) and waits for the thread's end.
    void Stop() {
        if (!thread_.joinable()) return;
        if (running_.load()) event_.Set();
        thread_.join();
        event_.Reset();  // a pause on this event must run its full time afterwards
    }

    // A wait on the thread's event, which nothing signals while the session runs.
    void Pause(std::int32_t ms) { event_.WaitFor(std::chrono::milliseconds(ms)); }

  private:
    void Loop(std::atomic<std::int32_t>& countdown, std::int32_t tickMs,
              const std::function<void()>& onExpire) {
        for (;;) {
            if (event_.WaitFor(std::chrono::milliseconds(tickMs))) break;
            // A re-arm by the receiving thread between the load and the exchange makes the
            // exchange fail and the loop see the new value: no re-arm is lost.
            std::int32_t value = countdown.load();
            bool expired = false;
            while (value > 0) {
                if (countdown.compare_exchange_weak(value, value - tickMs)) {
                    expired = value - tickMs <= 0;
                    break;
                }
            }
            if (expired) {
                onExpire();
                break;
            }
        }
        running_.store(false);
    }

    platform::AutoResetEvent event_;
    std::thread thread_;
    std::atomic<bool> running_{false};
};

class RunnerHost : public DialogueHost {
  public:
    RunnerHost(SessionConnection& connection, CountdownThread& timer, StatusPublisher publisher,
               void* context)
        : connection_(connection), timer_(timer), publisher_(publisher), context_(context) {}
    void EndConnection() override { connection_.End(); }
    void StopResponseTimer() override { timer_.Stop(); }
    void Pause(std::int32_t ms) override { timer_.Pause(ms); }
    void PublishStatus(const void* status) override {
        if (publisher_ != nullptr) publisher_(context_, status);
    }

  private:
    SessionConnection& connection_;
    CountdownThread& timer_;
    StatusPublisher publisher_;
    void* context_;
};

bool ScriptFitsSendBuffer(const ModemSession& session) {
    std::size_t longest = session.profile.longestLine;
    if (longest > 1022) longest = 1022;
    for (std::size_t i = 0; session.script.Line(i) != nullptr; ++i) {
        if (std::strlen(session.script.Line(i)) > longest) return false;
    }
    return true;
}

}  // namespace

int RunSession(ModemSession& session, SessionMode mode, MonitorDialogue* monitor,
               StatusPublisher statusPublisher, void* publisherContext, ReceiveHook* hook) {
    // A line that does not fit would have to be cut: the modem is not touched at all.
    if (mode == SessionMode::Script && !ScriptFitsSendBuffer(session)) {
        session.script.Release();
        return kSessionLineTooLong;
    }
    SessionConnection& connection = session.connection;
    connection.ExpectSession();

    // 1-2: socket library, address, connection.
    if (!platform::SocketStartup()) {
        connection.Finish();
        return kSessionNoConnection;
    }
    platform::SocketHandle socket = platform::kInvalidSocket;
    SocketAddress address;
    if (ResolveAddress(session.settings.IpAddress, session.settings.Port, &address)) {
        socket = ConnectToModem(address);
    }
    if (socket == platform::kInvalidSocket) {
        platform::SocketCleanup();
        connection.Finish();
        return kSessionNoConnection;
    }
    platform::SocketSetNoDelay(socket);

    // 3-4: the socket where other threads can end it; the watchdog.
    connection.Attach(socket);
    connection.watchdogCountdown.store(0);
    CountdownThread watchdog;
    if (!watchdog.Start(connection.watchdogCountdown, session.waits.tickMs,
                        [&connection] { connection.End(); })) {
        connection.CloseSocket();
        platform::SocketCleanup();
        connection.Finish();
        return kSessionNoWatchdog;
    }

    // 5: negotiator, dialogue, response timer.
    SocketSink sink(socket);
    TelnetNegotiator negotiator(sink, session.trace);
    CountdownThread timer;
    RunnerHost host(connection, timer, statusPublisher, publisherContext);
    SessionDialogue dialogue(session.settings, session.script, session.profile, session.waits, mode,
                             sink, session.trace, host, monitor);
    if (!timer.Start(dialogue.responseCountdown, session.waits.tickMs,
                     [&connection] { connection.End(); })) {
        // Without its response timer a silent modem would hold the session for the whole
        // watchdog limit: treat it like a guard thread that did not start.
        watchdog.Stop();
        connection.CloseSocket();
        platform::SocketCleanup();
        if (mode == SessionMode::Script) session.script.Release();
        connection.Finish();
        return kSessionNoWatchdog;
    }

    // 6: receive loop.
    std::size_t chunkSize = hook != nullptr ? hook->ChunkSize() : 512;
    if (chunkSize == 0 || chunkSize > ReceiveHook::kLargestChunk) {
        chunkSize = ReceiveHook::kLargestChunk;
    }
    unsigned char chunk[ReceiveHook::kLargestChunk];
    unsigned char traced[ReceiveHook::kLargestChunk];
    for (;;) {
        connection.watchdogCountdown.store(session.profile.watchdogLimitMs);
        long received = platform::SocketReceive(socket, chunk, chunkSize);
        connection.watchdogCountdown.store(0);
        if (received <= 0) break;
        std::size_t n = static_cast<std::size_t>(received);
        if (session.trace != nullptr && session.trace->Enabled()) {
            if (hook != nullptr) {
                std::memcpy(traced, chunk, n);
                hook->MaskForTrace(traced, n);
                session.trace->Write("Buffer Received", traced, n);
            } else {
                session.trace->Write("Buffer Received", chunk, n);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!negotiator.Feed(chunk[i])) dialogue.Feed(chunk[i]);
        }
        if (hook != nullptr && hook->AfterChunk(chunk, n)) {
            dialogue.MarkComplete();
            break;
        }
    }

    // 7: the watchdog ends, the socket is closed (here, once), the socket library released.
    watchdog.Stop();
    connection.watchdogCountdown.store(0);
    connection.CloseSocket();
    platform::SocketCleanup();

    // 8-9: the result; the script's lines are released.
    int result =
        mode == SessionMode::Script && dialogue.complete() ? kSessionComplete : kSessionBrokenOff;
    if (mode == SessionMode::Script) session.script.Release();

    // 10: the response timer ends.
    timer.Stop();
    connection.Finish();
    return result;
}

int RunCommandScript(ModemSession& session, ReceiveHook* hook) {
    return RunSession(session, SessionMode::Script, nullptr, nullptr, nullptr, hook);
}

}  // namespace modem_session
