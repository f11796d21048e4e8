// Hidden processes on Linux: started by full path without a shell, waited for to the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/process.h"

namespace {

using std::chrono::milliseconds;

// The script sleeps 0.3 s before it writes the marker, which is longer than the 100 ms handed
// over. A call that came back early would find no file, and the line read would stay empty.
TEST(HiddenProcess, RunsByFullPathAndReturnsOnlyOnceTheProgramHasEnded) {
    const std::string marker = "detection_process_marker.txt";
    // A marker left by an aborted run would let the check pass even if the program had written
    // nothing.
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

TEST(HiddenProcess, TheExitCodeIsHandedBackAndASignalIsNoSuccess) {
    // A non-zero exit code still counts as a successful run, because the call's own result only
    // tells that the program was started and waited for. In the last case the shell kills itself,
    // so there is no exit code and -1 stands in for it.
    const struct {
        const char* script;
        int code;
    } cases[] = {{"exit 0", 0}, {"exit 1", 1}, {"exit 10", 10}, {"kill -9 $$", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        platform::HiddenCommand command;
        command.program = "/bin/sh";
        command.arguments = {"sh", "-c", c.script};
        // No exit code can be 12345, so a result that was never written shows up as a mismatch.
        int code = 12345;
        ASSERT_TRUE(platform::RunHiddenAndWait(command, milliseconds(10), &code));
        EXPECT_EQ(code, c.code);
    }
}

TEST(HiddenProcess, AProgramThatCannotStartIsReportedAndNoSearchPathIsUsed) {
    // The arguments are the same valid ones in each case, so only the program path can make the
    // start fail.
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
