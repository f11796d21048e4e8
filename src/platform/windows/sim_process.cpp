// Process id and end requests on Windows: GetCurrentProcessId and a console control handler.
#include "platform/sim_process.h"

#include <windows.h>

namespace platform {

namespace {
volatile LONG g_endRequested = 0;
BOOL WINAPI OnConsoleEvent(DWORD) {
    InterlockedExchange(&g_endRequested, 1);
    return TRUE;
}
}  // namespace

int CurrentProcessId() {
    return static_cast<int>(GetCurrentProcessId());
}

void WatchTerminationRequests() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool TerminationRequested() {
    return InterlockedCompareExchange(&g_endRequested, 0, 0) != 0;
}

}  // namespace platform
