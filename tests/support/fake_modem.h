// The tests' one fake modem: a loopback listener that runs a test's script for each connection,
// the peer that such a script talks through, and scripts made of fixed steps.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/socket.h"

namespace kit_test {

// One accepted connection, seen from the modem's side.
class Peer {
  public:
    Peer(platform::SocketHandle socket, const std::atomic<bool>* stopping)
        : socket_(socket), stopping_(stopping) {}

    platform::SocketHandle socket() const { return socket_; }
    // True once the fake modem is being stopped: a script that would run on ends.
    bool Stopping() const { return stopping_ != nullptr && stopping_->load(); }

    bool Send(const std::string& text) {
        return platform::SocketSendAll(socket_, text.data(), text.size());
    }

    // The next line up to the Enter byte (not included). False when the client closed the
    // connection or nothing came within `timeoutMs`.
    bool ReadLine(std::string* line, unsigned char enter = 13, int timeoutMs = 15000) {
        line->clear();
        for (;;) {
            if (!pending_.empty()) {
                std::size_t at = pending_.find(static_cast<char>(enter));
                if (at != std::string::npos) {
                    *line = pending_.substr(0, at);
                    pending_.erase(0, at + 1);
                    return true;
                }
            }
            if (!platform::SocketWaitReadable(socket_, timeoutMs)) return false;
            if (!ReceiveSome()) return false;
        }
    }

    // Raw bytes received within `timeoutMs` (for option replies); stops at `count` bytes.
    std::string ReadBytes(std::size_t count, int timeoutMs = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (pending_.size() < count && std::chrono::steady_clock::now() < end) {
            if (!platform::SocketWaitReadable(socket_, 50)) continue;
            if (!ReceiveSome()) break;
        }
        std::string out = pending_.substr(0, count);
        pending_.erase(0, out.size());
        return out;
    }

    // Whatever arrived so far, waiting at most `timeoutMs` for the first bytes; false when the
    // client closed the connection.
    bool ReadAvailable(std::string* bytes, int timeoutMs) {
        if (pending_.empty() && platform::SocketWaitReadable(socket_, timeoutMs) &&
            !ReceiveSome()) {
            return false;
        }
        bytes->swap(pending_);
        pending_.clear();
        return true;
    }

    // True when the client closed the connection within `timeoutMs`.
    bool WaitClosed(int timeoutMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (!platform::SocketWaitReadable(socket_, 50)) continue;
            if (!ReceiveSome()) return true;
        }
        return false;
    }

  private:
    bool ReceiveSome() {
        char buffer[512];
        const long n = platform::SocketReceive(socket_, buffer, sizeof(buffer));
        if (n <= 0) return false;
        pending_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    platform::SocketHandle socket_;
    const std::atomic<bool>* stopping_;
    std::string pending_;
};

// A loopback listener that runs `script` for each connection and closes the connection when
// the script returns. Concurrent: each connection on a thread of its own. OneAtATime: the
// connections are served in turn, the next one accepted when the script of the last returned.
class FakeModem {
  public:
    using Script = std::function<void(Peer&)>;
    enum class Sessions { Concurrent, OneAtATime };

    explicit FakeModem(Script script, Sessions sessions = Sessions::Concurrent)
        : script_(std::move(script)), sessions_(sessions) {
        started_ = platform::SocketStartup();
        listener_ = platform::TcpListen(platform::LoopbackAddress(), 0, &port_);
        if (listener_ != platform::kInvalidSocket) thread_ = std::thread([this] { Serve(); });
    }
    ~FakeModem() {
        Stop();
        if (started_) platform::SocketCleanup();
    }
    FakeModem(const FakeModem&) = delete;
    FakeModem& operator=(const FakeModem&) = delete;

    bool listening() const { return listener_ != platform::kInvalidSocket; }
    std::uint16_t port() const { return port_; }
    int connections() const { return connections_.load(); }

    // Accepts no more connections and waits for the scripts that run to return.
    void Stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        if (listener_ != platform::kInvalidSocket) platform::SocketClose(listener_);
        listener_ = platform::kInvalidSocket;
    }

  private:
    void Serve() {
        std::vector<std::thread> peers;
        while (!stop_.load()) {
            platform::SocketHandle s = platform::TcpAccept(listener_, 50);
            if (s == platform::kInvalidSocket) continue;
            connections_.fetch_add(1);
            auto session = [this, s] {
                Peer peer(s, &stop_);
                script_(peer);
                platform::SocketClose(s);
            };
            if (sessions_ == Sessions::OneAtATime) {
                session();
            } else {
                peers.emplace_back(session);
            }
        }
        for (auto& t : peers) t.join();
    }

    Script script_;
    Sessions sessions_;
    bool started_ = false;
    platform::SocketHandle listener_ = platform::kInvalidSocket;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// Lines a fake modem received, shared with the test thread.
class LineLog {
  public:
    void Add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A modem that plays fixed steps on one connection, for answers cut into chosen chunks: each
// step sends bytes (one send: one chunk on loopback), waits for a line ending in a carriage
// return, or pauses; then it records what else arrives until the client closes. Asks for no
// login and no options.
class ScriptedModem {
  public:
    struct Step {
        enum Kind { Send, ReadLine, Pause } kind;
        std::string bytes;
        int ms = 0;
    };
    static Step Send(std::string bytes) { return {Step::Send, std::move(bytes), 0}; }
    static Step ReadLine() { return {Step::ReadLine, "", 0}; }
    static Step Pause(int ms) { return {Step::Pause, "", ms}; }

    explicit ScriptedModem(std::vector<Step> steps)
        : modem_([this, steps = std::move(steps)](Peer& peer) { Play(steps, peer); },
                 FakeModem::Sessions::OneAtATime) {}

    std::uint16_t port() const { return modem_.port(); }
    // The lines received, after the connection ended (Join waits for it).
    std::vector<std::string> Lines() {
        Join();
        return lines_.Lines();
    }
    void Join() { modem_.Stop(); }

  private:
    void Play(const std::vector<Step>& steps, Peer& peer) {
        std::string line;
        bool open = true;
        for (const Step& step : steps) {
            if (!open) break;
            switch (step.kind) {
                case Step::Send:
                    peer.Send(step.bytes);
                    break;
                case Step::Pause:
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                    break;
                case Step::ReadLine:
                    open = peer.ReadLine(&line);
                    if (open) lines_.Add(line);
                    break;
            }
        }
        while (open && peer.ReadLine(&line)) lines_.Add(line);
    }

    LineLog lines_;
    FakeModem modem_;  // last: its sessions end before the log goes
};

}  // namespace kit_test
