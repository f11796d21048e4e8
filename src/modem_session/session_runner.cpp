// The session runner: connect, guard with two countdown threads, receive, tear down in order.
#include "modem_session/session_runner.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include "modem_session/echo_masker.h"
#include "modem_session/session_dialogue.h"
#include "platform/event.h"

namespace modem_session {

void SessionConnection::End() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ != platform::kInvalidSocket) {
        ending_.store(true);
        platform::SocketShutdown(socket_);
    } else if (expected_) {
        ending_.store(true);  // a connection attempt gives up; a late connection is shut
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
    if (ending_.load()) platform::SocketShutdown(socket_);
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
    ending_.store(false);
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
        } catch (...) {  // no thread, or no memory for its start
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
        auto last = std::chrono::steady_clock::now();
        for (;;) {
            if (event_.WaitFor(std::chrono::milliseconds(tickMs))) break;
            // Each tick takes off the time that really passed: a loaded machine wakes the
            // thread late, and counting nominal ticks would stretch 10 s by the sum of those
            // delays.
            auto now = std::chrono::steady_clock::now();
            auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
            last = now;
            const std::int32_t step =
                elapsed < tickMs ? tickMs : static_cast<std::int32_t>(elapsed);
            // A re-arm by the receiving thread between the load and the exchange makes the
            // exchange fail and the loop see the new value: no re-arm is lost.
            std::int32_t value = countdown.load();
            bool expired = false;
            while (value > 0) {
                if (countdown.compare_exchange_weak(value, value - step)) {
                    expired = value - step <= 0;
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
               void* context, ReceiveHook* hook)
        : connection_(connection),
          timer_(timer),
          publisher_(publisher),
          context_(context),
          hook_(hook) {}
    void EndConnection() override { connection_.End(); }
    void StopResponseTimer() override { timer_.Stop(); }
    void Pause(std::int32_t ms) override { timer_.Pause(ms); }
    void PublishStatus(const void* status) override {
        if (publisher_ != nullptr) publisher_(context_, status);
    }
    void ScriptData(unsigned char byte) override {
        if (hook_ != nullptr) hook_->OnData(byte);
    }
    bool ScriptPrompt() override { return hook_ != nullptr && hook_->OnPrompt(); }

  private:
    SessionConnection& connection_;
    CountdownThread& timer_;
    StatusPublisher publisher_;
    void* context_;
    ReceiveHook* hook_;
};

// The negotiator's replies go to the modem through this, each traced first.
class TracedSink : public ByteSink {
  public:
    TracedSink(ByteSink& next, SessionTrace* trace) : next_(next), trace_(trace) {}
    void Send(const unsigned char* bytes, std::size_t size) override {
        if (trace_ != nullptr) trace_->Write("Telnet Command transmitted", bytes, size);
        next_.Send(bytes, size);
    }

  private:
    ByteSink& next_;
    SessionTrace* trace_;
};

// The address of the settings, with the console message of a text that names none: a dotted
// address that does not parse, or a host name that the look-up does not know.
bool ResolveModemAddress(const SessionSettings& settings, SocketAddress* address) {
    switch (ResolveAddress(settings.IpAddress, settings.Port, address)) {
        case AddressResult::Resolved:
            return true;
        case AddressResult::InvalidAddress:
            std::fputs("invalid host ip given", stdout);
            break;
        case AddressResult::UnknownHost:
            std::fputs("\nError\n", stdout);
            break;
    }
    std::fflush(stdout);
    return false;
}

// A byte below 32 or the byte 127 in a line would reach the modem as a line end or an editing
// key: the text would split into several commands.
bool HoldsControlByte(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p < 32 || *p == 127) return true;
    }
    return false;
}

bool SendsControlByte(const ModemSession& session, SessionMode mode) {
    const SessionSettings& s = session.settings;
    if (s.LoginPattern[0] != '\0' && HoldsControlByte(s.Login)) return true;
    if (s.PasswordPattern[0] != '\0' && HoldsControlByte(s.Password)) return true;
    if (mode == SessionMode::Script) {
        for (std::size_t i = 0; session.script.Line(i) != nullptr; ++i) {
            if (HoldsControlByte(session.script.Line(i))) return true;
        }
    }
    return false;
}

// Everything a running session owns, released in the order of the teardown on every way out,
// a thrown failure (no memory for a thread, a string or a trace line) included: the watchdog
// ends, the socket is closed (here, once), the socket library released, the script's lines
// freed, the response timer ended, the session marked over.
class SessionTeardown {
  public:
    SessionTeardown(ModemSession& session, SessionMode mode) : session_(session), mode_(mode) {}
    ~SessionTeardown() { Close(); }
    // Runs once; later calls do nothing.
    void Close() {
        if (closed_) return;
        closed_ = true;
        watchdog.Stop();
        session_.connection.watchdogCountdown.store(0);
        session_.connection.CloseSocket();
        if (socketLibrary) platform::SocketCleanup();
        if (mode_ == SessionMode::Script) session_.script.Release();
        timer.Stop();
        session_.connection.Finish();
    }
    SessionTeardown(const SessionTeardown&) = delete;
    SessionTeardown& operator=(const SessionTeardown&) = delete;

    bool socketLibrary = false;
    CountdownThread watchdog;
    CountdownThread timer;

  private:
    ModemSession& session_;
    SessionMode mode_;
    bool closed_ = false;
};

// Declared after the objects that the guard threads look at (the dialogue's countdown): runs
// the teardown while they still exist.
struct CloseFirst {
    SessionTeardown& owned;
    ~CloseFirst() { owned.Close(); }
};

// Received bytes are waited for in slices of this length, with a look at the end flag between
// them: a shutdown from another thread ends the wait on every system, also where it cannot
// wake a receive that is already blocked.
constexpr int kReceiveSliceMs = 100;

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
    // A line that does not fit would have to be cut, one with a control byte would split: the
    // modem is not touched at all. The refused session is over all the same: an owner that
    // expected it, and a stop that reached it meanwhile, must not be left pending for the next.
    if (mode == SessionMode::Script && !ScriptFitsSendBuffer(session)) {
        session.script.Release();
        session.connection.Finish();
        return kSessionLineTooLong;
    }
    if (SendsControlByte(session, mode)) {
        if (mode == SessionMode::Script) session.script.Release();
        session.connection.Finish();
        return kSessionControlByte;
    }
    SessionConnection& connection = session.connection;
    connection.ExpectSession();
    SessionTeardown owned(session, mode);

    // Connecting: the socket library, the address, the connection.
    if (!platform::SocketStartup()) return kSessionNoConnection;
    owned.socketLibrary = true;
    platform::SocketHandle socket = platform::kInvalidSocket;
    SocketAddress address;
    if (!connection.Ending() && ResolveModemAddress(session.settings, &address)) {
        socket = ConnectToModem(address, session.waits.connectTimeoutMs, connection.EndingFlag());
    }
    if (socket == platform::kInvalidSocket) {
        // A session ended from outside while it connected ends as an ended session does, not
        // as a modem that cannot be reached.
        return connection.Ending() ? kSessionBrokenOff : kSessionNoConnection;
    }
    platform::SocketSetNoDelay(socket);

    // Guarding: the socket where other threads can end it (and the teardown closes it), then
    // the watchdog.
    connection.Attach(socket);
    connection.watchdogCountdown.store(0);
    if (!owned.watchdog.Start(connection.watchdogCountdown, session.waits.tickMs,
                              [&connection] { connection.End(); })) {
        return kSessionNoWatchdog;
    }

    // The conversation: negotiator, dialogue, response timer. A modem that echoes what it is typed
    // sends the password back: every known secret is hidden in the traced chunks as in the sent
    // lines.
    KnownSecretMasker echoes;
    echoes.Add(session.settings.Password);
    if (mode == SessionMode::Script) {
        for (std::size_t i = 0; session.script.Line(i) != nullptr; ++i) {
            const SecretSpan span = session.script.Secret(i);
            if (span.length != 0) {
                echoes.Add(std::string(session.script.Line(i) + span.start, span.length));
            }
        }
    }
    SocketSink sink(socket, connection.EndingFlag());
    TracedSink negotiatorSink(sink, session.trace);
    TelnetNegotiator negotiator(negotiatorSink);
    RunnerHost host(connection, owned.timer, statusPublisher, publisherContext, hook);
    SessionDialogue dialogue(session.settings, session.script, session.profile, session.waits, mode,
                             sink, session.trace, host, monitor);
    CloseFirst closeFirst{owned};
    if (!owned.timer.Start(dialogue.responseCountdown, session.waits.tickMs,
                           [&connection] { connection.End(); })) {
        // Without its response timer a silent modem would hold the session for the whole
        // watchdog limit: treat it like a guard thread that did not start.
        return kSessionNoWatchdog;
    }

    // Receiving, until the modem, a guard thread or the dialogue ends the session.
    std::size_t chunkSize = hook != nullptr ? hook->ChunkSize() : 512;
    if (chunkSize == 0 || chunkSize > ReceiveHook::kLargestChunk) {
        chunkSize = ReceiveHook::kLargestChunk;
    }
    unsigned char chunk[ReceiveHook::kLargestChunk];
    unsigned char traced[ReceiveHook::kLargestChunk];
    for (;;) {
        connection.watchdogCountdown.store(session.profile.watchdogLimitMs);
        bool readable = false;
        while (!connection.Ending() &&
               !(readable = platform::SocketWaitReadable(socket, kReceiveSliceMs))) {
        }
        const long received = readable ? platform::SocketReceive(socket, chunk, chunkSize) : -1;
        connection.watchdogCountdown.store(0);
        if (received <= 0) break;
        const std::size_t n = static_cast<std::size_t>(received);
        if (session.trace != nullptr && session.trace->Enabled()) {
            std::memcpy(traced, chunk, n);
            echoes.Mask(traced, n);
            if (hook != nullptr) hook->MaskForTrace(traced, n);
            session.trace->Write("Buffer Received", traced, n);
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!negotiator.Feed(chunk[i])) dialogue.Feed(chunk[i]);
        }
        if (hook != nullptr && hook->AfterChunk(chunk, n)) {
            dialogue.MarkComplete();
            break;
        }
        if (dialogue.state() == SessionDialogue::State::Finished) break;
    }

    // Tearing down: `owned` runs the teardown when this returns; the result does not depend
    // on it.
    return mode == SessionMode::Script && dialogue.complete() ? kSessionComplete
                                                              : kSessionBrokenOff;
}

int RunCommandScript(ModemSession& session, ReceiveHook* hook) {
    return RunSession(session, SessionMode::Script, nullptr, nullptr, nullptr, hook);
}

}  // namespace modem_session
