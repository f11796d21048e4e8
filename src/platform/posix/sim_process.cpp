// Process id and end requests on Linux: getpid and a SIGINT/SIGTERM flag.
#include "platform/sim_process.h"

#include <unistd.h>
#include <csignal>

namespace platform {

namespace {
volatile std::sig_atomic_t g_endRequested = 0;
extern "C" void OnEndSignal(int) {
    g_endRequested = 1;
}
}  // namespace

int CurrentProcessId() {
    return static_cast<int>(getpid());
}

void WatchTerminationRequests() {
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool TerminationRequested() {
    return g_endRequested != 0;
}

}  // namespace platform
