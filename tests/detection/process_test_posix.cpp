// Hidden processes on Linux: started by full path without a shell, waited for to the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/process.h"

namespace {

using std::chrono::milliseconds;

TEST(HiddenProcess, RunsByFullPathAndReturnsOnlyOnceTheProgramHasEnded) {
    const std::string marker = "detection_process_marker.txt";
    std::remove(marker.c_str());
    platform::HiddenCommand command;
    command.program = "/bin/sh";
    command.arguments = {"sh", "-c", "sleep 0.3; echo done > " + marker};
    ASSERT_TRUE(platform::RunHiddenAndWait(command, milliseconds(100)));
    std::ifstream file(marker);
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, "done");
    std::remove(marker.c_str());
}

TEST(HiddenProcess, AProgramThatCannotStartIsReportedAndNoSearchPathIsUsed) {
    const struct {
        const char* program;
        const char* title;
    } cases[] = {{"/nonexistent/nmcli", "missing program"},
                 {"sh", "a bare name is not looked up on the search path"},
                 {"", "no program"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        platform::HiddenCommand command;
        command.program = c.program;
        command.arguments = {"sh", "-c", "exit 0"};
        EXPECT_FALSE(platform::RunHiddenAndWait(command, milliseconds(100)));
    }
}

}  // namespace
