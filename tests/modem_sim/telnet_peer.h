// A small telnet client for the simulator's tests: answers options like the kit, reads with limits.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/socket.h"

namespace modem_sim_test {

class TelnetPeer {
  public:
    // `answer`: reply to option requests like the kit's client (DO ECHO, DONT 3, WILL 24,
    // IS NVT, WONT 31); false: a raw client that never answers.
    explicit TelnetPeer(bool answer = true) : answer_(answer) {}
    ~TelnetPeer() { Close(); }

    bool Connect(std::uint16_t port) {
        socket_ = platform::TcpConnect(platform::LoopbackAddress(), port);
        return socket_ != platform::kInvalidSocket;
    }
    void Close() {
        if (socket_ != platform::kInvalidSocket) platform::SocketClose(socket_);
        socket_ = platform::kInvalidSocket;
    }

    // Reads until the decoded text holds `pattern` (after what earlier calls consumed) or the
    // time is up. Everything up to and including the pattern is consumed and returned.
    bool ReadUntil(const std::string& pattern, std::string* got = nullptr,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto at = text_.find(pattern);
            if (at != std::string::npos) {
                if (got != nullptr) *got = text_.substr(0, at + pattern.size());
                text_.erase(0, at + pattern.size());
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) {
                if (got != nullptr) *got = text_;
                return false;
            }
        }
    }

    // Reads whatever arrives within `ms` of quiet; false when the peer closed.
    bool Drain(int ms) {
        while (platform::SocketWaitReadable(socket_, ms)) {
            if (!ReadSome(0)) return false;
        }
        return true;
    }

    // True when the peer closes within `ms`.
    bool WaitClosed(int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!platform::SocketWaitReadable(socket_, 50)) continue;
            if (!ReadSome(0)) return true;
        }
        return false;
    }

    void Send(const std::string& bytes) {
        platform::SocketSendAll(socket_, bytes.data(), bytes.size());
    }
    void SendLine(const std::string& line) { Send(line + "\r"); }

    const std::string& text() const { return text_; }  // decoded, not yet consumed
    const std::string& raw() const { return raw_; }    // every byte received
    void ClearText() { text_.clear(); }

  private:
    // One receive; false when the peer closed or failed.
    bool ReadSome(int waitMs) {
        if (waitMs > 0 && !platform::SocketWaitReadable(socket_, waitMs)) return true;
        char buffer[4096];
        const long got = platform::SocketReceive(socket_, buffer, sizeof buffer);
        if (got <= 0) return false;
        raw_.append(buffer, static_cast<std::size_t>(got));
        for (long i = 0; i < got; ++i) Decode(static_cast<std::uint8_t>(buffer[i]));
        return true;
    }

    void Decode(std::uint8_t b) {
        switch (state_) {
            case 0:  // data
                if (b == 255) {
                    state_ = 1;
                } else {
                    text_.push_back(static_cast<char>(b));
                }
                break;
            case 1:  // after IAC
                if (b == 255) {
                    text_.push_back(static_cast<char>(b));
                    state_ = 0;
                } else if (b == 250) {
                    state_ = 3;
                    sub_.clear();
                } else if (b >= 251) {
                    command_ = b;
                    state_ = 2;
                } else {
                    state_ = 0;
                }
                break;
            case 2:  // option
                Answer(command_, b);
                state_ = 0;
                break;
            case 3:  // subnegotiation
                if (b == 255) {
                    state_ = 4;
                } else {
                    sub_.push_back(static_cast<char>(b));
                }
                break;
            case 4:  // IAC in a subnegotiation
                if (b == 240) {
                    if (answer_ && sub_.size() >= 2 && sub_[0] == 24 && sub_[1] == 1) {
                        Send(std::string("\xff\xfa\x18\x00NVT\xff\xf0", 9));
                    }
                    state_ = 0;
                } else {
                    state_ = 3;
                }
                break;
        }
    }

    void Answer(std::uint8_t command, std::uint8_t option) {
        if (!answer_) return;
        std::uint8_t reply = 0;
        if (command == 251) reply = option == 1 ? 253 : 254;   // WILL: DO ECHO, DONT others
        if (command == 253) reply = option == 24 ? 251 : 252;  // DO: WILL TTYPE, WONT others
        if (reply == 0) return;
        if (command == 251 && option == 1 && echoAgreed_) return;
        if (command == 251 && option == 1) echoAgreed_ = true;
        const char bytes[] = {'\xff', static_cast<char>(reply), static_cast<char>(option)};
        Send(std::string(bytes, 3));
    }

    bool answer_;
    platform::SocketHandle socket_ = platform::kInvalidSocket;
    std::string text_;
    std::string raw_;
    std::string sub_;
    int state_ = 0;
    std::uint8_t command_ = 0;
    bool echoAgreed_ = false;
};

}  // namespace modem_sim_test
