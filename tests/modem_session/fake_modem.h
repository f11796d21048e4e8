// A tiny telnet peer on loopback for the session tests: each connection runs a test's script.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace modem_session_test {

// One accepted connection, seen from the modem's side.
class Peer {
  public:
    explicit Peer(platform::SocketHandle socket) : socket_(socket) {}

    void Send(const std::string& text) {
        platform::SocketSendAll(socket_, text.data(), text.size());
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
            char buffer[512];
            long n = platform::SocketReceive(socket_, buffer, sizeof(buffer));
            if (n <= 0) return false;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Raw bytes received within `timeoutMs` (for option replies); stops at `count` bytes.
    std::string ReadBytes(std::size_t count, int timeoutMs = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (pending_.size() < count && std::chrono::steady_clock::now() < end) {
            if (!platform::SocketWaitReadable(socket_, 50)) continue;
            char buffer[512];
            long n = platform::SocketReceive(socket_, buffer, sizeof(buffer));
            if (n <= 0) break;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
        std::string out = pending_.substr(0, count);
        pending_.erase(0, out.size());
        return out;
    }

    // True when the client closed the connection within `timeoutMs`.
    bool WaitClosed(int timeoutMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (!platform::SocketWaitReadable(socket_, 50)) continue;
            char buffer[512];
            long n = platform::SocketReceive(socket_, buffer, sizeof(buffer));
            if (n <= 0) return true;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
        return false;
    }

  private:
    platform::SocketHandle socket_;
    std::string pending_;
};

// A loopback listener that runs `script` for each connection on a thread of its own and
// closes the connection when the script returns.
class FakeModem {
  public:
    using Script = std::function<void(Peer&)>;

    explicit FakeModem(Script script) : script_(std::move(script)) {
        platform::SocketStartup();
        listener_ = platform::TcpListen(platform::LoopbackAddress(), 0, &port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeModem() {
        stop_.store(true);
        thread_.join();
        platform::SocketClose(listener_);
        platform::SocketCleanup();
    }
    std::uint16_t port() const { return port_; }
    int connections() const { return connections_.load(); }

  private:
    void Serve() {
        std::vector<std::thread> peers;
        while (!stop_.load()) {
            platform::SocketHandle s = platform::TcpAccept(listener_, 50);
            if (s == platform::kInvalidSocket) continue;
            connections_.fetch_add(1);
            peers.emplace_back([this, s] {
                Peer peer(s);
                script_(peer);
                platform::SocketClose(s);
            });
        }
        for (auto& t : peers) t.join();
    }

    Script script_;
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

}  // namespace modem_session_test
