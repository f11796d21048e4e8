// TCP over IPv4 as the kit uses it: Winsock on Windows, BSD sockets on Linux. What both do alike
// is in socket.cpp, what differs in windows/socket.cpp and posix/socket.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

// An open socket; kInvalidSocket when none.
using SocketHandle = std::intptr_t;
constexpr SocketHandle kInvalidSocket = -1;

// Process-wide start and end of the socket service (WSAStartup/WSACleanup; nothing on Linux).
// Counted: each successful SocketStartup needs one SocketCleanup.
bool SocketStartup();
void SocketCleanup();

// inet_addr: a dotted IPv4 text to an address in network byte order. False when it is not one.
// Windows also refuses 255.255.255.255, which inet_addr cannot tell from a failure; no modem
// has the broadcast address.
bool ParseDottedAddress(const char* text, std::uint32_t* addressNetworkOrder);

// The first IPv4 address that the resolver gives for a host name, in network byte order. False
// for an empty name and for a name the resolver does not know. Windows asks gethostbyname
// (Winsock 1.1, on every version; getaddrinfo came to ws2_32 with XP), Linux getaddrinfo.
bool LookUpHostName(const char* name, std::uint32_t* addressNetworkOrder);

// "a.b.c.d" from an address in network byte order (inet_ntoa).
void FormatDottedAddress(std::uint32_t addressNetworkOrder, char out[16]);

// A TCP connection to the address and port, made without blocking: it gives up after
// `timeoutMs` (negative: no limit of its own), or within a few milliseconds of `*cancel`
// turning true (null: never cancelled). The socket returned is blocking again.
// kInvalidSocket on failure, time-out or cancel.
SocketHandle TcpConnect(std::uint32_t addressNetworkOrder, std::uint16_t port, int timeoutMs,
                        const std::atomic<bool>* cancel);

// The same with a limit of 30 s and no cancel (tools and tests).
SocketHandle TcpConnect(std::uint32_t addressNetworkOrder, std::uint16_t port);

// Sends all `size` bytes; false when the connection failed.
bool SocketSendAll(SocketHandle socket, const void* data, std::size_t size);

// Receives up to `size` bytes: >0 bytes read, 0 the peer closed, -1 an error. After
// SocketShutdown from another thread a blocked receive returns 0 on Linux and -1 on Windows,
// where it is woken only where the system can cancel another thread's pending I/O (Vista on):
// a receiver that must notice a shutdown on every version waits with SocketWaitReadable in
// short slices and looks at its own end flag between them.
long SocketReceive(SocketHandle socket, void* data, std::size_t size);

// Ends both directions so that a receive blocked on another thread returns (see
// SocketReceive for Windows before Vista); the handle stays open for its owner to close.
void SocketShutdown(SocketHandle socket);

// Closes the handle. Only the socket's owner calls this, once.
void SocketClose(SocketHandle socket);

// True when data (or the peer's close) can be read within `timeoutMs`.
bool SocketWaitReadable(SocketHandle socket, int timeoutMs);

// Disables Nagle's algorithm, for request/answer traffic.
void SocketSetNoDelay(SocketHandle socket);

// A listening socket on the address and port (port 0: a free one, reported in *boundPort).
SocketHandle TcpListen(std::uint32_t addressNetworkOrder, std::uint16_t port,
                       std::uint16_t* boundPort);

// The next connection, or kInvalidSocket after `timeoutMs` (negative: wait forever) or on error.
SocketHandle TcpAccept(SocketHandle listener, int timeoutMs);

// The loopback address 127.0.0.1 in network byte order.
std::uint32_t LoopbackAddress();

}  // namespace platform
