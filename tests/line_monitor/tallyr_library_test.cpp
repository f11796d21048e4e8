// Tallyr loaded as a host loads it, monitoring the simulated modem through its four exports.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/library.h"
#include "platform/library_thread.h"
#include "platform/paths.h"
#include "platform/process_threads.h"
#include "platform/socket.h"
#include "sim_access.h"
#include "sim_control_client.h"
#include "tallyr.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls `done` every 20 ms for at most `limit`.
bool Eventually(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    const auto deadline = Clock::now() + limit;
    // The condition is tested before the clock, so it runs at least once, and once more after the
    // last sleep. Time spent inside the condition itself is not limited.
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Owns one loaded copy of the library and the four entry points found in it. The pointers are
// usable only between a successful Load and Unload.
class Tallyr {
  public:
    bool Load() {
        // A path with a directory keeps the system's library search from choosing another copy.
        const std::string path = platform::ModuleDirectory() + platform::PathSeparator() +
                                 platform::SharedLibraryFileName("Tallyr");
        library_ = platform::LoadSharedLibrary(path);
        if (library_ == nullptr) return false;
        // The casts take their signatures from tallyr.h. The compiler can't check them against the
        // library, so a changed export has to be changed in the header too.
        set = reinterpret_cast<SetTelnetParamFn>(platform::FindExport(library_, "SetTelnetParam"));
        start =
            reinterpret_cast<StartMonitoringFn>(platform::FindExport(library_, "StartMonitoring"));
        get = reinterpret_cast<GetCpeStatusFn>(platform::FindExport(library_, "GetCpeStatus"));
        stop = reinterpret_cast<StopMonitoringFn>(platform::FindExport(library_, "StopMonitoring"));
        return set && start && get && stop;
    }
    // Doesn't stop monitoring first, which lets a test unload in mid-session. Clearing the handle
    // keeps the destructor from calling into or freeing the library again; the four function
    // pointers are not cleared and must not be used afterwards.
    void Unload() {
        platform::FreeSharedLibrary(library_);
        library_ = nullptr;
    }
    // Stops monitoring before freeing the library, so a test may end while a session is still
    // running. After an explicit Unload nothing is left to do.
    ~Tallyr() {
        if (library_ != nullptr) {
            stop();
            Unload();
        }
    }
    SetTelnetParamFn set = nullptr;
    StartMonitoringFn start = nullptr;
    GetCpeStatusFn get = nullptr;
    StopMonitoringFn stop = nullptr;

  private:
    platform::LibraryHandle library_ = nullptr;
};

// Gives each test its own simulated modem, settings file and library load, so settings and faults
// from one test don't reach the next. The modem is ready when the body begins, but the library is
// not loaded: a test first sets up the modem through control_ and then calls Start, or Load when
// it needs the steps one by one.
class TallyrLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::uint16_t controlPort = 0;
        // A skip here keeps the test body from running, but TearDown still runs.
        if (!line_monitor_test::SimControlPort(&controlPort)) {
            GTEST_SKIP() << "no simulated modem: start tools/modem_sim or run through ctest";
        }
        ASSERT_TRUE(control_.Connect(controlPort));
        ASSERT_TRUE(control_.Spawn(&modemPort_)) << control_.lastError();
        // The test's name is part of the file name, so tests running at the same time as separate
        // processes don't overwrite each other's settings.
        settingsPath_ = platform::ModuleDirectory() + platform::PathSeparator() + "tallyr_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini";
        WriteSettings(modemPort_);
    }
    void TearDown() override { std::remove(settingsPath_.c_str()); }

    void WriteSettings(std::uint16_t port) {
        // Mode "w" replaces the former content, so a test can call this again with another port,
        // provided it does so before the library is given the file.
        std::FILE* file = std::fopen(settingsPath_.c_str(), "w");
        ASSERT_NE(nullptr, file);
        std::fprintf(file,
                     "[Telnet]\nIpAddress=127.0.0.1\nPort=%u\nLoginPattern=Login: \n"
                     "PasswordPattern=Password: \nLogin=admin\nPassword=admin\n"
                     "PromptPattern=Nodra> \nEnterKey=13\n",
                     static_cast<unsigned>(port));
        std::fclose(file);
    }

    // Loads the library, takes the settings and starts monitoring.
    void Start() {
        ASSERT_TRUE(tallyr_.Load()) << platform::LastLibraryError();
        // The three null arguments stand for address, login and password, and leave the values
        // from the file in force.
        ASSERT_EQ(0, tallyr_.set(settingsPath_.c_str(), nullptr, nullptr, nullptr));
        ASSERT_EQ(0, tallyr_.start());
    }

    // Waits for the first published cycle.
    MonitorStatus FirstCycle() {
        MonitorStatus status{};
        EXPECT_TRUE(Eventually(std::chrono::seconds(15), [&] {
            // Result 0 alone is not enough: right after a start the library also returns 0, with
            // an all-zero record. A state text appears only once a cycle has been published.
            return tallyr_.get(&status) == 0 && status.adslState[0] != '\0';
        }));
        return status;
    }

    // Looks at every byte rather than at the strings, so leftovers behind a terminator count as
    // well.
    static bool AllZero(const MonitorStatus& status) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&status);
        for (std::size_t i = 0; i < sizeof status; ++i) {
            if (bytes[i] != 0) return false;
        }
        return true;
    }

    modem_sim::SimControlClient control_;
    std::uint16_t modemPort_ = 0;
    std::string settingsPath_;
    // Declared last and therefore destroyed first: the library is stopped and unloaded while the
    // control connection still exists.
    Tallyr tallyr_;
};

TEST_F(TallyrLibraryTest, FirstCycleFillsEveryFieldFromTheModemState) {
    // The modem's values are set before Start so that the very first cycle already reports them.
    ASSERT_TRUE(control_.Set("adsl_mode", "G.992.5"));
    ASSERT_TRUE(control_.Set("upstream", "832"));
    ASSERT_TRUE(control_.Set("downstream", "16000"));
    ASSERT_TRUE(control_.Set("attenuation", "21.5"));
    ASSERT_TRUE(control_.Set("hec", "4"));
    ASSERT_TRUE(control_.Set("crc", "17"));
    for (const char* key : {"pppoa.configured", "pppoa.started", "pppoa.nat"}) {
        ASSERT_TRUE(control_.Set(key, "on")) << key;
    }
    ASSERT_TRUE(control_.Set("pppoa.vpi", "8"));
    ASSERT_TRUE(control_.Set("pppoa.vci", "35"));
    ASSERT_TRUE(control_.Set("pppoa.restarts", "2"));
    ASSERT_TRUE(control_.Set("pppoa.retry", "45"));
    Start();
    const MonitorStatus s = FirstCycle();
    EXPECT_STREQ("UP", s.adslState);
    EXPECT_STREQ("G.992.5", s.adslMode);
    EXPECT_STREQ("832", s.upstream);
    EXPECT_STREQ("16000", s.downstream);
    EXPECT_STREQ("21.5", s.attenuation);
    EXPECT_STREQ("", s.reserved);
    EXPECT_STREQ("4", s.hecCounter);
    EXPECT_STREQ("17", s.crcCounter);
    EXPECT_STREQ("CONNECTED", s.pppoaState);
    EXPECT_STREQ("ppp0", s.pppoaInterface1);
    // Built from the vpi 8 and vci 35 set above. Likewise the restart count 2 and the retry value
    // 45 arrive as the two restart fields.
    EXPECT_STREQ("8/35", s.pppoaInterface2);
    EXPECT_STREQ("nat", s.pppoaInterface3);
    EXPECT_STREQ("2", s.pppoaRestart1);
    EXPECT_STREQ("45", s.pppoaRestart2);
    EXPECT_STREQ("NOTCONFIGURED", s.pppoeState);
    EXPECT_STREQ("", s.pppoeInterface1);
    EXPECT_STREQ("", s.pppoeRestart1);

    // The modem saw the cycle's commands in order, each ended by the Enter byte.
    const std::vector<std::string> lines = control_.Received();
    const std::vector<std::string> cycle = {"adsl",      "mon",       "home", "sndcp",
                                            "pppoalist", "pppoelist", "home"};
    // Makes sure the range compared below exists: two lines received ahead of the cycle plus its
    // seven commands, nine in all. More may have arrived, because further cycles can start before
    // the list is fetched.
    ASSERT_GE(lines.size(), 2 + cycle.size());
    EXPECT_EQ(cycle, std::vector<std::string>(lines.begin() + 2, lines.begin() + 2 + 7));
}

TEST_F(TallyrLibraryTest, LineDownAndProfileIdleAreReported) {
    ASSERT_TRUE(control_.Set("adsl", "off"));
    // Configured but not started, which the profile list shows as IDLE; PPPoA is left unconfigured
    // for contrast.
    ASSERT_TRUE(control_.Set("pppoe.configured", "on"));
    Start();
    const MonitorStatus s = FirstCycle();
    EXPECT_STREQ("DOWN", s.adslState);
    EXPECT_STREQ("", s.upstream);  // "--" is an empty value
    EXPECT_STREQ("IDLE", s.pppoeState);
    EXPECT_STREQ("ppp1", s.pppoeInterface1);
    EXPECT_STREQ("NOTCONFIGURED", s.pppoaState);
}

TEST_F(TallyrLibraryTest, PagedReportIsGatheredWhole) {
    // With two lines to a page the report comes in several pieces, and the values expected below
    // are found only if the pieces are joined.
    ASSERT_TRUE(control_.Set("page_lines", "2"));
    Start();
    const MonitorStatus s = FirstCycle();
    EXPECT_STREQ("UP", s.adslState);
    EXPECT_STREQ("G.DMT", s.adslMode);
    EXPECT_STREQ("1024", s.upstream);
    EXPECT_STREQ("8128", s.downstream);
    EXPECT_STREQ("32.5", s.attenuation);
    EXPECT_STREQ("0", s.hecCounter);
    EXPECT_STREQ("3", s.crcCounter);  // the last line, two pages after the first
}

TEST_F(TallyrLibraryTest, OversizedReportIsCutWithoutHarm) {
    ASSERT_TRUE(control_.Fault("oversized_report", "60000"));
    Start();
    const MonitorStatus s = FirstCycle();
    EXPECT_STREQ("UP", s.adslState);
    EXPECT_STREQ("1024", s.upstream);  // before the cut
    EXPECT_STREQ("", s.crcCounter);    // beyond the 40 000 bytes kept
    // A profile state in the record shows that the cycle went on past the oversized report to the
    // profile lists.
    EXPECT_STREQ("NOTCONFIGURED", s.pppoaState);
    MonitorStatus again{};
    EXPECT_EQ(0, tallyr_.get(&again));  // still monitoring
}

// Before any start, result 0 comes with an untouched buffer, so the caller can't take 0 to mean
// that the record was filled. The 0x5A pattern makes any write visible.
TEST_F(TallyrLibraryTest, StatusBeforeAnyStartIsZeroAndTouchesNothing) {
    ASSERT_TRUE(tallyr_.Load());
    MonitorStatus status;
    std::memset(&status, 0x5A, sizeof status);
    EXPECT_EQ(0, tallyr_.get(&status));
    for (std::size_t i = 0; i < sizeof status; ++i) {
        ASSERT_EQ(0x5A, reinterpret_cast<unsigned char*>(&status)[i]) << "byte " << i;
    }
    EXPECT_EQ(7, tallyr_.start());  // no settings yet
}

TEST_F(TallyrLibraryTest, StatusRightAfterStartIsEmpty) {
    ASSERT_TRUE(control_.Fault("drip", "5"));  // the first cycle takes seconds
    Start();
    MonitorStatus status;
    std::memset(&status, 0x5A, sizeof status);
    EXPECT_EQ(0, tallyr_.get(&status));
    // Unlike before any start, the record is now written, as zeros. The slow modem keeps the first
    // cycle from being published before this check.
    EXPECT_TRUE(AllZero(status));
}

TEST_F(TallyrLibraryTest, SecondStartIsRefusedAndClearsTheRecord) {
    Start();
    FirstCycle();
    // The refused call leaves the running session alone but empties the published record, so the
    // read right after it gets zeros until the next cycle.
    EXPECT_EQ(10, tallyr_.start());
    MonitorStatus status;
    std::memset(&status, 0x5A, sizeof status);
    EXPECT_EQ(0, tallyr_.get(&status));
    EXPECT_TRUE(AllZero(status));
    EXPECT_STREQ("UP", FirstCycle().adslState);  // the next cycle fills it again
}

TEST_F(TallyrLibraryTest, UnreachableModemEndsWithNine) {
    std::uint16_t closedPort = 0;
    // Listening on port 0 makes the system pick a free port; closing the listener leaves a port
    // number on which nothing answers.
    const platform::SocketHandle listener =
        platform::TcpListen(platform::LoopbackAddress(), 0, &closedPort);
    ASSERT_NE(platform::kInvalidSocket, listener);
    platform::SocketClose(listener);
    WriteSettings(closedPort);
    Start();
    MonitorStatus status{};
    // Start itself still returns 0: the failed connection shows only later, as the result of a
    // status read. Stopping a session that has already ended returns 0 too.
    EXPECT_TRUE(Eventually(std::chrono::seconds(10), [&] { return tallyr_.get(&status) == 9; }));
    EXPECT_EQ(0, tallyr_.stop());
}

TEST_F(TallyrLibraryTest, StopEndsTheSessionWithElevenWithinAboutTwoSeconds) {
    Start();
    FirstCycle();
    const auto before = Clock::now();
    EXPECT_EQ(0, tallyr_.stop());
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(3));
    MonitorStatus status;
    std::memset(&status, 0x5A, sizeof status);
    EXPECT_EQ(11, tallyr_.get(&status));
    EXPECT_EQ(0x5A, reinterpret_cast<unsigned char*>(&status)[0]);
    // Monitoring may start again after it has ended.
    EXPECT_EQ(0, tallyr_.start());
    EXPECT_STREQ("UP", FirstCycle().adslState);
}

TEST_F(TallyrLibraryTest, StopRightAfterStartReachesTheSession) {
    ASSERT_TRUE(tallyr_.Load());
    ASSERT_EQ(0, tallyr_.set(settingsPath_.c_str(), nullptr, nullptr, nullptr));
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(0, tallyr_.start());
        // Stops without waiting for a cycle, so the session may not even be connected yet. The
        // status is read once, without polling, so 11 must already be in place when stop returns.
        EXPECT_EQ(0, tallyr_.stop());
        MonitorStatus status{};
        const int result = tallyr_.get(&status);
        EXPECT_EQ(11, result);
    }
}

TEST_F(TallyrLibraryTest, StopWhenIdleReturnsAtOnce) {
    ASSERT_TRUE(tallyr_.Load());
    const auto before = Clock::now();
    EXPECT_EQ(0, tallyr_.stop());
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
}

TEST_F(TallyrLibraryTest, SilentModemEndsTheSessionWithElevenAfterTheResponseTimer) {
    ASSERT_TRUE(control_.Fault("silence_after_command", "4"));
    Start();
    // Timed from the return of Start, and the lower bound of 9 s leaves a second of slack below
    // the 10 s timer. The 20 s polling limit lies above the upper bound, so a late end is caught
    // by the bound.
    const auto started = Clock::now();
    MonitorStatus status{};
    EXPECT_TRUE(Eventually(std::chrono::seconds(20), [&] { return tallyr_.get(&status) == 11; }));
    // The real 10 s response timer, not the 30 s watchdog.
    EXPECT_GE(Clock::now() - started, std::chrono::seconds(9));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(16));
}

TEST_F(TallyrLibraryTest, SetTelnetParamResults) {
    ASSERT_TRUE(tallyr_.Load());
    const char* file = settingsPath_.c_str();
    // Result 1 stands for a settings file that can't be read: a missing one, a null path or a
    // directory.
    EXPECT_EQ(1, tallyr_.set("no-such-settings-file.ini", nullptr, nullptr, nullptr));
    EXPECT_EQ(7, tallyr_.start());  // a missing file loads nothing
    EXPECT_EQ(1, tallyr_.set(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, tallyr_.set(platform::ModuleDirectory().c_str(), nullptr, nullptr, nullptr));
    // Result 8 stands for an address that is not usable: all zeros, a host name or an empty
    // string. Unlike null, an empty string does not fall back to the file's address.
    EXPECT_EQ(8, tallyr_.set(file, "0.0.0.0", nullptr, nullptr));
    EXPECT_EQ(8, tallyr_.set(file, "modem.local", nullptr, nullptr));
    EXPECT_EQ(8, tallyr_.set(file, "", nullptr, nullptr));
    // A well-formed address is accepted without contacting it.
    EXPECT_EQ(0, tallyr_.set(file, "192.168.1.1", "user", "secret"));
    // The values given in the call before don't linger: with nulls the file's address and login
    // count again, otherwise the start below would not reach the simulated modem.
    EXPECT_EQ(0, tallyr_.set(file, nullptr, nullptr, nullptr));  // the file's 127.0.0.1
    // A missing file later changes nothing: the former settings still start monitoring.
    EXPECT_EQ(1, tallyr_.set("no-such-settings-file.ini", "10.0.0.1", nullptr, nullptr));
    EXPECT_EQ(0, tallyr_.start());
    EXPECT_STREQ("UP", FirstCycle().adslState);
}

TEST_F(TallyrLibraryTest, HostAddressAndLoginReplaceTheFileValues) {
    // The file still says admin for both, so the modem lets the session in only if the login and
    // password passed to set are the ones sent.
    ASSERT_TRUE(control_.Set("login", "operator"));
    ASSERT_TRUE(control_.Set("password", "s3cret"));
    ASSERT_TRUE(tallyr_.Load());
    ASSERT_EQ(0, tallyr_.set(settingsPath_.c_str(), "127.0.0.1", "operator", "s3cret"));
    ASSERT_EQ(0, tallyr_.start());
    EXPECT_STREQ("UP", FirstCycle().adslState);
}

class TallyrUnloadTest : public TallyrLibraryTest {};

TEST_F(TallyrUnloadTest, UnloadingWhileMonitoringLeavesNoThread) {
    // Counted before the library is loaded, so the threads it starts are not part of the baseline.
    const int baseline = platform::CountProcessThreads();
    ASSERT_GT(baseline, 0);
    Start();
    FirstCycle();
    // Proves that monitoring added a thread; without this the final comparison could pass with
    // nothing to clean up.
    ASSERT_GT(platform::CountProcessThreads(), baseline);
    const auto before = Clock::now();
    tallyr_.Unload();
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(3));
    if (platform::kLibraryThreadHoldsLibrary) {
        // The running thread keeps the library loaded; it goes when its session ends.
        control_.Close();
    }
    // Polled because a thread may end shortly after Unload returns, and compared with <= because
    // the count may also fall below the baseline.
    EXPECT_TRUE(Eventually(std::chrono::seconds(15),
                           [&] { return platform::CountProcessThreads() <= baseline; }))
        << platform::CountProcessThreads() << " threads, " << baseline << " before";
}

}  // namespace
