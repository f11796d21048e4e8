// The control port of the simulated modem: accepts test drivers and runs their requests.
#include "control_server.h"

#include <atomic>
#include <cctype>
#include <vector>

#include "sim_parts.h"

namespace modem_sim {

namespace {

// Limit on text held without a line end. Going over it ends the connection without an answer.
constexpr std::size_t kMaxRequest = 64 * 1024;

const char* CommandName(std::uint8_t command) {
    switch (command) {
        case modem_session::kWILL:
            return "WILL";
        case modem_session::kWONT:
            return "WONT";
        case modem_session::kDO:
            return "DO";
        case modem_session::kDONT:
            return "DONT";
        case modem_session::kSB:
            return "SB";
        default:
            return "?";
    }
}

std::string Upper(std::string text) {
    // toupper is defined only for unsigned char values and EOF, so a negative char has to be
    // converted first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Splits "VERB rest": the verb, and the rest after one blank, as typed.
void SplitRequest(const std::string& line, std::string* verb, std::string* rest) {
    // Without a blank, gap is npos and substr takes the whole line as the verb. "set ssid My Net"
    // gives "SET" and "ssid My Net"; only the verb is put in upper case.
    const auto gap = line.find(' ');
    *verb = Upper(line.substr(0, gap));
    *rest = gap == std::string::npos ? "" : line.substr(gap + 1);
}

}  // namespace

// Shared by the server's list and the serving thread, so it lives until both have let go. closed
// tells Stop whether the socket may still be used; done tells AcceptLoop that the thread is ready
// to be joined.
struct ControlServer::Connection {
    std::thread thread;
    platform::SocketHandle socket = platform::kInvalidSocket;
    bool closed = false;  // guarded by ControlServer::mu_
    std::atomic<bool> done{false};
};

ControlServer::ControlServer(ModemSimulator& owner, SimulatorConfig spawnConfig)
    : owner_(owner), spawnConfig_(std::move(spawnConfig)) {}

// A std::thread destroyed while joinable ends the program, so the threads are joined through Stop
// first. After an earlier Stop there is nothing left to join or close.
ControlServer::~ControlServer() {
    Stop();
}

bool ControlServer::Start(std::uint16_t port) {
    listener_ = platform::TcpListen(platform::LoopbackAddress(), port, &port_);
    if (listener_ == platform::kInvalidSocket) return false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void ControlServer::Stop() {
    {
        // Setting the flag and shutting down the open sockets under one lock leaves no gap for a
        // new connection: AcceptLoop checks the flag under the same lock before adding one. The
        // shutdown wakes threads that are waiting for data.
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
        for (auto& c : connections_) {
            if (!c->closed) platform::SocketShutdown(c->socket);
        }
    }
    // Once this thread has ended, nobody adds connections any more and the list taken below is
    // complete.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::list<std::shared_ptr<Connection>> all;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The list is moved out so that the joins run without the lock. Serve takes mu_ on its way
        // out, and joining it while holding mu_ would deadlock.
        all.swap(connections_);
    }
    for (auto& c : all) c->thread.join();
    // Closed last, because the accept thread uses the listener until it is joined.
    if (listener_ != platform::kInvalidSocket) platform::SocketClose(listener_);
    listener_ = platform::kInvalidSocket;
}

void ControlServer::AcceptLoop() {
    for (;;) {
        std::list<std::shared_ptr<Connection>> finished;
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (stopping_) return;
            for (auto it = connections_.begin(); it != connections_.end();) {
                if ((*it)->done) {
                    finished.push_back(*it);
                    it = connections_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // These threads have set done, their last step, so the joins are short. Reaping on every
        // round keeps ended connections from piling up.
        for (auto& c : finished) c->thread.join();
        // The wait is limited so that the loop gets back to the stop flag and the finished threads
        // even when nobody connects.
        const platform::SocketHandle s =
            platform::TcpAccept(listener_, static_cast<int>(spawnConfig_.waits.acceptPoll.count()));
        if (s == platform::kInvalidSocket) continue;
        std::lock_guard<std::mutex> lock(mu_);
        // Stop may have run during the wait, and its shutdown pass would have missed this socket,
        // so it is closed here.
        if (stopping_) {
            platform::SocketClose(s);
            return;
        }
        auto c = std::make_shared<Connection>();
        c->socket = s;
        connections_.push_back(c);
        // Started while mu_ is held. Serve needs mu_ before it can set done, so c->thread is
        // assigned before anyone could try to join it.
        c->thread = std::thread([this, c] { Serve(c); });
    }
}

// Handles one request line at a time. Each answer is any number of lines starting with "+", then
// one line with OK or ERROR.
void ControlServer::Serve(const std::shared_ptr<Connection>& connection) {
    const platform::SocketHandle s = connection->socket;
    platform::SocketSetNoDelay(s);
    std::unique_ptr<ModemSimulator> spawned;  // SPAWN's private simulator, ends with this link
    ModemSimulator* target = &owner_;
    std::string buffer;
    char chunk[4096];
    bool quit = false;
    while (!quit) {
        // A single receive may bring several requests or part of one, so complete lines are used
        // up from the buffer before more is read.
        const auto end = buffer.find('\n');
        if (end == std::string::npos) {
            if (buffer.size() > kMaxRequest) break;
            const long got = platform::SocketReceive(s, chunk, sizeof chunk);
            // Reached when the peer closes the link, on an error, or after Stop has shut the
            // socket down.
            if (got <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();

        std::string verb, rest, error;
        SplitRequest(line, &verb, &rest);
        std::string answer;
        bool ok = true;
        if (verb == "PING" || verb.empty()) {
        } else if (verb == "RESET") {
            target->Reset();
        } else if (verb == "SET") {
            std::string key, value;
            const auto gap = rest.find(' ');
            key = rest.substr(0, gap);
            value = gap == std::string::npos ? "" : rest.substr(gap + 1);
            ok = target->Set(key, value, &error);
        } else if (verb == "FAULT") {
            std::string name, args;
            SplitFault(rest, &name, &args);
            ok = target->Fault(name, args, &error);
        } else if (verb == "RECEIVED") {
            for (const auto& l : target->ReceivedLines()) answer += "+" + Escape(l) + "\n";
        } else if (verb == "CLEAR") {
            target->ClearReceived();
        } else if (verb == "NEGOTIATION") {
            for (const auto& a : target->NegotiationAnswers()) {
                answer +=
                    std::string("+") + CommandName(a.command) + " " + std::to_string(a.option);
                // Each data byte is sent as a decimal number. Without the cast to unsigned char, a
                // byte of 255 could appear as -1.
                for (char c : a.data) answer += " " + std::to_string(static_cast<unsigned char>(c));
                answer += "\n";
            }
        } else if (verb == "STATE") {
            for (const auto& kv : DescribeState(target->state())) {
                answer += "+" + kv.first + "=" + Escape(kv.second) + "\n";
            }
        } else if (verb == "MATCH") {
            // Secrets are compared here and never sent back.
            const auto gap = rest.find(' ');
            const std::string key = rest.substr(0, gap);
            std::string value;
            Unescape(gap == std::string::npos ? "" : rest.substr(gap + 1), &value);
            // secret points into this copy, so st has to stay alive until the comparison is done.
            const ModemState st = target->state();
            const std::string* secret = key == "pppoa.password"   ? &st.pppoa.password
                                        : key == "pppoe.password" ? &st.pppoe.password
                                                                  : nullptr;
            if (secret == nullptr) {
                ok = false;
                error = "MATCH takes pppoa.password or pppoe.password";
            } else {
                answer = *secret == value ? "+yes\n" : "+no\n";
            }
        } else if (verb == "SESSIONS") {
            answer = "+accepted=" + std::to_string(target->sessionsAccepted()) +
                     "\n+active=" + std::to_string(target->activeSessions()) + "\n";
        } else if (verb == "SPAWN") {
            if (spawned) {
                ok = false;
                error = "this connection already has a simulator";
            } else {
                SimulatorConfig cfg = spawnConfig_;
                cfg.port = 0;
                cfg.controlPort = -1;
                spawned = std::make_unique<ModemSimulator>(cfg);
                // target moves to the new simulator only after it has started, and later requests
                // then act on that one. After a failure target is unchanged and spawned is empty,
                // so SPAWN can be tried again.
                if (spawned->Start()) {
                    target = spawned.get();
                    answer = "+port=" + std::to_string(spawned->port()) + "\n";
                } else {
                    spawned.reset();
                    ok = false;
                    error = "cannot start a simulator";
                }
            }
        } else if (verb == "SHUTDOWN") {
            // Goes to the owner even after SPAWN has moved target. The loop carries on, so the OK
            // is still sent.
            owner_.RequestShutdown();
        } else if (verb == "QUIT") {
            // The loop tests this only after the answer has been sent, so QUIT gets its OK too.
            quit = true;
        } else if (verb == "HELP") {
            answer =
                "+PING | RESET | SET key value | FAULT name[=args] | RECEIVED | CLEAR | "
                "NEGOTIATION | STATE | MATCH key value | SESSIONS | SPAWN | SHUTDOWN | QUIT\n";
        } else {
            ok = false;
            error = "unknown request " + verb;
        }
        answer += ok ? "OK\n" : "ERROR " + Escape(error) + "\n";
        if (!platform::SocketSendAll(s, answer.data(), answer.size())) break;
    }
    if (spawned) spawned->Stop();
    {
        // Closing and marking happen under one lock, so Stop cannot shut down a handle that is
        // already closed and perhaps reused by the system.
        std::lock_guard<std::mutex> lock(mu_);
        connection->closed = true;
        platform::SocketClose(s);
    }
    // Set last and after mu_ is released, so whoever sees it can join this thread without waiting
    // for a lock.
    connection->done = true;
}

}  // namespace modem_sim
