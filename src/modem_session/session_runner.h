// The session runner: connection, login and command dialogue, response timer and watchdog.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "modem_session/command_script.h"
#include "modem_session/modem_connection.h"
#include "modem_session/session_settings.h"
#include "modem_session/session_trace.h"
#include "platform/socket.h"

namespace modem_session {

// Results of a session run.
enum SessionResult : int {
    kSessionComplete = 0,      // the script was played to its end
    kSessionNoConnection = 9,  // the address does not resolve or the connection does not open
    kSessionNoWatchdog = 10,   // connected, but the watchdog thread did not start
    kSessionBrokenOff = 11,    // the connection ended before the script was complete (always
                               // so in Monitor mode, which never completes)
    kSessionLineTooLong = 12,  // a script line is longer than the send buffer takes (126
                               // characters in the configuration profile): refused before
                               // connecting, the modem is never touched and no line is cut;
                               // the script's lines are released as after a session
    kSessionControlByte = 15,  // a line to be sent (a script line, or the login name or
                               // password that the modem will ask for) holds a byte below 32
                               // or the byte 127: it would split into several modem commands.
                               // Refused before connecting, like kSessionLineTooLong
};

enum class SessionMode { Script, Monitor };

// What sets the two libraries' sessions apart. One of the two constants below, or a test's.
struct SessionProfile {
    std::int32_t watchdogLimitMs;  // longest single receive
    std::size_t longestLine;       // longest line SendLine takes (buffer less Enter and NUL)
    bool answerPager;              // "--- MORE ---" answered with one space
};
constexpr SessionProfile kWanConfigurationProfile{1800000, 126, false};
constexpr SessionProfile kLineMonitorProfile{30000, 1022, true};
constexpr const char* kPagerText = "--- MORE ---";

// The session's fixed waits. Defaults are the system's values; tests may shorten them. The
// guard threads wait nowhere but on their own event, so a signal ends them at once: the 5 s
// bound on those waits is never reached and needs no setting.
struct SessionWaits {
    std::int32_t responseTimeoutMs = 10000;  // for each awaited text
    std::int32_t tickMs = 100;               // both timer threads' countdown step
    std::int32_t closeAfterLastMs = 2000;    // pause after the last line when closing early
    // Longest wait for the connection to open. The modem sits on the local network and
    // answers within milliseconds; a stop ends the wait at once in any case.
    std::int32_t connectTimeoutMs = 10000;
};

// The part of a session that other threads reach: they end it, the runner owns the socket.
class SessionConnection {
  public:
    // Any thread: ends the running session by shutting its connection down, so that the
    // runner's blocked receive fails; the runner alone closes the handle, once. A session that
    // is expected (ExpectSession) but not yet connected ends as soon as it connects. Between
    // sessions it does nothing.
    void End();

    // The owner calls this before it starts a thread that will run a session, so that an End
    // that comes before the connection is not lost. RunSession calls it too.
    void ExpectSession();

    // True from the connection until RunSession has torn the session down completely (its
    // threads ended, the socket closed); the monitoring library's "session active".
    bool Active() const;

    std::atomic<std::int32_t> watchdogCountdown{0};  // ms; 0: disarmed

    // True once End has reached the running (or expected) session: from then on it sends
    // nothing and a connection attempt gives up.
    bool Ending() const { return ending_.load(); }
    const std::atomic<bool>* EndingFlag() const { return &ending_; }

    // Runner side.
    void Attach(platform::SocketHandle socket);  // shut down at once when an End came first
    void CloseSocket();                          // closes the handle once and forgets it
    void Finish();                               // the session is over: not active, not expected

  private:
    mutable std::mutex mutex_;
    platform::SocketHandle socket_ = platform::kInvalidSocket;
    bool expected_ = false;
    bool active_ = false;
    std::atomic<bool> ending_{false};
};

// What a monitoring dialogue may do to its session, on the receiving thread.
class SessionControl {
  public:
    virtual ~SessionControl() = default;
    // Sets the response countdown to its full time, then sends the line with the Enter byte.
    // False (and nothing sent) when the line is longer than the profile's longest line.
    virtual bool SendCommandLine(const char* text) = 0;
    virtual void ArmResponseTimer() = 0;                 // the countdown back to its full time
    virtual void Pause(std::int32_t ms) = 0;             // waits on the response timer's event
    virtual void PublishStatus(const void* status) = 0;  // hands a status to the publisher
    virtual void EndSession() = 0;  // shuts the connection down; the session then ends with 11
};

// The dialogue that follows the login in Monitor mode (the monitoring library's status cycle).
class MonitorDialogue {
  public:
    virtual ~MonitorDialogue() = default;
    // A session starts: back to the first state (the first prompt after the login).
    virtual void Begin() {}
    // Every data byte received after the login, before it is matched against the prompt.
    virtual void OnData(unsigned char byte) = 0;
    // The prompt pattern has been fully matched after the login.
    virtual void OnPrompt(SessionControl& control) = 0;
};

// Called by a monitoring dialogue with its status record (through SessionControl).
using StatusPublisher = void (*)(void* publisherContext, const void* status);

// A receive-loop variant (the information query): its chunk size, its secret masking of the
// traced chunk, the data bytes of the script's exchange, and a say at each prompt.
class ReceiveHook {
  public:
    static constexpr std::size_t kLargestChunk = 1024;
    virtual ~ReceiveHook() = default;
    virtual std::size_t ChunkSize() const { return 512; }  // at most kLargestChunk
    // `copy` is the chunk as it will be traced: overwrite the bytes of secrets with '*'.
    virtual void MaskForTrace(unsigned char* copy, std::size_t size) { (void)copy, (void)size; }
    // After the chunk went through negotiator and dialogue. True: the script counts as
    // complete and the session ends at once.
    virtual bool AfterChunk(const unsigned char* chunk, std::size_t size) {
        (void)chunk, (void)size;
        return false;
    }
    // Every data byte that reaches the dialogue after the login, in Script mode.
    virtual void OnData(unsigned char byte) { (void)byte; }
    // The prompt after the login has been matched, before the next script line goes out: the
    // answer to the line before is whole. True: the script counts as complete, nothing more is
    // sent and the session ends.
    virtual bool OnPrompt() { return false; }
};

// Everything one session needs from the library's session object (ConfigurationJob,
// LineMonitor): they hold or derive from this.
struct ModemSession {
    SessionSettings settings;
    CommandScript script;
    SessionConnection connection;
    SessionProfile profile = kWanConfigurationProfile;
    SessionWaits waits;
    SessionTrace* trace = nullptr;  // null: nothing traced
};

// Runs one whole session on the calling thread. Script mode plays session.script; Monitor
// mode hands the prompts after the login to `monitor`. `hook` may be null.
int RunSession(ModemSession& session, SessionMode mode, MonitorDialogue* monitor = nullptr,
               StatusPublisher statusPublisher = nullptr, void* publisherContext = nullptr,
               ReceiveHook* hook = nullptr);

// The WAN configuration library's call: RunSession in Script mode. 0, 9, 10, 11 or 12.
int RunCommandScript(ModemSession& session, ReceiveHook* hook = nullptr);

}  // namespace modem_session
