// Hidden processes on Windows: started by full path with CreateProcessA, waited for to the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/process.h"

namespace {

using std::chrono::milliseconds;

// The system directory, taken from where the address tool lives.
std::string SystemDirectory() {
    // Cuts the tool's path at its last backslash, so "C:\Windows\System32\netsh.exe" gives
    // "C:\Windows\System32". When another tool or none is found the result is empty, and the
    // callers assert against that before they build a path from it.
    std::string netsh;
    if (platform::FindAddressTool(&netsh) != platform::AddressTool::Netsh) return std::string();
    return netsh.substr(0, netsh.rfind('\\'));
}

TEST(HiddenProcess, NetshIsFoundInTheSystemDirectory) {
    std::string path;
    ASSERT_EQ(platform::FindAddressTool(&path), platform::AddressTool::Netsh);
    // The backslash and "netsh.exe" make ten characters, so a file whose name merely ends in
    // netsh.exe does not match.
    EXPECT_EQ(path.substr(path.size() - 10), "\\netsh.exe");
    EXPECT_NE(path.find(':'), std::string::npos);  // a full path with its drive
}

TEST(HiddenProcess, RunsByFullPathAndReturnsOnlyOnceTheProgramHasEnded) {
    const std::string directory = SystemDirectory();
    ASSERT_FALSE(directory.empty());
    const std::string marker = "detection_process_marker.txt";
    std::remove(marker.c_str());
    platform::HiddenCommand command;
    command.program = directory + "\\cmd.exe";
    // The command line starts with the program's name again, because the started program sees this
    // text as it stands. There is no blank before the ">", since echo would write it into the
    // file.
    command.commandLine = "cmd.exe /c echo done> " + marker;
    ASSERT_TRUE(platform::RunHiddenAndWait(command, milliseconds(100)));
    std::ifstream file(marker);
    std::string line;
    std::getline(file, line);
    // Only the first four characters count, so whatever the shell puts after the word does not
    // matter.
    EXPECT_EQ(line.substr(0, 4), "done");
    std::remove(marker.c_str());
}

TEST(HiddenProcess, TheExitCodeIsHandedBack) {
    const std::string directory = SystemDirectory();
    ASSERT_FALSE(directory.empty());
    // The call must return true for 1 and 7 as well: a program that ran and failed differs from
    // one that could not start. The odd initial value of code shows whether it was written at all.
    for (int expected : {0, 1, 7}) {
        platform::HiddenCommand command;
        command.program = directory + "\\cmd.exe";
        command.commandLine = "cmd.exe /c exit " + std::to_string(expected);
        int code = 12345;
        ASSERT_TRUE(platform::RunHiddenAndWait(command, milliseconds(10), &code));
        EXPECT_EQ(code, expected);
    }
}

TEST(HiddenProcess, AProgramThatCannotStartIsReported) {
    platform::HiddenCommand command;
    // The folder does not exist, but the command line names a netsh.exe that Windows does have.
    // The call must fail on the program path and not search for the bare name.
    command.program = "C:\\nonexistent\\netsh.exe";
    command.commandLine = "netsh.exe interface ip set address \"LAN\" dhcp";
    EXPECT_FALSE(platform::RunHiddenAndWait(command, milliseconds(100)));
}

}  // namespace
