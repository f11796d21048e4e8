// The monitor's tests' modem: the tests' fake modem with a script that answers the three status
// commands with values that change every cycle, and nothing else.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "fake_modem.h"

namespace line_monitor_test {

// One session at a time; no login asked. The prompt is "Nodra> ". Every "mon" report carries
// the number of the report as its upstream and downstream rate, so a status copied in halves
// shows two different numbers.
class MonitorModem {
  public:
    static constexpr const char* kPrompt = "Nodra> ";

    ~MonitorModem() { Stop(); }
    bool Start();
    void Stop();
    std::uint16_t port() const { return modem_ != nullptr ? modem_->port() : 0; }
    int sessions() const { return modem_ != nullptr ? modem_->connections() : 0; }
    int reports() const { return reports_.load(); }
    int commands() const { return commands_.load(); }  // lines received, all sessions

  private:
    void Talk(kit_test::Peer& peer);

    std::unique_ptr<kit_test::FakeModem> modem_;
    std::atomic<int> reports_{0};
    std::atomic<int> commands_{0};
};

}  // namespace line_monitor_test
