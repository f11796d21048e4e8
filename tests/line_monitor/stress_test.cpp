// Several host threads read the status while cycles publish and monitoring stops and starts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "fake_modem.h"
#include "line_monitor/line_monitor.h"
#include "monitor_test_support.h"

namespace line_monitor {
namespace {

using namespace std::chrono_literals;

TEST(LineMonitorStressTest, ReadersAlwaysSeeWholeRecords) {
    line_monitor_test::FakeModem modem;
    ASSERT_TRUE(modem.Start());
    const line_monitor_test::SettingsFile settings("stress", modem.port(),
                                                   line_monitor_test::FakeModem::kPrompt);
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

}  // namespace
}  // namespace line_monitor
