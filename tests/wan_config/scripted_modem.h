// A tiny telnet peer on loopback that plays fixed steps, for answers cut into chosen chunks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace confyr_test {

// Serves one connection: each step either sends bytes (one send: one chunk on loopback),
// waits for a line ending in a carriage return, or pauses. Then it waits for the peer to
// close. Asks for no login and no options.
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

    explicit ScriptedModem(std::vector<Step> steps) : steps_(std::move(steps)) {
        platform::SocketStartup();
        listener_ = platform::TcpListen(platform::LoopbackAddress(), 0, &port_);
        if (listener_ != platform::kInvalidSocket) thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedModem() {
        if (thread_.joinable()) thread_.join();
        if (listener_ != platform::kInvalidSocket) platform::SocketClose(listener_);
        platform::SocketCleanup();
    }

    std::uint16_t port() const { return port_; }
    // The lines received, after the connection ended (the destructor or Join waits for it).
    std::vector<std::string> Lines() {
        Join();
        return lines_;
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

  private:
    void Serve() {
        const platform::SocketHandle s = platform::TcpAccept(listener_, 10000);
        if (s == platform::kInvalidSocket) return;
        std::string pending;
        bool open = true;
        for (const Step& step : steps_) {
            if (!open) break;
            switch (step.kind) {
                case Step::Send:
                    platform::SocketSendAll(s, step.bytes.data(), step.bytes.size());
                    break;
                case Step::Pause:
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                    break;
                case Step::ReadLine:
                    open = ReadLine(s, &pending);
                    break;
            }
        }
        // Record what else arrives until the peer closes (bounded).
        while (open && platform::SocketWaitReadable(s, 15000)) open = ReadLine(s, &pending);
        platform::SocketClose(s);
    }

    bool ReadLine(platform::SocketHandle s, std::string* pending) {
        for (;;) {
            const std::size_t end = pending->find('\r');
            if (end != std::string::npos) {
                lines_.push_back(pending->substr(0, end));
                pending->erase(0, end + 1);
                return true;
            }
            char buffer[256];
            if (!platform::SocketWaitReadable(s, 15000)) return false;
            const long n = platform::SocketReceive(s, buffer, sizeof buffer);
            if (n <= 0) return false;
            pending->append(buffer, static_cast<std::size_t>(n));
        }
    }

    std::vector<Step> steps_;
    platform::SocketHandle listener_ = platform::kInvalidSocket;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::vector<std::string> lines_;
};

}  // namespace confyr_test
