// The current process as a long-running tool sees it: its id and a polite request to end.
#pragma once

namespace platform {

int CurrentProcessId();

// Turns the usual end requests (SIGINT/SIGTERM, Ctrl+C/close on Windows) into a flag that
// TerminationRequested() reports, so a tool can close its ports and files before it ends.
void WatchTerminationRequests();
bool TerminationRequested();

}  // namespace platform
