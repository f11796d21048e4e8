// A minimal modem on loopback for the monitor's own tests: a prompt, the three status reports
// with values that change every cycle, and nothing else.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/socket.h"

namespace line_monitor_test {

// One session at a time; no login asked. The prompt is "Nodra> ". Every "mon" report carries
// the number of the report as its upstream and downstream rate, so a status copied in halves
// shows two different numbers.
class FakeModem {
  public:
    static constexpr const char* kPrompt = "Nodra> ";

    ~FakeModem() { Stop(); }
    bool Start();
    void Stop();
    std::uint16_t port() const { return port_; }
    int sessions() const { return sessions_.load(); }
    int reports() const { return reports_.load(); }
    int commands() const { return commands_.load(); }  // lines received, all sessions

  private:
    void Serve();
    void Talk(platform::SocketHandle client);

    platform::SocketHandle listener_ = platform::kInvalidSocket;
    std::uint16_t port_ = 0;
    bool started_ = false;  // the socket service was started
    std::atomic<bool> stop_{false};
    std::atomic<int> sessions_{0};
    std::atomic<int> reports_{0};
    std::atomic<int> commands_{0};
    std::thread thread_;
};

}  // namespace line_monitor_test
