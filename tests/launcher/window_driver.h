// Drives the launcher's real windows in tests: reads the wait and failure windows, presses OK.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/program_runner.h"

namespace launcher_test {

// One window as the driver saw it; texts as the window holds them (8-bit on Windows, UTF-8
// with GTK).
struct SeenWindow {
    std::string kind;  // "wait" (has control 1002) or "failure" (has control 1001)
    std::string title;
    std::string text;  // of control 1002 or 1001
};

// Watches the windows of this process (kNoProgram) or of a started program, from now until
// Stop, and presses OK on every failure window it sees. With GTK only this process's windows
// can be read; the driver then runs on the main loop the windows themselves run on.
class WindowDriver {
  public:
    explicit WindowDriver(platform::ProgramHandle program = platform::kNoProgram);
    ~WindowDriver();
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    // Every window seen so far, in the order they appeared (the main dialog's own flash
    // included, where the OS shows it).
    std::vector<SeenWindow> Stop();

    struct State;

  private:
    std::unique_ptr<State> state_;
};

// Makes the user's default handler of web addresses a recorder that writes the address it is
// handed to `logPath`: an "http" handler in the registry on Windows, $BROWSER on Linux.
// Undone by RemoveAddressRecorder.
void InstallAddressRecorder(const std::string& recorderDir, const std::string& logPath);
void RemoveAddressRecorder();

// Whether the windows can be driven here (a display is there).
bool WindowsAvailable();
// Whether WindowDriver reads the windows of a started program (Windows), or only this
// process's (GTK).
bool DriverSeesOtherPrograms();

}  // namespace launcher_test
