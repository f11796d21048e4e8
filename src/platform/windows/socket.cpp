// TCP over IPv4 on Windows: Winsock.
#include "platform/socket.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

namespace platform {

bool SocketStartup() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void SocketCleanup() {
    WSACleanup();
}

bool ParseDottedAddress(const char* text, std::uint32_t* addressNetworkOrder) {
    if (text == nullptr) return false;
    const unsigned long address = inet_addr(text);
    // inet_addr cannot tell 255.255.255.255 from a failure; the broadcast address is no modem.
    if (address == INADDR_NONE) return false;
    *addressNetworkOrder = static_cast<std::uint32_t>(address);
    return true;
}

bool LookUpHostName(const char* name, std::uint32_t* addressNetworkOrder) {
    if (name == nullptr || *name == '\0') return false;
    // Winsock 1.1: on Windows 95 with its Winsock update, 98, Me and 2000 alike. The answer lives
    // in storage of this thread until its next call, so it is copied out at once.
    const hostent* found = gethostbyname(name);
    if (found == nullptr || found->h_addrtype != AF_INET || found->h_length != 4 ||
        found->h_addr_list == nullptr || found->h_addr_list[0] == nullptr) {
        return false;
    }
    std::memcpy(addressNetworkOrder, found->h_addr_list[0], 4);
    return true;
}

void FormatDottedAddress(std::uint32_t addressNetworkOrder, char out[16]) {
    in_addr address{};
    address.s_addr = addressNetworkOrder;
    const char* text = inet_ntoa(address);
    std::strncpy(out, text != nullptr ? text : "", 15);
    out[15] = '\0';
}

namespace {

// select on one socket; true when it is ready within `timeoutMs` (negative: no limit).
// select rather than WSAPoll: Windows XP has no WSAPoll.
bool WaitOne(SOCKET s, bool forWrite, int timeoutMs) {
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    timeval* bound = timeoutMs < 0 ? nullptr : &limit;
    const int rc = forWrite ? select(0, nullptr, &ready, &failed, bound)
                            : select(0, &ready, nullptr, nullptr, bound);
    return rc > 0;
}

bool SetBlocking(SOCKET s, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
}

}  // namespace

SocketHandle TcpConnect(std::uint32_t addressNetworkOrder, std::uint16_t port, int timeoutMs,
                        const std::atomic<bool>* cancel) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return kInvalidSocket;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = addressNetworkOrder;
    if (!SetBlocking(s, false)) {
        closesocket(s);
        return kInvalidSocket;
    }
    if (connect(s, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            closesocket(s);
            return kInvalidSocket;
        }
        // Waited for in short slices, so that a cancel is seen within one of them. A failed
        // attempt shows in the exception set (Windows) or as writable with an error (Wine).
        constexpr int kSliceMs = 20;
        int waited = 0;
        for (;;) {
            if ((cancel != nullptr && cancel->load()) || (timeoutMs >= 0 && waited >= timeoutMs)) {
                closesocket(s);
                return kInvalidSocket;
            }
            if (WaitOne(s, true, kSliceMs)) break;
            waited += kSliceMs;
        }
        int error = 0;
        int length = sizeof error;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 ||
            error != 0) {
            closesocket(s);
            return kInvalidSocket;
        }
    }
    if (!SetBlocking(s, true)) {
        closesocket(s);
        return kInvalidSocket;
    }
    return static_cast<SocketHandle>(s);
}

bool SocketSendAll(SocketHandle socket, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const int chunk = size > 0x10000 ? 0x10000 : static_cast<int>(size);
        const int sent = send(static_cast<SOCKET>(socket), p, chunk, 0);
        if (sent == SOCKET_ERROR || sent <= 0) return false;
        p += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

long SocketReceive(SocketHandle socket, void* data, std::size_t size) {
    const int room = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
    const int got = recv(static_cast<SOCKET>(socket), static_cast<char*>(data), room, 0);
    return got == SOCKET_ERROR ? -1 : static_cast<long>(got);
}

void SocketShutdown(SocketHandle socket) {
    if (socket == kInvalidSocket) return;
    shutdown(static_cast<SOCKET>(socket), SD_BOTH);
    // shutdown alone does not wake a recv already blocked on another thread (Wine, and
    // Windows for a peer that stays silent). Cancelling the socket's pending I/O does, and
    // leaves the handle valid for its owner to close; CancelIoEx exists from Vista on only, so
    // it is looked up here. On XP nothing is cancelled: the kit's receivers wait in short
    // select slices and see their own end flag (closing the handle from here instead would
    // let its number be reused under the owner, who closes it once).
    using CancelIoExFn = BOOL(WINAPI*)(HANDLE, LPOVERLAPPED);
    static const CancelIoExFn cancelIoEx = [] {
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        return kernel != nullptr ? reinterpret_cast<CancelIoExFn>(reinterpret_cast<void*>(
                                       GetProcAddress(kernel, "CancelIoEx")))
                                 : nullptr;
    }();
    if (cancelIoEx != nullptr) cancelIoEx(reinterpret_cast<HANDLE>(socket), nullptr);
}

void SocketClose(SocketHandle socket) {
    if (socket != kInvalidSocket) closesocket(static_cast<SOCKET>(socket));
}

bool SocketWaitReadable(SocketHandle socket, int timeoutMs) {
    return WaitOne(static_cast<SOCKET>(socket), false, timeoutMs);
}

void SocketSetNoDelay(SocketHandle socket) {
    const BOOL on = TRUE;
    setsockopt(static_cast<SOCKET>(socket), IPPROTO_TCP, TCP_NODELAY,
               reinterpret_cast<const char*>(&on), sizeof on);
}

SocketHandle TcpListen(std::uint32_t addressNetworkOrder, std::uint16_t port,
                       std::uint16_t* boundPort) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return kInvalidSocket;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = addressNetworkOrder;
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(s, 16) != 0) {
        closesocket(s);
        return kInvalidSocket;
    }
    if (boundPort != nullptr) {
        int length = sizeof local;
        getsockname(s, reinterpret_cast<sockaddr*>(&local), &length);
        *boundPort = ntohs(local.sin_port);
    }
    return static_cast<SocketHandle>(s);
}

SocketHandle TcpAccept(SocketHandle listener, int timeoutMs) {
    if (!SocketWaitReadable(listener, timeoutMs)) return kInvalidSocket;
    const SOCKET s = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(s);
}

}  // namespace platform
