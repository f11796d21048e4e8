// The alarm program as a group: what it starts ends with it, and its output stays off kitctl's
// standard output. The programs are small shell scripts, so this runs on Linux only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "line_watch/alarms.h"

namespace line_watch {
namespace {

std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "alarm_program_" + name;
}

// A script that notes the process ID of a long sleep it starts in the background, then runs
// `rest`.
std::string Script(const std::string& name, const std::string& rest) {
    const std::string path = TempPath(name);
    std::remove(TempPath(name + ".pid").c_str());  // none left from an earlier run
    std::ofstream script(path, std::ios::binary);
    script << "#!/bin/sh\necho \"printed by the alarm program\"\nsleep 300 &\necho $! >"
           << TempPath(name + ".pid") << ".new\nmv " << TempPath(name + ".pid") << ".new "
           << TempPath(name + ".pid") << "\n"
           << rest << "\n";
    script.close();
    std::system(("chmod +x '" + path + "'").c_str());
    return path;
}

std::string ReadPid(const std::string& name) {
    std::string pid;
    for (int i = 0; i < 500 && pid.empty(); ++i) {
        std::ifstream(TempPath(name + ".pid")) >> pid;
        if (pid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
}

// True once no process has this ID (a killed one is reaped by whoever adopted it).
bool Gone(const std::string& pid) {
    for (int i = 0; i < 500; ++i) {
        if (std::system(("kill -0 " + pid + " 2>/dev/null").c_str()) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

WatchEvent Raised() {
    WatchEvent event;
    event.kind = kAlarmRaised;
    event.alarm = "outage>3s";
    return event;
}

TEST(AlarmProgramTest, WhatTheProgramStartedEndsWithIt) {
    struct Case {
        const char* name;
        const char* rest;  // what the script does after starting the background sleep
        bool overLimit;    // ended for running too long
    };
    const std::vector<Case> cases{
        {"runs_too_long", "sleep 300", true},  // ended at the limit, with its group
        {"ends_at_once", "exit 0", false},     // ends, leaving the sleep behind
    };
    for (const Case& c : cases) {
        AlarmProgram program(Script(c.name, c.rest), 300);
        std::string error;
        ASSERT_TRUE(program.Run(Raised(), &error)) << error;
        const std::string pid = ReadPid(c.name);
        ASSERT_FALSE(pid.empty()) << c.name;
        std::vector<std::string> failures;
        for (int i = 0; i < 300 && program.running() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            program.Reap(&failures);
        }
        EXPECT_EQ(0u, program.running()) << c.name;
        EXPECT_EQ(c.overLimit ? 1u : 0u, failures.size()) << c.name;
        EXPECT_TRUE(Gone(pid)) << c.name << ": the program's background sleep still runs";
        std::system(("kill " + pid + " 2>/dev/null").c_str());
    }
}

TEST(AlarmProgramTest, FinishEndsEveryGroupAndNothingReachesStandardOutput) {
    ::testing::internal::CaptureStdout();
    std::vector<std::string> pids;
    {
        AlarmProgram program(Script("finish", "sleep 300"));
        for (int i = 0; i < 3; ++i) {
            std::string error;
            ASSERT_TRUE(program.Run(Raised(), &error)) << error;
            pids.push_back(ReadPid("finish"));
            std::remove(TempPath("finish.pid").c_str());
        }
        program.Finish(100);
        EXPECT_EQ(0u, program.running());
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, out.find("printed by the alarm program")) << out;
    for (const std::string& pid : pids) {
        ASSERT_FALSE(pid.empty());
        EXPECT_TRUE(Gone(pid)) << pid;
        std::system(("kill " + pid + " 2>/dev/null").c_str());
    }
}

}  // namespace
}  // namespace line_watch
