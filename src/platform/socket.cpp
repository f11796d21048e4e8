// TCP over IPv4, the parts that both systems do alike: the loopback address, the default
// connect.
#include "platform/socket.h"

#include <cstring>

namespace platform {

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
