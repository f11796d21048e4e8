// A plain HTTP server on loopback for the download tests: one scripted answer per connection.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace panoryx_test {

class HttpTestServer {
  public:
    enum class Mode {
        Answer,  // sends the scripted answer and closes
        Silent,  // accepts and never says a word until the server stops
        Late,    // says nothing for `pace`, then sends the scripted answer
        Drip,    // sends the first `dripFrom` bytes at once, then a byte every `pace`
    };

    HttpTestServer(std::string answer, Mode mode = Mode::Answer,
                   std::chrono::milliseconds pace = std::chrono::milliseconds(0),
                   std::size_t dripFrom = 0)
        : answer_(std::move(answer)), mode_(mode), pace_(pace), dripFrom_(dripFrom) {
        platform::SocketStartup();
        listener_ = platform::TcpListen(platform::LoopbackAddress(), 0, &port_);
        if (listener_ != platform::kInvalidSocket) thread_ = std::thread([this] { Run(); });
    }
    ~HttpTestServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ != platform::kInvalidSocket) platform::SocketClose(listener_);
        platform::SocketCleanup();
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    bool started() const { return listener_ != platform::kInvalidSocket; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int requests() const { return requests_; }
    // Answers a request for `path` (as in the request line) with `answer` instead of the
    // scripted one; set before the download starts.
    void AnswerPath(const std::string& path, std::string answer) {
        std::lock_guard<std::mutex> hold(mutex_);
        byPath_[path] = std::move(answer);
    }
    // The paths asked, in order.
    std::vector<std::string> paths() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return paths_;
    }
    // True once a whole scripted answer has been sent.
    bool answerComplete() const { return answerComplete_; }

  private:
    void Run() {
        while (!stop_) {
            const platform::SocketHandle client = platform::TcpAccept(listener_, 100);
            if (client == platform::kInvalidSocket) continue;
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos && !stop_ &&
                   platform::SocketWaitReadable(client, 100)) {
                const long got = platform::SocketReceive(client, buffer, sizeof buffer);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            if (request.find("\r\n\r\n") != std::string::npos) ++requests_;
            const std::string answer = AnswerTo(request);
            if (mode_ == Mode::Answer) {
                platform::SocketSendAll(client, answer.data(), answer.size());
                answerComplete_ = true;
            } else if (mode_ == Mode::Late) {
                if (Wait(pace_) &&
                    platform::SocketSendAll(client, answer_.data(), answer_.size())) {
                    answerComplete_ = true;
                }
            } else if (mode_ == Mode::Drip) {
                const std::size_t first = dripFrom_ < answer_.size() ? dripFrom_ : answer_.size();
                bool sent = platform::SocketSendAll(client, answer_.data(), first);
                for (std::size_t at = first; sent && at < answer_.size(); ++at) {
                    sent = Wait(pace_) && platform::SocketSendAll(client, answer_.data() + at, 1);
                }
                if (sent) answerComplete_ = true;
            } else {
                while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            platform::SocketShutdown(client);
            platform::SocketClose(client);
        }
    }

    // The answer for the path of `request`'s first line, noted among the paths asked.
    std::string AnswerTo(const std::string& request) {
        const std::size_t start = request.find(' ');
        const std::size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
        const std::string path =
            end == std::string::npos ? std::string() : request.substr(start + 1, end - start - 1);
        std::lock_guard<std::mutex> hold(mutex_);
        if (path.empty()) return answer_;
        paths_.push_back(path);
        const auto found = byPath_.find(path);
        return found != byPath_.end() ? found->second : answer_;
    }

    // Waits `length`; false when the server stopped meanwhile.
    bool Wait(std::chrono::milliseconds length) {
        const auto end = std::chrono::steady_clock::now() + length;
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !stop_;
    }

    std::string answer_;
    Mode mode_;
    std::chrono::milliseconds pace_;
    std::size_t dripFrom_;
    std::atomic<bool> answerComplete_{false};
    std::uint16_t port_ = 0;
    platform::SocketHandle listener_ = platform::kInvalidSocket;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::map<std::string, std::string> byPath_;
    std::vector<std::string> paths_;
    std::thread thread_;
};

}  // namespace panoryx_test
