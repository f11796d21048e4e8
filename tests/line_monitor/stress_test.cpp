// Several host threads read the status while cycles publish and monitoring stops and starts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "line_monitor/line_monitor.h"
#include "monitor_modem.h"
#include "monitor_test_support.h"
#include "platform/process_handles.h"
#include "platform/process_threads.h"
#include "platform/socket.h"

namespace line_monitor {
namespace {

using namespace std::chrono_literals;

TEST(LineMonitorStressTest, ReadersAlwaysSeeWholeRecords) {
    line_monitor_test::MonitorModem modem;
    ASSERT_TRUE(modem.Start());
    const line_monitor_test::SettingsFile settings("stress", modem.port(),
                                                   line_monitor_test::MonitorModem::kPrompt);
    MonitorWaits waits;
    waits.cyclePauseMs = 0;
    LineMonitor monitor(waits);
    ASSERT_EQ(TALLYR_OK, monitor.SetTelnetParam(settings.path(), nullptr, nullptr, nullptr));
    ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());

    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, filled{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!done.load()) {
                MonitorStatus status;
                std::memset(&status, 0x5A, sizeof status);
                const int result = monitor.GetCpeStatus(&status);
                if (result != 0 || status.upstream[0] == '\0') continue;
                filled.fetch_add(1);
                // Every cycle writes one number into both rates: halves would differ.
                if (std::strcmp(status.upstream, status.downstream) != 0 ||
                    std::strcmp(status.adslState, "UP") != 0) {
                    // A record left untouched under result 0 shows here as well.
                    torn.fetch_add(1);
                }
            }
        });
    }
    for (int round = 0; round < 5; ++round) {
        const int reports = modem.reports();
        ASSERT_TRUE(
            line_monitor_test::Eventually(10s, [&] { return modem.reports() >= reports + 5; }));
        ASSERT_FALSE(monitor.StopMonitoring());
        ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
    }
    ASSERT_TRUE(line_monitor_test::Eventually(10s, [&] { return filled.load() > 100; }));
    done.store(true);
    for (std::thread& reader : readers) reader.join();
    EXPECT_FALSE(monitor.StopMonitoring());
    EXPECT_EQ(0, torn.load());
}

// A loopback modem that misbehaves one way: it drops every connection after the first line it
// reads, or it accepts and stays silent until the monitor goes away.
class BadModem {
  public:
    enum class Kind { Drops, Silent };
    explicit BadModem(Kind kind) : kind_(kind) {
        platform::SocketStartup();
        listener_ = platform::TcpListen(platform::LoopbackAddress(), 0, &port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~BadModem() {
        stop_.store(true);
        thread_.join();
        platform::SocketClose(listener_);
        platform::SocketCleanup();
    }
    std::uint16_t port() const { return port_; }

  private:
    void Serve() {
        while (!stop_.load()) {
            const platform::SocketHandle client = platform::TcpAccept(listener_, 20);
            if (client == platform::kInvalidSocket) continue;
            if (kind_ == Kind::Drops) platform::SocketSendAll(client, "Nodra> ", 7);
            char buffer[64];
            // Drops: after the first bytes from the monitor. Silent: when the monitor closes.
            while (!stop_.load()) {
                if (!platform::SocketWaitReadable(client, 20)) continue;
                if (platform::SocketReceive(client, buffer, sizeof buffer) <= 0) break;
                if (kind_ == Kind::Drops) break;
            }
            platform::SocketClose(client);
        }
    }

    Kind kind_;
    platform::SocketHandle listener_ = platform::kInvalidSocket;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// 200 rounds of start, stop and unload against modems that answer, drop the connection, never
// complete the connection and stay silent, each stopped or unloaded at a different moment:
// no crash, and no descriptor or thread is left behind.
TEST(LineMonitorStressTest, TwoHundredStartStopUnloadRoundsLeaveNothingBehind) {
    line_monitor_test::MonitorModem answering;
    ASSERT_TRUE(answering.Start());
    BadModem dropping(BadModem::Kind::Drops);
    BadModem silent(BadModem::Kind::Silent);
    line_monitor_test::StalledListener stalled;
    const line_monitor_test::SettingsFile settings[] = {
        {"stress_answers", answering.port(), line_monitor_test::MonitorModem::kPrompt},
        {"stress_drops", dropping.port(), line_monitor_test::MonitorModem::kPrompt},
        {"stress_stalls", stalled.port(), line_monitor_test::MonitorModem::kPrompt},
        {"stress_silent", silent.port(), line_monitor_test::MonitorModem::kPrompt},
    };
    MonitorWaits waits;
    waits.cyclePauseMs = 5;
    waits.statusLockMs = 50;
    auto round = [&](int number) {
        SCOPED_TRACE(number);
        LineMonitor monitor(waits);
        monitor.sessionWaits().responseTimeoutMs = 300;
        monitor.sessionWaits().connectTimeoutMs = 2000;
        ASSERT_EQ(TALLYR_OK,
                  monitor.SetTelnetParam(settings[number % 4].path(), nullptr, nullptr, nullptr));
        ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
        std::this_thread::sleep_for(std::chrono::milliseconds(number % 7 * 5));
        MonitorStatus status;
        monitor.GetCpeStatus(&status);
        // Every other round stops first; the rest are unloaded while monitoring runs.
        if (number % 2 == 0) {
            ASSERT_FALSE(monitor.StopMonitoring());
        }
    };
    // What a process opens or starts once and keeps (the registry store read for the trace
    // switch, a system's own service thread under Wine) is there before counting: a few rounds
    // first.
    for (int number = 0; number < 8; ++number) round(number);
    std::this_thread::sleep_for(50ms);
    const int handlesBefore = platform::CountProcessHandles();
    const int threadsBefore = platform::CountProcessThreads();
    // -1: the system does not tell (Wine counts no handles); Linux always does.
    ASSERT_TRUE(handlesBefore > 0 || handlesBefore == -1);
    ASSERT_GT(threadsBefore, 0);

    for (int number = 0; number < 200; ++number) {
        round(number);
        if (HasFatalFailure()) return;
    }

    EXPECT_TRUE(line_monitor_test::Eventually(
        5s, [&] { return platform::CountProcessThreads() == threadsBefore; }))
        << platform::CountProcessThreads() << " threads, " << threadsBefore << " before";
    if (handlesBefore == -1) return;
    EXPECT_TRUE(line_monitor_test::Eventually(
        5s, [&] { return platform::CountProcessHandles() == handlesBefore; }))
        << platform::CountProcessHandles() << " handles, " << handlesBefore << " before";
}

}  // namespace
}  // namespace line_monitor
