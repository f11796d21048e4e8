// The terminal as a command-line host uses it: prompts without echo, Ctrl-C, terminal test.
#pragma once

#include <string>

namespace platform {

// True when standard input is an interactive terminal.
bool StdinIsTerminal();

// True when standard output is an interactive terminal that takes ANSI cursor sequences (on
// Windows the console's VT processing is switched on for it). While the libraries' writes are
// moved aside (library_output.h), this is the host's own standard output.
bool StdoutIsTerminal();

// Prints `prompt` on the standard error stream and reads one line from standard input with echo
// switched off when it is a terminal. False at end of input.
bool ReadSecretLine(const char* prompt, std::string* line);

// From now on Ctrl-C (SIGINT/SIGTERM, or the console's break events) only raises a flag that
// InterruptRequested reports, so the host can end its work in order.
void InstallInterruptHandler();
bool InterruptRequested();
// How many interrupts have come since the handler was installed (a second Ctrl-C may mean "now").
int InterruptCount();

}  // namespace platform
