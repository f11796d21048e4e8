// The console on Windows: console mode for echo, a control handler for Ctrl-C.
#include "platform/console.h"

#include "platform/library_output.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <iostream>

namespace platform {

namespace {
// Windows runs the control handler on a thread of its own while other threads read these through
// InterruptRequested and InterruptCount, so both are atomic. Nothing here resets them: once set,
// the flag stays true.
std::atomic<bool> g_interrupted{false};
std::atomic<int> g_interrupts{0};

BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            g_interrupted.store(true);
            g_interrupts.fetch_add(1);
            // TRUE ends the handler chain, so the default handler does not end the process on
            // Ctrl-C.
            return TRUE;
        default:
            return FALSE;
    }
}
}  // namespace

bool StdinIsTerminal() {
    DWORD mode = 0;
    // The call fails on a pipe or a file, so redirected input gives false.
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool StdoutIsTerminal() {
    // The host's own standard output, also while the libraries' writes are moved aside.
    return OwnOutputIsTerminal();
}

bool ReadSecretLine(const char* prompt, std::string* line) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    const bool console = GetConsoleMode(input, &saved) != 0;
    if (console) SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    const bool ok = static_cast<bool>(std::getline(std::cin, *line));
    if (console) {
        SetConsoleMode(input, saved);
        // With echo off the user's Enter did not show either, so the line is ended here.
        std::fputs("\n", stderr);
    }
    // A CRLF line that arrives untranslated, "abc\r", becomes "abc".
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return ok;
}

void InstallInterruptHandler() {
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool InterruptRequested() {
    return g_interrupted.load();
}

int InterruptCount() {
    return g_interrupts.load();
}

}  // namespace platform
