// Address resolution, the modem connection and sending on it.
#include "modem_session/modem_connection.h"

namespace modem_session {

// Turns a text and a port into an address, connects to it and sends on the socket; a flag set by
// another thread can stop the connect and later sends.
AddressResult ResolveAddress(const char* text, std::int32_t port, SocketAddress* out) {
    out->port = static_cast<std::uint16_t>(port & 0xFFFF);
    // The first character alone decides: "7modem" is parsed as dotted and refused, without a
    // look-up.
    if (text[0] >= '0' && text[0] <= '9') {
        if (!platform::ParseDottedAddress(text, &out->address)) {
            out->address = 0xFFFFFFFFu;
            return AddressResult::InvalidAddress;
        }
        return AddressResult::Resolved;
    }
    if (!platform::LookUpHostName(text, &out->address)) return AddressResult::UnknownHost;
    return AddressResult::Resolved;
}

platform::SocketHandle ConnectToModem(const SocketAddress& address, int timeoutMs,
                                      const std::atomic<bool>* cancel) {
    return platform::TcpConnect(address.address, address.port, timeoutMs, cancel);
}

void SocketSink::Send(const unsigned char* bytes, std::size_t size) {
    // Read once per call: a flag raised during the send takes effect at the next one.
    if (ending_ != nullptr && ending_->load()) return;
    platform::SocketSendAll(socket_, bytes, size);
}

}  // namespace modem_session
