// Helpers of the LineMonitor tests: a settings file pointing at a loopback modem, polling.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "platform/paths.h"

namespace line_monitor_test {

// Polls `done` every 5 ms for at most `limit`.
inline bool Eventually(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A settings file beside the test program (a full path: the Windows profile reads look for a
// bare name in the Windows folder), removed again by its destructor.
class SettingsFile {
  public:
    SettingsFile(const std::string& name, std::uint16_t port, const char* prompt)
        : path_(platform::ModuleDirectory() + platform::PathSeparator() + name + ".ini") {
        if (std::FILE* file = std::fopen(path_.c_str(), "w")) {
            std::fprintf(file,
                         "[Telnet]\nIpAddress=127.0.0.1\nPort=%u\nPromptPattern=%s\n"
                         "EnterKey=13\n",
                         static_cast<unsigned>(port), prompt);
            std::fclose(file);
        }
    }
    ~SettingsFile() { std::remove(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

  private:
    std::string path_;
};

}  // namespace line_monitor_test
