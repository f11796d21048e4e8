// Helpers of the LineMonitor tests: a settings file pointing at a loopback modem, polling.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "platform/paths.h"
#include "platform/socket.h"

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

// A loopback port whose connection attempts never complete: a listener that never accepts,
// its queue filled up first (Linux then drops further requests; Windows may refuse them).
class StalledListener {
  public:
    StalledListener() {
        platform::SocketStartup();
        listener_ = platform::TcpListen(platform::LoopbackAddress(), 0, &port_);
        for (int i = 0; i < 64 && listener_ != platform::kInvalidSocket; ++i) {
            const platform::SocketHandle s =
                platform::TcpConnect(platform::LoopbackAddress(), port_, 200, nullptr);
            if (s == platform::kInvalidSocket) break;
            queued_[count_++] = s;
        }
    }
    ~StalledListener() {
        for (int i = 0; i < count_; ++i) platform::SocketClose(queued_[i]);
        if (listener_ != platform::kInvalidSocket) platform::SocketClose(listener_);
        platform::SocketCleanup();
    }
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;
    std::uint16_t port() const { return port_; }

  private:
    platform::SocketHandle listener_ = platform::kInvalidSocket;
    std::uint16_t port_ = 0;
    platform::SocketHandle queued_[64] = {};
    int count_ = 0;
};

}  // namespace line_monitor_test
