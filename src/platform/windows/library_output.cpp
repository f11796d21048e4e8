// The libraries' standard output on a pipe read by a thread; the host keeps the original.
// The C runtime's descriptor 1 and the process's standard output handle both move, so a library
// that writes through either (or through a runtime of its own, started after this) reaches the
// pipe.
#include "platform/library_output.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace platform {

namespace {

struct Divert {
    int own = -1;  // a descriptor of the original standard output
    HANDLE ownHandle = INVALID_HANDLE_VALUE;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

Divert* g_divert = nullptr;

bool MoreComes(HANDLE pipe) {
    for (int i = 0; i < 10; ++i) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available > 0) return true;
        Sleep(10);
    }
    return false;
}

void ReadLines(int fd, LibraryLineFn onLine, std::shared_ptr<std::atomic<bool>> done) {
    // The pipe's handle is read directly: the runtime's _read holds the descriptor's lock while
    // it waits, which other calls of the runtime may wait for.
    const HANDLE pipe = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    std::string pending;
    char buffer[512];
    for (;;) {
        // One byte, waiting for it, then what else the pipe holds: a read of a whole buffer
        // may wait until the buffer is full (as under Wine), holding a line back.
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, 1, &got, nullptr) || got == 0) break;
        DWORD available = 0;
        if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            DWORD more = 0;
            const DWORD room = static_cast<DWORD>(sizeof buffer) - 1;
            if (ReadFile(pipe, buffer + 1, available < room ? available : room, &more, nullptr)) {
                got += more;
            }
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pending.erase(0, end + 1);
            onLine(line);
        }
        // Text without a line end ("invalid host ip given") is a message of its own once
        // nothing follows it for a moment.
        if (!pending.empty() && !MoreComes(pipe)) {
            onLine(pending);
            pending.clear();
        }
    }
    if (!pending.empty()) onLine(pending);
    _close(fd);
    done->store(true);
}

HANDLE OwnHandle() {
    return g_divert != nullptr ? g_divert->ownHandle : GetStdHandle(STD_OUTPUT_HANDLE);
}

}  // namespace

bool DivertLibraryOutput(LibraryLineFn onLine) {
    if (g_divert != nullptr) return true;
    std::fflush(stdout);
    const int own = _dup(1);
    if (own < 0) return false;
    int ends[2];
    if (_pipe(ends, 4096, _O_BINARY | _O_NOINHERIT) != 0) {
        _close(own);
        return false;
    }
    if (_dup2(ends[1], 1) != 0) {
        _close(own);
        _close(ends[0]);
        _close(ends[1]);
        return false;
    }
    _close(ends[1]);
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
    auto* divert = new Divert;
    divert->own = own;
    divert->ownHandle = reinterpret_cast<HANDLE>(_get_osfhandle(own));
    std::thread(ReadLines, ends[0], onLine, divert->done).detach();
    g_divert = divert;
    return true;
}

bool WriteOwnOutput(const char* data, std::size_t size) {
    const HANDLE out = OwnHandle();
    while (size > 0) {
        DWORD put = 0;
        const DWORD chunk = size > 65536 ? 65536 : static_cast<DWORD>(size);
        if (!WriteFile(out, data, chunk, &put, nullptr) || put == 0) return false;
        data += put;
        size -= put;
    }
    return true;
}

bool OwnOutputIsTerminal() {
    const HANDLE output = OwnHandle();
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode) == 0) return false;
    return SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void EndLibraryOutputDivert(int waitMs) {
    Divert* divert = g_divert;
    if (divert == nullptr) return;
    std::fflush(stdout);
    _dup2(divert->own, 1);
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
    _close(divert->own);
    g_divert = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!divert->done->load() && std::chrono::steady_clock::now() < deadline) {
        Sleep(5);
    }
    delete divert;
}

}  // namespace platform
