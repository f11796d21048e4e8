// The libraries' standard output on a pipe read by a thread; the host keeps the original.
#include "platform/library_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace platform {

namespace {

struct Divert {
    int own = -1;      // the original standard output
    int readEnd = -1;  // the pipe's end the thread reads
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

Divert* g_divert = nullptr;

void ReadLines(int fd, LibraryLineFn onLine, std::shared_ptr<std::atomic<bool>> done) {
    std::string pending;
    char buffer[512];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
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
        pollfd more{fd, POLLIN, 0};
        if (!pending.empty() && poll(&more, 1, 100) == 0) {
            onLine(pending);
            pending.clear();
        }
    }
    if (!pending.empty()) onLine(pending);
    close(fd);
    done->store(true);
}

}  // namespace

bool DivertLibraryOutput(LibraryLineFn onLine) {
    if (g_divert != nullptr) return true;
    std::fflush(stdout);
    int ends[2];
    if (pipe(ends) != 0) return false;
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    const int own = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (own < 0 || dup2(ends[1], STDOUT_FILENO) < 0) {
        if (own >= 0) close(own);
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    close(ends[1]);
    auto* divert = new Divert;
    divert->own = own;
    divert->readEnd = ends[0];
    std::thread(ReadLines, ends[0], onLine, divert->done).detach();
    g_divert = divert;
    return true;
}

bool WriteOwnOutput(const char* data, std::size_t size) {
    const int fd = g_divert != nullptr ? g_divert->own : STDOUT_FILENO;
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool OwnOutputIsTerminal() {
    return isatty(g_divert != nullptr ? g_divert->own : STDOUT_FILENO) == 1;
}

void EndLibraryOutputDivert(int waitMs) {
    Divert* divert = g_divert;
    if (divert == nullptr) return;
    std::fflush(stdout);
    // The pipe's last write end in this process goes: the thread reads to the end of it.
    dup2(divert->own, STDOUT_FILENO);
    close(divert->own);
    g_divert = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!divert->done->load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A thread still reading keeps its share of the flag; the rest is not needed any more.
    delete divert;
}

}  // namespace platform
