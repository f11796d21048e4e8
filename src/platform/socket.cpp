// TCP over IPv4, the parts that both systems do alike: the host-name look-up (getaddrinfo has the
// same form in Winsock and the BSD sockets), the loopback address, the default connect.
#include "platform/socket.h"

// The look-up's declarations live in different headers on the two systems.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

namespace platform {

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

SocketHandle TcpConnect(std::uint32_t addressNetworkOrder, std::uint16_t port) {
    return TcpConnect(addressNetworkOrder, port, 30000, nullptr);
}

std::uint32_t LoopbackAddress() {
    // 127.0.0.1 in network byte order: the bytes in address order, whatever the machine's.
    const unsigned char bytes[4] = {127, 0, 0, 1};
    std::uint32_t address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

}  // namespace platform
