// LineMonitor with shortened waits against a minimal loopback modem: publishing, the status
// lock, stopping and starting again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "line_monitor/line_monitor.h"
#include "monitor_modem.h"
#include "monitor_test_support.h"

namespace line_monitor {
namespace {

using line_monitor_test::Eventually;
using line_monitor_test::MonitorModem;
using line_monitor_test::SettingsFile;
using namespace std::chrono_literals;

MonitorWaits Short() {
    MonitorWaits waits;
    waits.cyclePauseMs = 10;
    waits.statusLockMs = 50;
    return waits;
}

// Holds a status lock on a thread of its own for as long as it lives: a Windows mutex is owned
// by a thread, and the thread that holds it may take it again.
class HeldElsewhere {
  public:
    template <typename Lock>
    explicit HeldElsewhere(Lock& lock) {
        thread_ = std::thread([this, &lock] {
            std::unique_lock<Lock> held(lock);
            std::unique_lock<std::mutex> guard(mutex_);
            taken_ = true;
            changed_.notify_all();
            changed_.wait(guard, [this] { return release_; });
        });
        std::unique_lock<std::mutex> guard(mutex_);
        changed_.wait(guard, [this] { return taken_; });
    }
    ~HeldElsewhere() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            release_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool taken_ = false;
    bool release_ = false;
    std::thread thread_;
};

class LineMonitorTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(modem.Start()); }
    SettingsFile Settings() {
        return SettingsFile(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                            modem.port(), MonitorModem::kPrompt);
    }
    MonitorModem modem;
};

TEST_F(LineMonitorTest, CyclesKeepPublishingAfterThePause) {
    LineMonitor monitor(Short());
    const SettingsFile settings = Settings();
    ASSERT_EQ(TALLYR_OK, monitor.SetTelnetParam(settings.path(), nullptr, nullptr, nullptr));
    ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
    MonitorStatus status{};
    ASSERT_TRUE(Eventually(5s, [&] {
        return monitor.GetCpeStatus(&status) == 0 && std::string(status.upstream) == "3";
    }));
    EXPECT_STREQ("UP", status.adslState);
    EXPECT_STREQ("CONNECTED", status.pppoeState);
    EXPECT_STREQ("8/35", status.pppoeInterface2);
    EXPECT_FALSE(monitor.StopMonitoring());
    EXPECT_EQ(TALLYR_SESSION_ENDED, monitor.GetCpeStatus(&status));
}

TEST_F(LineMonitorTest, StatusLockThatCannotBeTakenLeavesEveryRecordWhole) {
    LineMonitor monitor(Short());
    const SettingsFile settings = Settings();
    ASSERT_EQ(TALLYR_OK, monitor.SetTelnetParam(settings.path(), nullptr, nullptr, nullptr));
    ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
    MonitorStatus status{};
    ASSERT_TRUE(Eventually(
        5s, [&] { return monitor.GetCpeStatus(&status) == 0 && status.upstream[0] != '\0'; }));
    {
        HeldElsewhere held(monitor.statusLockForTest());
        MonitorStatus untouched;
        std::memset(&untouched, 0x5A, sizeof untouched);
        EXPECT_EQ(kStatusBusy, monitor.GetCpeStatus(&untouched));
        EXPECT_EQ(0x5A, reinterpret_cast<unsigned char*>(&untouched)[0]);
        // A start that cannot clear the record does not go on either.
        EXPECT_EQ(TALLYR_ALREADY_RUNNING, monitor.StartMonitoring());
        // Cycles that cannot publish go on and skip their record.
        const int reports = modem.reports();
        ASSERT_TRUE(Eventually(5s, [&] { return modem.reports() >= reports + 2; }));
    }
    MonitorStatus after{};
    ASSERT_TRUE(Eventually(5s, [&] {
        return monitor.GetCpeStatus(&after) == 0 &&
               std::strcmp(after.upstream, status.upstream) != 0;
    }));
    EXPECT_STREQ(after.upstream, after.downstream);
    EXPECT_FALSE(monitor.StopMonitoring());
}

TEST_F(LineMonitorTest, StatusLockWaitsItsRealFiveSecondsBeforeGivingUp) {
    LineMonitor monitor;  // the real 5000 ms status lock wait
    const SettingsFile settings = Settings();
    ASSERT_EQ(TALLYR_OK, monitor.SetTelnetParam(settings.path(), nullptr, nullptr, nullptr));
    ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
    HeldElsewhere held(monitor.statusLockForTest());
    MonitorStatus status{};
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(kStatusBusy, monitor.GetCpeStatus(&status));
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_GE(waited, 4900ms);
    EXPECT_LT(waited, 8s);
}

TEST_F(LineMonitorTest, StopDuringThePauseReturnsAtOnceWithTheRealPause) {
    LineMonitor monitor;  // the real 3000 ms pause between cycles
    const SettingsFile settings = Settings();
    ASSERT_EQ(TALLYR_OK, monitor.SetTelnetParam(settings.path(), nullptr, nullptr, nullptr));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
    MonitorStatus status{};
    ASSERT_TRUE(Eventually(
        5s, [&] { return monitor.GetCpeStatus(&status) == 0 && status.upstream[0] != '\0'; }));
    // The second cycle starts only after the pause.
    ASSERT_TRUE(Eventually(6s, [&] { return modem.reports() >= 2; }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2900ms);
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_FALSE(monitor.StopMonitoring());
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
}

TEST_F(LineMonitorTest, RepeatedStartAndStopEachEndWithEleven) {
    LineMonitor monitor(Short());
    const SettingsFile settings = Settings();
    ASSERT_EQ(TALLYR_OK, monitor.SetTelnetParam(settings.path(), nullptr, nullptr, nullptr));
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring()) << round;
        if (round % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(round));
        ASSERT_FALSE(monitor.StopMonitoring()) << round;
        MonitorStatus status{};
        ASSERT_EQ(TALLYR_SESSION_ENDED, monitor.GetCpeStatus(&status)) << round;
    }
}

TEST_F(LineMonitorTest, SettingsTakenWhileRunningServeTheNextStartOnly) {
    LineMonitor monitor(Short());
    const SettingsFile settings = Settings();
    ASSERT_EQ(TALLYR_OK, monitor.SetTelnetParam(settings.path(), nullptr, nullptr, nullptr));
    ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
    // 127.0.0.2 has no modem listening: only the next session goes there.
    ASSERT_EQ(TALLYR_OK, monitor.SetTelnetParam(settings.path(), "127.0.0.2", nullptr, nullptr));
    const int reports = modem.reports();
    ASSERT_TRUE(Eventually(5s, [&] { return modem.reports() >= reports + 3; }));
    MonitorStatus status{};
    EXPECT_EQ(TALLYR_OK, monitor.GetCpeStatus(&status));
    EXPECT_FALSE(monitor.StopMonitoring());
    ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
    EXPECT_TRUE(
        Eventually(5s, [&] { return monitor.GetCpeStatus(&status) == TALLYR_NO_CONNECTION; }));
}

TEST_F(LineMonitorTest, EveryRecordComesWithTheNumberOfTheCycleThatPublishedIt) {
    LineMonitor monitor(Short());
    const SettingsFile settings = Settings();
    ASSERT_EQ(TALLYR_OK, monitor.SetTelnetParam(settings.path(), nullptr, nullptr, nullptr));
    ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
    MonitorStatus status{};
    unsigned long cycle = 99;
    // The modem numbers its reports from 1, one per cycle: record and number must agree.
    for (int read = 0; read < 200; ++read) {
        ASSERT_EQ(TALLYR_OK, monitor.GetCpeStatusCycle(&status, &cycle));
        if (cycle == 0) {
            EXPECT_STREQ("", status.upstream);
        } else {
            ASSERT_EQ(std::to_string(cycle), status.upstream);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(Eventually(
        5s, [&] { return monitor.GetCpeStatusCycle(&status, &cycle) == 0 && cycle >= 3; }));
    EXPECT_EQ(TALLYR_OK, monitor.GetCpeStatusCycle(&status, nullptr));
    // A new start counts from the beginning again.
    EXPECT_FALSE(monitor.StopMonitoring());
    cycle = 77;
    EXPECT_EQ(TALLYR_SESSION_ENDED, monitor.GetCpeStatusCycle(&status, &cycle));
    EXPECT_EQ(77u, cycle);
    ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
    ASSERT_TRUE(Eventually(
        5s, [&] { return monitor.GetCpeStatusCycle(&status, &cycle) == 0 && cycle >= 1; }));
    EXPECT_LE(cycle, 3u);
    EXPECT_FALSE(monitor.StopMonitoring());
}

// The modem numbers its "mon" reports from 1, one per cycle, so a record's upstream rate is
// the number of the cycle that read it: the number given with a record must be that one.
void ExpectNumberMatchesRecord(LineMonitor& monitor, unsigned long* cycle) {
    MonitorStatus status{};
    ASSERT_EQ(TALLYR_OK, monitor.GetCpeStatusCycle(&status, cycle));
    EXPECT_EQ(std::to_string(*cycle), status.upstream);
}

TEST_F(LineMonitorTest, ACycleWhosePublicationWasSkippedStillCounts) {
    LineMonitor monitor(Short());
    const SettingsFile settings = Settings();
    ASSERT_EQ(TALLYR_OK, monitor.SetTelnetParam(settings.path(), nullptr, nullptr, nullptr));
    ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
    MonitorStatus status{};
    unsigned long cycle = 0;
    ASSERT_TRUE(Eventually(
        5s, [&] { return monitor.GetCpeStatusCycle(&status, &cycle) == 0 && cycle >= 1; }));
    int skippedFrom = 0;
    {
        HeldElsewhere held(monitor.statusLockForTest());
        skippedFrom = modem.reports();
        // Two whole cycles complete while the host holds the lock: both go unpublished.
        ASSERT_TRUE(Eventually(10s, [&] { return modem.reports() >= skippedFrom + 3; }));
    }
    ASSERT_TRUE(Eventually(5s, [&] {
        return monitor.GetCpeStatusCycle(&status, &cycle) == 0 &&
               cycle > static_cast<unsigned long>(skippedFrom + 1);
    }));
    ExpectNumberMatchesRecord(monitor, &cycle);
    EXPECT_FALSE(monitor.StopMonitoring());
}

TEST_F(LineMonitorTest, ARefusedSecondStartKeepsTheRunningSessionsCount) {
    LineMonitor monitor(Short());
    const SettingsFile settings = Settings();
    ASSERT_EQ(TALLYR_OK, monitor.SetTelnetParam(settings.path(), nullptr, nullptr, nullptr));
    ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
    MonitorStatus status{};
    unsigned long before = 0;
    ASSERT_TRUE(Eventually(
        5s, [&] { return monitor.GetCpeStatusCycle(&status, &before) == 0 && before >= 2; }));
    ASSERT_EQ(TALLYR_ALREADY_RUNNING, monitor.StartMonitoring());
    unsigned long cycle = 0;
    ASSERT_EQ(TALLYR_OK, monitor.GetCpeStatusCycle(&status, &cycle));
    EXPECT_GE(cycle, before);  // never back to 0 within the session
    ASSERT_TRUE(Eventually(5s, [&] {
        return monitor.GetCpeStatusCycle(&status, &cycle) == 0 && status.upstream[0] != '\0';
    }));
    EXPECT_GT(cycle, before);
    ExpectNumberMatchesRecord(monitor, &cycle);
    EXPECT_FALSE(monitor.StopMonitoring());
}

// On Windows the status lock is the named mutex "Monitoring NodraV7K8": whoever holds that name
// holds the monitor's record. On Linux it is the monitor's own lock.
TEST_F(LineMonitorTest, TheStatusLockIsTheNamedMutexWhereTheSystemNamesIt) {
    LineMonitor monitor(Short());
    const SettingsFile settings = Settings();
    ASSERT_EQ(TALLYR_OK, monitor.SetTelnetParam(settings.path(), nullptr, nullptr, nullptr));
    ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
    StatusLock sameName("Monitoring NodraV7K8");
    {
        HeldElsewhere held(sameName);
        MonitorStatus status{};
        EXPECT_EQ(platform::kStatusMutexIsNamed ? kStatusBusy : TALLYR_OK,
                  monitor.GetCpeStatus(&status));
    }
    MonitorStatus status{};
    EXPECT_EQ(TALLYR_OK, monitor.GetCpeStatus(&status));
    EXPECT_FALSE(monitor.StopMonitoring());
}

// A stop asked during the pause between cycles ends the session before anything more is sent:
// the connection is shut first, the pause woken after.
TEST_F(LineMonitorTest, AStopDuringThePauseSendsNothingMore) {
    MonitorWaits waits = Short();
    waits.cyclePauseMs = 1000;
    LineMonitor monitor(waits);
    const SettingsFile settings = Settings();
    ASSERT_EQ(TALLYR_OK, monitor.SetTelnetParam(settings.path(), nullptr, nullptr, nullptr));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const int start = modem.commands();
        ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
        // A cycle is seven commands; the last of them has been answered: the monitor pauses.
        ASSERT_TRUE(Eventually(5s, [&] { return modem.commands() - start == 7; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(7, modem.commands() - start);
        ASSERT_FALSE(monitor.StopMonitoring());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(7, modem.commands() - start);
    }
}

// A connection attempt that never completes (the modem's accept queue is full) is reached by
// StopMonitoring and by unloading at once.
TEST(LineMonitorNoModemTest, StopAndUnloadReachAConnectionThatNeverCompletes) {
    line_monitor_test::StalledListener stalled;
    const SettingsFile settings("stalled_connect", stalled.port(), MonitorModem::kPrompt);
    MonitorStatus status{};
    auto monitor = std::make_unique<LineMonitor>(Short());
    ASSERT_EQ(TALLYR_OK, monitor->SetTelnetParam(settings.path(), nullptr, nullptr, nullptr));
    ASSERT_EQ(TALLYR_OK, monitor->StartMonitoring());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto stopping = std::chrono::steady_clock::now();
    EXPECT_FALSE(monitor->StopMonitoring());
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1s);
    const int result = monitor->GetCpeStatus(&status);
    EXPECT_TRUE(result == TALLYR_SESSION_ENDED || result == TALLYR_NO_CONNECTION) << result;

    ASSERT_EQ(TALLYR_OK, monitor->StartMonitoring());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stopping = std::chrono::steady_clock::now();
    monitor.reset();  // unloading: ends the attempt and waits for the thread's end
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1s);
}

// An address passed by the host that does not fit is refused, not cut: the cut name is never
// dialled.
TEST(LineMonitorNoModemTest, AnAddressTooLongToKeepIsRefusedAndNeverDialled) {
    MonitorModem modem;
    ASSERT_TRUE(modem.Start());
    const SettingsFile settings("long_address", modem.port(), MonitorModem::kPrompt);
    LineMonitor monitor(Short());
    // Cut to 19 characters this would be 127.0.0.1, the modem's own address.
    ASSERT_EQ(TALLYR_ADDRESS_INVALID,
              monitor.SetTelnetParam(settings.path(), "127.0.0.1          x", nullptr, nullptr));
    ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
    MonitorStatus status{};
    EXPECT_TRUE(
        Eventually(5s, [&] { return monitor.GetCpeStatus(&status) == TALLYR_NO_CONNECTION; }));
    EXPECT_EQ(0, modem.sessions());
}

// The unloading's wait for the session is bounded. Here the thread waits for the status lock,
// which the host holds, longer than the unloading may wait: the unloading returns all the same,
// and the thread, left to end on its own, still finds the state it shares with the library.
TEST(LineMonitorNoModemTest, UnloadingWaitsForTheSessionAtMostItsBound) {
    MonitorModem modem;
    ASSERT_TRUE(modem.Start());
    const SettingsFile settings("bounded_unload", modem.port(), MonitorModem::kPrompt);
    MonitorWaits waits = Short();
    waits.statusLockMs = 60000;  // the thread's publication waits the whole test
    waits.unloadPollMs = 20;
    waits.unloadPolls = 3;
    auto monitor = std::make_unique<LineMonitor>(waits);
    ASSERT_EQ(TALLYR_OK, monitor->SetTelnetParam(settings.path(), nullptr, nullptr, nullptr));
    ASSERT_EQ(TALLYR_OK, monitor->StartMonitoring());
    ASSERT_TRUE(Eventually(5s, [&] { return modem.reports() >= 1; }));
    std::atomic<bool> unloaded{false};
    std::thread unloading;
    int sent = 0;
    {
        HeldElsewhere held(monitor->statusLockForTest());
        // Seven commands a cycle; the prompt after the seventh ("home") sends the thread into
        // the wait, and the count stands still there.
        ASSERT_TRUE(Eventually(5s, [&] {
            sent = modem.commands();
            if (sent % 7 != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return modem.commands() == sent;
        }));
        unloading = std::thread([&] {
            monitor.reset();
            unloaded = true;
        });
        EXPECT_TRUE(Eventually(5s, [&] { return unloaded.load(); }));
    }
    unloading.join();
    EXPECT_EQ(sent, modem.commands());  // nothing was sent after the stop
}

TEST(LineMonitorNoModemTest, DestroyingTheMonitorEndsARunningSession) {
    MonitorModem modem;
    ASSERT_TRUE(modem.Start());
    const SettingsFile settings("destroy_while_running", modem.port(), MonitorModem::kPrompt);
    const auto before = std::chrono::steady_clock::now();
    {
        LineMonitor monitor(Short());
        ASSERT_EQ(TALLYR_OK, monitor.SetTelnetParam(settings.path(), nullptr, nullptr, nullptr));
        ASSERT_EQ(TALLYR_OK, monitor.StartMonitoring());
        ASSERT_TRUE(Eventually(5s, [&] { return modem.reports() >= 1; }));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

}  // namespace
}  // namespace line_monitor
