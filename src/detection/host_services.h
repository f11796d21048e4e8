// What the detection procedure asks of its host system besides the tables and the registry:
// the Windows family, hidden processes, pauses, the prompts and their texts, worker threads.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/process.h"

namespace detection {

// The detection library's waits; the defaults are the system's own values.
struct DetectionWaits {
    std::chrono::milliseconds detection{120000};   // the caller's wait for the worker
    std::chrono::milliseconds poll{1000};          // the worker's pause between looks
    std::chrono::milliseconds stopGrace{3000};     // more wait for a worker told to stop
    std::chrono::milliseconds commandPause{2000};  // after each address command
    std::chrono::milliseconds cablePoll{100};      // between looks during a cable prompt stage
    int cableChecks = 100;                         // looks before a prompt is shown again
    int promptShowings = 3;                        // showings of one cable prompt at most
    std::chrono::milliseconds processPoll{100};    // looks at a running address command
    // How long a prompt handed to a host's own loop on another thread waits to be taken up.
    std::chrono::milliseconds promptHandOver{10000};
};

class HostServices {
  public:
    virtual ~HostServices() = default;
    // The Windows family code (0 other ... 9 Vista and later), classified afresh.
    virtual int ClassifyFamily() = 0;
    virtual platform::AddressTool FindAddressTool(std::string* programPath) = 0;
    // True when the process started; returns once it has ended, with its exit code (-1 when
    // it ended by a signal or the code could not be read).
    virtual bool RunHidden(const platform::HiddenCommand& command, int* exitCode) = 0;
    virtual void Pause(std::chrono::milliseconds duration) = 0;
    // Position 0..7 of the user's default language in every group of eight texts.
    virtual int LanguageOffset() = 0;
    // The string resource with this id, 8-bit; empty when there is none.
    virtual std::string LoadText(int id) = 0;
    // Shows the library's modal prompt and returns once the user has closed it.
    virtual void ShowPrompt(const std::string& message, const std::string& caption) = 0;
    // Starts `body` on a new thread; false when no thread could be started.
    virtual bool StartWorker(std::thread* thread, std::function<void()> body) = 0;
};

// The running system's services.
HostServices& SystemHostServices();

}  // namespace detection
