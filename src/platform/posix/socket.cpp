// TCP over IPv4 on Linux: BSD sockets.
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace platform {

// BSD sockets need no process-wide setup, so this succeeds unconditionally and SocketCleanup has
// nothing to undo.
bool SocketStartup() {
    return true;
}
void SocketCleanup() {}

// Only IPv4 is asked for and the first result is taken. On false the output is left untouched.
bool LookUpHostName(const char* name, std::uint32_t* addressNetworkOrder) {
    if (name == nullptr || *name == '\0') return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    *addressNetworkOrder = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

// inet_aton also takes shortened forms: "127.1" gives 127.0.0.1.
bool ParseDottedAddress(const char* text, std::uint32_t* addressNetworkOrder) {
    if (text == nullptr) return false;
    // inet_addr's rules, but without its ambiguity: 255.255.255.255 is a valid answer here.
    in_addr address{};
    if (inet_aton(text, &address) == 0) return false;
    *addressNetworkOrder = address.s_addr;
    return true;
}

void FormatDottedAddress(std::uint32_t addressNetworkOrder, char out[16]) {
    in_addr address{};
    address.s_addr = addressNetworkOrder;
    if (inet_ntop(AF_INET, &address, out, 16) == nullptr) out[0] = '\0';
}

// Connects in non-blocking mode so the wait can be bounded and cancelled, then hands back a
// blocking socket that the caller must close. A negative timeoutMs waits without limit; zero gives
// up unless connect succeeds at once. Failures close the descriptor first.
SocketHandle TcpConnect(std::uint32_t addressNetworkOrder, std::uint16_t port, int timeoutMs,
                        const std::atomic<bool>* cancel) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return kInvalidSocket;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = addressNetworkOrder;
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    // After EINTR the kernel carries on connecting in the background, so it is waited for just
    // like EINPROGRESS.
    if (rc != 0 && errno != EINPROGRESS && errno != EINTR) {
        close(fd);
        return kInvalidSocket;
    }
    if (rc != 0) {
        // Waited for in short slices, so that a cancel is seen within one of them; a peer
        // whose accept queue is full would otherwise hold the caller for minutes.
        constexpr int kSliceMs = 20;
        int waited = 0;
        for (;;) {
            if (cancel != nullptr && cancel->load()) {
                close(fd);
                return kInvalidSocket;
            }
            // Time is counted in whole slices, so a limit rounds up: 50 ms allows polls at 0, 20
            // and 40, then gives up at 60.
            if (timeoutMs >= 0 && waited >= timeoutMs) {
                close(fd);
                return kInvalidSocket;
            }
            pollfd entry{};
            entry.fd = fd;
            entry.events = POLLOUT;
            const int ready = poll(&entry, 1, kSliceMs);
            if (ready < 0 && errno != EINTR) {
                close(fd);
                return kInvalidSocket;
            }
            if (ready > 0) break;
            waited += kSliceMs;
        }
        // poll also reports a failed connect as ready; only SO_ERROR tells a refused connection
        // from an established one.
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            close(fd);
            return kInvalidSocket;
        }
    }
    // SocketSendAll and SocketReceive treat EAGAIN as a failure, so the socket must block again
    // before they use it.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return kInvalidSocket;
    }
    return fd;
}

// The kernel may take only part of the buffer, hence the loop. After false, some of the bytes may
// already have been sent.
bool SocketSendAll(SocketHandle socket, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL: a peer that went away is a failed send, not a SIGPIPE for the host.
        const ssize_t sent = send(static_cast<int>(socket), p, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Returns the bytes received, possibly fewer than size, 0 once the peer has finished sending, or
// -1 on error.
long SocketReceive(SocketHandle socket, void* data, std::size_t size) {
    for (;;) {
        const ssize_t got = recv(static_cast<int>(socket), data, size, 0);
        if (got < 0 && errno == EINTR) continue;
        return got < 0 ? -1 : static_cast<long>(got);
    }
}

// Wakes a thread blocked in recv on this socket but keeps the descriptor reserved; SocketClose
// must still follow.
void SocketShutdown(SocketHandle socket) {
    if (socket != kInvalidSocket) shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void SocketClose(SocketHandle socket) {
    if (socket != kInvalidSocket) close(static_cast<int>(socket));
}

// True means a read will not block, not that data came: a hangup or error also ends the poll.
bool SocketWaitReadable(SocketHandle socket, int timeoutMs) {
    pollfd entry{};
    entry.fd = static_cast<int>(socket);
    entry.events = POLLIN;
    int rc;
    do {
        rc = poll(&entry, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

// Turns off Nagle's algorithm, so small writes leave without waiting for earlier data to be
// acknowledged.
void SocketSetNoDelay(SocketHandle socket) {
    const int on = 1;
    setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

SocketHandle TcpListen(std::uint32_t addressNetworkOrder, std::uint16_t port,
                       std::uint16_t* boundPort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kInvalidSocket;
    const int on = 1;
    // Must precede bind, which otherwise fails while old connections on the port linger in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = addressNetworkOrder;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return kInvalidSocket;
    }
    // With port 0 the kernel picks a free port, and getsockname overwrites local with the real
    // one.
    if (boundPort != nullptr) {
        socklen_t length = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        *boundPort = ntohs(local.sin_port);
    }
    return fd;
}

// kInvalidSocket stands for a timeout as well as a failure. The accepted socket is blocking and
// the caller closes it.
SocketHandle TcpAccept(SocketHandle listener, int timeoutMs) {
    if (!SocketWaitReadable(listener, timeoutMs)) return kInvalidSocket;
    int fd;
    do {
        fd = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kInvalidSocket : fd;
}

}  // namespace platform
