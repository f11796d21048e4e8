// The simulated modem's service: listeners, one thread per telnet session, faults and records.
#include "modem_simulator.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <thread>

#include "control_server.h"
#include "platform/socket.h"
#include "sim_parts.h"

namespace modem_sim {

namespace {

using platform::kInvalidSocket;
using platform::SocketHandle;

// The longest line kept; the rest of a longer one is dropped (a flood is no command).
constexpr std::size_t kMaxLine = 64 * 1024;
// Twelve characters wide, as is the run of blanks with which HandleByte wipes it; change both
// together.
constexpr char kMore[] = "--- MORE ---";
// The records keep the newest entries; a simulator that runs for days must not grow without end.
constexpr std::size_t kMaxRecords = 100000;

template <typename T>
void Record(std::vector<T>& record, const T* first, const T* last) {
    // Appends first and trims after: 99 999 entries plus 3 make 100 002, and the oldest 2 go.
    // Indexes into a record therefore shift once it is full.
    record.insert(record.end(), first, last);
    if (record.size() > kMaxRecords) {
        record.erase(record.begin(),
                     record.begin() + static_cast<long>(record.size() - kMaxRecords));
    }
}

// Stray bytes that a noisy line or a confused modem puts out: telnet NOP and GA, control
// characters, 8-bit bytes, a doubled IAC (one data byte 255) and an option request.
std::string GarbageBytes() {
    using namespace modem_session;
    const std::uint8_t bytes[] = {kIAC, kNOP, 0x07, 0x01, '#', kIAC,           kGA,  0xfe,
                                  0x80, kIAC, kIAC, kIAC, kDO, kOptWindowSize, 0x00, '~'};
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace

// What the rest of the simulator may touch of a running session. The accept loop fills it in and
// the session thread closes the socket; ReapFinished or Stop joins the thread, never the session
// itself. It is shared, so it outlives its removal from the list while the thread still uses it.
struct SessionSlot {
    std::thread thread;
    SocketHandle socket = kInvalidSocket;
    bool closed = false;   // the session thread has closed the socket (guarded by Impl::mu)
    bool dropped = false;  // Reset or Stop asked it to end (guarded by Impl::mu)
    // Atomic because the session thread sets it without holding mu. It is set last, so a join
    // after seeing it true is short.
    std::atomic<bool> done{false};
};

// State shared by the accept thread, the session threads and the callers of the public methods. mu
// guards the configuration, faults, modem states, records, counters and session list; cv is
// notified when one of the awaited conditions may have changed. Session threads take mu in order
// to finish, so nobody may join them while holding it.
struct ModemSimulator::Impl {
    // base is declared before config and so is initialised first; it must copy c before config
    // moves from it.
    explicit Impl(SimulatorConfig c) : base(c), config(std::move(c)) {
        running = stored = config.initialState;
    }

    // The settings as constructed, to which Reset returns. Being const, it is read without the
    // lock, for example for the wait times.
    const SimulatorConfig base;
    mutable std::mutex mu;
    // One condition variable serves every kind of wait, so notifiers use notify_all and waiters
    // check their own condition again after waking.
    mutable std::condition_variable cv;
    SimulatorConfig config;
    Faults faults;
    ModemState running;
    ModemState stored;  // the saved configuration
    std::vector<std::string> received;
    std::vector<NegotiationAnswer> negotiation;
    int accepted = 0;
    int active = 0;
    bool stopping = false;
    bool shutdownRequested = false;
    bool refusing = false;  // the telnet listener is closed because of the refuse fault
    std::list<std::shared_ptr<SessionSlot>> sessions;

    // True between a successful SocketStartup and its SocketCleanup; it makes a second Stop, such
    // as the destructor's, do nothing.
    bool socketsStarted = false;
    SocketHandle listener = kInvalidSocket;
    std::uint16_t port = 0;
    std::thread acceptThread;
    std::unique_ptr<ControlServer> control;

    void AcceptLoop();
    void RunSession(const std::shared_ptr<SessionSlot>& slot, SimulatorConfig cfg);
    // The caller holds mu. A shutdown rather than a close wakes a session blocked in receive and
    // leaves the handle to its own thread. Closed sockets are skipped because the system may have
    // given their number to another connection. The notify wakes sessions waiting between dripped
    // bytes, and the accept thread.
    void DropSessionsLocked() {
        for (auto& s : sessions) {
            s->dropped = true;
            if (!s->closed) platform::SocketShutdown(s->socket);
        }
        cv.notify_all();
    }
    // Moves the finished slots out under the lock and joins them after releasing it. The accept
    // loop calls this on each round with an open listener, so ended sessions do not pile up.
    void ReapFinished() {
        std::list<std::shared_ptr<SessionSlot>> finished;
        {
            std::lock_guard<std::mutex> lock(mu);
            for (auto it = sessions.begin(); it != sessions.end();) {
                if ((*it)->done) {
                    finished.push_back(*it);
                    it = sessions.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& s : finished) s->thread.join();
    }
};

// ---- one telnet session ----

namespace {

// One client's conversation, run wholly on its session thread, so its own members need no lock.
// cfg_ is a copy made at accept time: a later Set changes texts and paging for new sessions only.
// Faults and the modem state are read from sim_ at the time of use, so changes to them reach open
// sessions too.
class Session {
  public:
    Session(ModemSimulator::Impl& sim, std::shared_ptr<SessionSlot> slot, SimulatorConfig cfg)
        : sim_(sim), slot_(std::move(slot)), cfg_(std::move(cfg)) {}

    void Run();

  private:
    enum class Phase { NoLogin, Login, Password, Command, Paging };

    // Returns a copy, so that no lock is held while sending. The mutex is not recursive: callers,
    // and so all users of Send, must not hold mu.
    Faults CurrentFaults() const {
        std::lock_guard<std::mutex> lock(sim_.mu);
        return sim_.faults;
    }
    bool Send(const std::string& bytes, bool block);
    void FlushEcho();
    void Echo(const std::string& bytes) {
        if (telnet_.echoing() && phase_ != Phase::Password) echo_ += bytes;
    }
    void HandleByte(std::uint8_t b);
    void OnLine(const std::string& line);
    void AskLogin();
    void CheckCredentials();
    void HandleCommand(const std::string& line);
    void ShowPage();

    ModemSimulator::Impl& sim_;
    std::shared_ptr<SessionSlot> slot_;
    const SimulatorConfig cfg_;
    TelnetServer telnet_;
    Phase phase_ = Phase::NoLogin;
    std::string line_;
    std::string echo_;
    bool afterCr_ = false;  // swallow the LF or NUL of a CR LF / CR NUL line end
    bool closing_ = false;
    bool silent_ = false;
    std::string user_;
    std::string password_;
    int attempts_ = 0;
    int commands_ = 0;
    long bytesSent_ = 0;
    Group group_ = Group::Home;
    std::vector<std::string> pending_;  // output lines still to show
    std::size_t pendingPos_ = 0;
    bool rebootAfterOutput_ = false;
};

// All output passes through here, where the faults act on it. block marks banners, prompts and
// pages, which garbage may precede; echo and negotiation go without it. Callers in this class
// ignore the result, as Run notices a dead connection at its next receive.
bool Session::Send(const std::string& bytes, bool block) {
    if (silent_ || bytes.empty()) return true;
    const Faults f = CurrentFaults();
    std::string out = block && f.garbage ? GarbageBytes() + bytes : bytes;
    if (f.silenceAfterBytes >= 0) {
        // The limit counts everything sent in the session, garbage and echo included. With a limit
        // of 100 and 90 sent, a text of 25 bytes is cut to 10; after that the room is 0. A limit
        // of 0 silences the session from the first byte.
        const long room = std::max(0L, f.silenceAfterBytes - bytesSent_);
        if (static_cast<long>(out.size()) > room) out.resize(static_cast<std::size_t>(room));
    }
    if (f.dripDelayMs <= 0) {
        bytesSent_ += static_cast<long>(out.size());
        return platform::SocketSendAll(slot_->socket, out.data(), out.size());
    }
    for (char c : out) {
        if (!platform::SocketSendAll(slot_->socket, &c, 1)) return false;
        ++bytesSent_;
        // Waits on cv instead of sleeping, so that Stop or Reset can end a long drip at once. At
        // 20 ms a byte, a 200-byte text takes at least 4 seconds.
        std::unique_lock<std::mutex> lock(sim_.mu);
        if (sim_.cv.wait_for(lock, std::chrono::milliseconds(f.dripDelayMs),
                             [&] { return sim_.stopping || slot_->dropped; })) {
            return false;
        }
    }
    return true;
}

// Echo is gathered and sent in one piece, at each line end and after each received block, so it
// always precedes the answer to the line.
void Session::FlushEcho() {
    if (echo_.empty()) return;
    Send(echo_, false);
    echo_.clear();
}

// An empty login or password text means that this question is not asked. With both empty the
// client goes straight to the prompt.
void Session::AskLogin() {
    if (!cfg_.loginText.empty()) {
        phase_ = Phase::Login;
        Send(cfg_.loginText, true);
    } else if (!cfg_.passwordText.empty()) {
        phase_ = Phase::Password;
        Send(cfg_.passwordText, true);
    } else {
        phase_ = Phase::Command;
        Send(cfg_.prompt, true);
    }
}

void Session::CheckCredentials() {
    // A question that was not asked counts as answered correctly.
    const bool userOk = cfg_.loginText.empty() || user_ == cfg_.login;
    const bool passwordOk = cfg_.passwordText.empty() || password_ == cfg_.password;
    password_.assign(password_.size(), '\0');
    password_.clear();
    if (userOk && passwordOk) {
        phase_ = Phase::Command;
        // Line ends are not echoed during password entry, so the line break has to come from here.
        Send("\r\n" + cfg_.prompt, true);
        return;
    }
    ++attempts_;
    Send("\r\n" + cfg_.loginErrorText + "\r\n", true);
    // With a maximum of 3, the first two failures ask again and the third closes the connection.
    if (cfg_.dropOnBadLogin || attempts_ >= cfg_.maxLoginAttempts) {
        closing_ = true;
        return;
    }
    AskLogin();
}

// Sends the next part of pending_ and decides what follows. With 7 lines and pageLines 3, the
// calls send 3 lines, 3 lines, then 1 line and the prompt; 6 lines need only two calls, the second
// ending in the prompt. A pageLines of 0 or less shows everything at once, and so does a reboot,
// which gets no prompt and closes the session.
void Session::ShowPage() {
    std::string text;
    std::size_t shown = 0;
    while (pendingPos_ < pending_.size() && (cfg_.pageLines <= 0 || rebootAfterOutput_ ||
                                             shown < static_cast<std::size_t>(cfg_.pageLines))) {
        text += pending_[pendingPos_++];
        text += "\r\n";
        ++shown;
    }
    if (pendingPos_ < pending_.size()) {
        phase_ = Phase::Paging;
        Send(text + kMore, true);
        return;
    }
    pending_.clear();
    pendingPos_ = 0;
    phase_ = Phase::Command;
    if (rebootAfterOutput_) {
        Send(text, true);
        closing_ = true;
        return;
    }
    Send(text + cfg_.prompt, true);
}

void Session::HandleCommand(const std::string& line) {
    if (Trim(line).empty()) {
        Send(cfg_.prompt, true);
        return;
    }
    ++commands_;
    const Faults f = CurrentFaults();
    // A value of 2 means that the first command is answered and the second ends the connection
    // without being executed. Blank lines were not counted above.
    if (f.dropAfterCommand > 0 && commands_ >= f.dropAfterCommand) {
        closing_ = true;
        return;
    }
    if (f.silenceAfterCommand > 0 && commands_ >= f.silenceAfterCommand) {
        silent_ = true;  // hangs: reads on, answers nothing
        return;
    }
    CommandResult result;
    {
        // The modem states are shared by all sessions. The lock must be released before ShowPage,
        // because Send takes it again.
        std::lock_guard<std::mutex> lock(sim_.mu);
        result = ExecuteCommand(sim_.running, sim_.stored, group_, line);
    }
    std::vector<std::string> lines = std::move(result.lines);
    if (result.isAdslReport && f.oversizedReport > 0) {
        // Line statistics between the rates and the error counters, so that the counters fall
        // beyond a reader's 40 000-byte buffer while the rates stay within it.
        std::size_t size = 0;
        for (const auto& l : lines) size += l.size() + 2;
        std::vector<std::string> padding;
        // Each row is 45 characters, 47 with its line end. A report of 500 bytes with a target of
        // 5200 gets exactly 100 rows.
        for (int bin = 0; size < f.oversizedReport; ++bin) {
            char row[80];
            std::snprintf(row, sizeof row, "  bin %05d : snr 31.5 dB  gain 12 dB  bits 8", bin);
            padding.emplace_back(row);
            size += padding.back().size() + 2;
        }
        // A report of fewer than five lines gets the padding at its end.
        const auto at = std::min<std::size_t>(lines.size(), 5);
        lines.insert(lines.begin() + static_cast<long>(at), padding.begin(), padding.end());
    }
    if (result.accepted && !cfg_.ackText.empty()) lines.push_back(cfg_.ackText);
    pending_ = std::move(lines);
    pendingPos_ = 0;
    rebootAfterOutput_ = result.reboot;
    ShowPage();
}

void Session::OnLine(const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(sim_.mu);
        // Recorded before the line is acted on, in every phase. When WaitForLines returns, the
        // line has arrived, but its answer may still be on the way.
        Record(sim_.received, &line, &line + 1);
    }
    sim_.cv.notify_all();
    switch (phase_) {
        case Phase::NoLogin:
            break;  // a modem that never asked: nothing to answer
        case Phase::Login:
            user_ = line;
            if (!cfg_.passwordText.empty()) {
                phase_ = Phase::Password;
                Send(cfg_.passwordText, true);
            } else {
                CheckCredentials();
            }
            break;
        case Phase::Password:
            password_ = line;
            CheckCredentials();
            break;
        case Phase::Command:
            HandleCommand(line);
            break;
        case Phase::Paging:
            break;  // keys while paging never make lines
    }
}

// Feeds one data byte, already free of telnet commands, to the pager or the line editor. While
// paging, a byte is a key press and never becomes part of a line.
void Session::HandleByte(std::uint8_t b) {
    if (phase_ == Phase::Paging) {
        // Any key shows the next page; 'q' drops the rest of the output.
        if (b == 'q' || b == 'Q') pendingPos_ = pending_.size();
        Send("\r            \r", false);
        ShowPage();
        return;
    }
    const bool wasCr = afterCr_;
    afterCr_ = false;
    // The CR has already ended the line; taking the LF after it as another end would add an empty
    // line.
    if (wasCr && (b == '\n' || b == '\0')) return;
    if (b == '\r' || b == '\n') {
        afterCr_ = b == '\r';
        Echo("\r\n");
        FlushEcho();
        // line_ is copied and emptied before the line is handled, so the next line starts clean
        // whatever OnLine does.
        const std::string line = line_;
        line_.clear();
        OnLine(line);
        return;
    }
    if (b == 8 || b == 127) {  // backspace, delete
        // On an empty line nothing is echoed, so that backspacing cannot wipe the prompt.
        if (!line_.empty()) {
            line_.pop_back();
            Echo("\b \b");
        }
        return;
    }
    if (line_.size() < kMaxLine) line_.push_back(static_cast<char>(b));
    Echo(std::string(1, static_cast<char>(b)));
}

// Sends the opening texts, then reads until the peer leaves, the socket is shut down or closing_
// is set. The noLogin fault is checked once, here: with it, phase_ stays NoLogin and lines are
// recorded but not answered.
void Session::Run() {
    if (cfg_.negotiate) {
        const std::string requests = DefaultNegotiation();
        // The telnet state learns of the requests before they go out, so it knows them when the
        // answers arrive.
        telnet_.NoteSent(requests);
        Send(requests, false);
    }
    Send(cfg_.banner, true);
    if (!CurrentFaults().noLogin) AskLogin();

    std::uint8_t buffer[4096];
    std::string data;
    std::string reply;
    std::vector<NegotiationAnswer> answers;
    while (!closing_) {
        const long got = platform::SocketReceive(slot_->socket, buffer, sizeof buffer);
        if (got <= 0) break;
        data.clear();
        reply.clear();
        answers.clear();
        telnet_.Feed(buffer, static_cast<std::size_t>(got), &data, &reply, &answers);
        if (!answers.empty()) {
            std::lock_guard<std::mutex> lock(sim_.mu);
            Record(sim_.negotiation, answers.data(), answers.data() + answers.size());
        }
        Send(reply, false);
        for (char c : data) {
            HandleByte(static_cast<std::uint8_t>(c));
            // Whatever followed in the same block is dropped, as the connection is ending.
            if (closing_) break;
        }
        FlushEcho();
    }
}

}  // namespace

void ModemSimulator::Impl::RunSession(const std::shared_ptr<SessionSlot>& slot,
                                      SimulatorConfig cfg) {
    platform::SocketSetNoDelay(slot->socket);
    Session(*this, slot, std::move(cfg)).Run();
    {
        // Marking and closing happen under one lock, so DropSessionsLocked never sees an open mark
        // on a closed socket. The notify below wakes a Reset that waits for active to reach 0.
        std::lock_guard<std::mutex> lock(mu);
        slot->closed = true;
        platform::SocketClose(slot->socket);
        --active;
    }
    slot->done = true;
    cv.notify_all();
}

// The only thread that opens or closes the listener while it runs, which is why it may pass it to
// TcpAccept without the lock. Each accept waits at most acceptPoll, so a stop or a change of the
// refuse fault is noticed within that time.
void ModemSimulator::Impl::AcceptLoop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mu);
            if (stopping) break;
            // The refuse fault closes the port, so that connecting fails as with no service.
            if (faults.refuseConnections && listener != kInvalidSocket) {
                platform::SocketClose(listener);
                listener = kInvalidSocket;
                refusing = true;
                cv.notify_all();
            } else if (!faults.refuseConnections && listener == kInvalidSocket) {
                // Reopens the port number that Start was given by the system, so clients need not
                // learn a new one. If that fails, refusing stays true and the loop tries again.
                listener = platform::TcpListen(platform::LoopbackAddress(), port, nullptr);
                refusing = listener == kInvalidSocket;
                cv.notify_all();
            }
            if (listener == kInvalidSocket) {
                cv.wait_for(lock, base.waits.acceptPoll);
                continue;
            }
        }
        ReapFinished();
        const SocketHandle client =
            platform::TcpAccept(listener, static_cast<int>(base.waits.acceptPoll.count()));
        if (client == kInvalidSocket) continue;
        std::lock_guard<std::mutex> lock(mu);
        // Both may have changed while TcpAccept waited without the lock.
        if (stopping || faults.refuseConnections) {
            platform::SocketClose(client);
            continue;
        }
        ++accepted;
        ++active;
        auto slot = std::make_shared<SessionSlot>();
        slot->socket = client;
        sessions.push_back(slot);
        slot->thread = std::thread([this, slot, cfg = config] { RunSession(slot, cfg); });
    }
}

// ---- public face ----

ModemSimulator::ModemSimulator(SimulatorConfig config)
    : impl_(std::make_unique<Impl>(std::move(config))) {}

ModemSimulator::~ModemSimulator() {
    Stop();
}

// Opens the telnet listener, then the control port, and starts the accept thread last, so a
// failure before that has no thread to join and undoes only what was opened. Calling it while
// running changes nothing and returns true.
bool ModemSimulator::Start() {
    if (impl_->acceptThread.joinable()) return true;
    if (!platform::SocketStartup()) return false;
    impl_->socketsStarted = true;
    impl_->stopping = false;
    impl_->listener =
        platform::TcpListen(platform::LoopbackAddress(), impl_->config.port, &impl_->port);
    if (impl_->listener == kInvalidSocket) {
        platform::SocketCleanup();
        impl_->socketsStarted = false;
        return false;
    }
    if (impl_->config.controlPort >= 0) {
        impl_->control = std::make_unique<ControlServer>(*this, impl_->base);
        if (!impl_->control->Start(static_cast<std::uint16_t>(impl_->config.controlPort))) {
            impl_->control.reset();
            platform::SocketClose(impl_->listener);
            impl_->listener = kInvalidSocket;
            platform::SocketCleanup();
            impl_->socketsStarted = false;
            return false;
        }
    }
    impl_->acceptThread = std::thread([this] { impl_->AcceptLoop(); });
    return true;
}

// The order matters. The control server stops first, as it works on this object; the accept thread
// is joined next, so that no session can be added; then the sessions are joined without the lock,
// which they need in order to finish. Only then are the listener and the socket library released.
void ModemSimulator::Stop() {
    if (!impl_->socketsStarted) return;
    if (impl_->control) impl_->control->Stop();
    {
        std::lock_guard<std::mutex> lock(impl_->mu);
        impl_->stopping = true;
        impl_->DropSessionsLocked();
    }
    if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
    std::list<std::shared_ptr<SessionSlot>> sessions;
    {
        std::lock_guard<std::mutex> lock(impl_->mu);
        sessions.swap(impl_->sessions);
    }
    for (auto& s : sessions) s->thread.join();
    if (impl_->listener != kInvalidSocket) platform::SocketClose(impl_->listener);
    impl_->listener = kInvalidSocket;
    impl_->control.reset();
    platform::SocketCleanup();
    impl_->socketsStarted = false;
}

std::uint16_t ModemSimulator::port() const {
    return impl_->port;
}

std::uint16_t ModemSimulator::control_port() const {
    return impl_->control ? impl_->control->port() : 0;
}

// Returns settings, faults, modem state and records to their starting values and drops open
// sessions, but leaves a shutdown request standing. The wait releases mu, which lets sessions
// finish and the accept thread reopen a refused port; it gives up after waits.settle.
void ModemSimulator::Reset() {
    std::unique_lock<std::mutex> lock(impl_->mu);
    impl_->DropSessionsLocked();
    const std::uint16_t port = impl_->config.port;
    const int controlPort = impl_->config.controlPort;
    impl_->config = impl_->base;
    impl_->config.port = port;
    impl_->config.controlPort = controlPort;
    const bool wasRefusing = impl_->faults.refuseConnections;
    impl_->faults = Faults{};
    impl_->running = impl_->stored = impl_->config.initialState;
    impl_->received.clear();
    impl_->negotiation.clear();
    impl_->accepted = 0;
    // Sessions that were dropped end on their own; wait for them so the next test starts clean.
    impl_->cv.wait_for(lock, impl_->base.waits.settle,
                       [&] { return impl_->active == 0 && (!wasRefusing || !impl_->refusing); });
}

// Tries the setting on a copy first, so a rejected one changes nothing. It is then applied
// separately to the running and the saved state, so that other differences between those two
// remain.
bool ModemSimulator::Set(const std::string& key, const std::string& value, std::string* error) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    SimulatorConfig next = impl_->config;
    if (!ApplySetting(next, key, value, error)) return false;
    // A state value also changes what the modem holds now (running and saved alike).
    SimulatorConfig now = impl_->config;
    now.initialState = impl_->running;
    ApplySetting(now, key, value, nullptr);
    impl_->running = now.initialState;
    now.initialState = impl_->stored;
    ApplySetting(now, key, value, nullptr);
    impl_->stored = now.initialState;
    next.port = impl_->config.port;  // the ports stay where they are bound
    next.controlPort = impl_->config.controlPort;
    impl_->config = next;
    return true;
}

SimulatorConfig ModemSimulator::config() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->config;
}

void ModemSimulator::SetFaults(const Faults& faults) {
    std::unique_lock<std::mutex> lock(impl_->mu);
    impl_->faults = faults;
    impl_->cv.notify_all();
    // Before Start there is no thread to open or close the port, and the wait would only run into
    // its timeout.
    if (!impl_->acceptThread.joinable()) return;
    // The port opens or closes before this returns, so a test can connect right after.
    impl_->cv.wait_for(lock, impl_->base.waits.settle,
                       [&] { return impl_->refusing == impl_->faults.refuseConnections; });
}

Faults ModemSimulator::faults() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->faults;
}

// Adds to the faults already in force; if the name or arguments are rejected, these stay as they
// are.
bool ModemSimulator::Fault(const std::string& name, const std::string& args, std::string* error) {
    Faults next = faults();
    if (!ApplyFault(next, name, args, error)) return false;
    SetFaults(next);
    return true;
}

ModemState ModemSimulator::state() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->running;
}

// Sets the saved state too, as if the new state had been stored on the modem.
void ModemSimulator::SetState(const ModemState& state) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->running = impl_->stored = state;
}

std::vector<std::string> ModemSimulator::ReceivedLines() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->received;
}

void ModemSimulator::ClearReceived() {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->received.clear();
    impl_->negotiation.clear();
}

// Counts the lines since the last clear or Reset, and those already there count too. The record is
// capped at kMaxRecords, so a larger count always times out.
bool ModemSimulator::WaitForLines(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->mu);
    return impl_->cv.wait_for(lock, timeout, [&] { return impl_->received.size() >= count; });
}

std::vector<NegotiationAnswer> ModemSimulator::NegotiationAnswers() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->negotiation;
}

int ModemSimulator::sessionsAccepted() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->accepted;
}

int ModemSimulator::activeSessions() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->active;
}

bool ModemSimulator::WaitForShutdownRequest(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->mu);
    return impl_->cv.wait_for(lock, timeout, [&] { return impl_->shutdownRequested; });
}

// Only raises a flag; whoever waits in WaitForShutdownRequest must then call Stop. The flag is not
// lowered again, so a wait that begins later returns true at once.
void ModemSimulator::RequestShutdown() {
    {
        std::lock_guard<std::mutex> lock(impl_->mu);
        impl_->shutdownRequested = true;
    }
    impl_->cv.notify_all();
}

}  // namespace modem_sim
