// The terminal on Linux: termios for echo, signal handlers for Ctrl-C.
#include "platform/console.h"

#include "platform/library_output.h"

#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <iostream>

namespace platform {

namespace {
// Signals are only noted here, and the program has to poll for them. Once InstallInterruptHandler
// has run, SIGINT and SIGTERM no longer end the process; OnSignal sets the flag and count that
// InterruptRequested and InterruptCount read. ReadSecretLine prompts on stderr, which keeps the
// prompt out of standard output.
volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_interrupts = 0;
void OnSignal(int) {
    g_interrupted = 1;
    if (g_interrupts < 1000) g_interrupts = g_interrupts + 1;
}
}  // namespace

bool StdinIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

bool StdoutIsTerminal() {
    // The host's own standard output, also while the libraries' writes are moved aside.
    return OwnOutputIsTerminal();
}

bool ReadSecretLine(const char* prompt, std::string* line) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios saved{};
    // Fails when stdin is a pipe or file; the line is then read without touching any echo setting.
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = static_cast<bool>(std::getline(std::cin, *line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed either, so the cursor still stands behind the prompt.
        std::fputs("\n", stderr);
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return ok;
}

void InstallInterruptHandler() {
    // Zeroed flags leave SA_RESTART out, so a blocking read is interrupted by the signal.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool InterruptRequested() {
    return g_interrupted != 0;
}

int InterruptCount() {
    return g_interrupts;
}

}  // namespace platform
