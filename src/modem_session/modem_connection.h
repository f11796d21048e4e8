// The connection to the modem: address resolution, the TCP connection, sending on it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "modem_session/telnet_codec.h"
#include "platform/socket.h"

namespace modem_session {

// IPv4 socket address: the address in network byte order, the port as a number.
struct SocketAddress {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

enum class AddressResult {
    Resolved,
    InvalidAddress,  // a text that begins with a digit but is no dotted address
    UnknownHost,     // a host name the look-up does not know
};

// A text that begins with a digit is taken as a dotted address; any other text is looked up as
// a host name. Only the low 16 bits of `port` are used. On failure no connection may be tried:
// the address is left unusable (never the all-ones address, which would be a broadcast).
AddressResult ResolveAddress(const char* text, std::int32_t port, SocketAddress* out);

// One TCP connect to the address, bounded by `timeoutMs` and given up within a few ms of
// `*cancel` turning true (null: never); platform::kInvalidSocket when it fails.
platform::SocketHandle ConnectToModem(const SocketAddress& address, int timeoutMs = 10000,
                                      const std::atomic<bool>* cancel = nullptr);

// Sends to a connected socket with one blocking send each time; once `*ending` is true
// (the session is being ended from another thread) it sends nothing more.
class SocketSink : public ByteSink {
  public:
    explicit SocketSink(platform::SocketHandle socket, const std::atomic<bool>* ending = nullptr)
        : socket_(socket), ending_(ending) {}
    void Send(const unsigned char* bytes, std::size_t size) override;

  private:
    platform::SocketHandle socket_;
    const std::atomic<bool>* ending_;
};

}  // namespace modem_session
