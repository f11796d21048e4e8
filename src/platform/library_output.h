// The standard output of a host whose loaded libraries write to it. A library that prints
// through the C library's stdout writes into whatever the host writes there; a host whose
// output must stay machine-readable moves the libraries' writes aside and keeps the original
// standard output for itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Called with each line that was written to the process's standard output (its line end
// removed; text without a line end is handed on once nothing follows it for about 100 ms),
// on a thread of its own.
using LibraryLineFn = void (*)(const std::string& line);

// Points the process's standard output (file descriptor 1 and, on Windows, the standard output
// handle) at a pipe whose lines go to `onLine`, and keeps the original standard output for
// WriteOwnOutput. Call it before loading the libraries. False when it cannot be done; the
// standard output is then left as it was and WriteOwnOutput writes to it.
bool DivertLibraryOutput(LibraryLineFn onLine);

// Writes to the standard output as it was before DivertLibraryOutput (or to the standard output
// when nothing was diverted). False when the write failed.
bool WriteOwnOutput(const char* data, std::size_t size);

// True when that output is a terminal (on Windows: a console, switched to the escape sequences
// the live view uses).
bool OwnOutputIsTerminal();

// Puts the original standard output back and hands on what the libraries wrote and the pipe
// still holds; waits at most `waitMs` for that (a program the libraries started may hold the
// pipe open).
void EndLibraryOutputDivert(int waitMs = 1000);

}  // namespace platform
