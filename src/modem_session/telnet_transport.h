// The telnet transport: address resolution, the TCP connection and the option negotiator.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "modem_session/session_trace.h"
#include "platform/socket.h"

namespace modem_session {

// Telnet bytes (RFC 854) and the options the negotiator names.
enum TelnetByte : unsigned char {
    kSE = 240,
    kNOP = 241,
    kGA = 249,
    kSB = 250,
    kWILL = 251,
    kWONT = 252,
    kDO = 253,
    kDONT = 254,
    kIAC = 255,
};
enum TelnetOption : unsigned char {
    kOptEcho = 1,
    kOptSuppressGoAhead = 3,
    kOptSupdupOutput = 21,
    kOptTerminalType = 24,
};
constexpr unsigned char kTerminalTypeIs = 0;
constexpr unsigned char kTerminalTypeSend = 1;

// IPv4 socket address: the address and the port, both in network byte order.
struct SocketAddress {
    std::uint32_t address = 0;
    std::uint16_t portNetworkOrder = 0;
};

// A text that begins with a digit is taken as a dotted address; a failed conversion prints
// "invalid host ip given" and returns false (no connection is then tried: the all-ones
// address is never dialled). Any other text is looked up as a host name; a failed look-up
// prints "\nError\n" and returns false. Only the low 16 bits of `port` are used.
bool ResolveAddress(const char* text, std::int32_t port, SocketAddress* out);

// One TCP connect to the address, bounded by `timeoutMs` and given up within a few ms of
// `*cancel` turning true (null: never); platform::kInvalidSocket when it fails.
platform::SocketHandle ConnectToModem(const SocketAddress& address, int timeoutMs = 10000,
                                      const std::atomic<bool>* cancel = nullptr);

// Where the session's outgoing bytes go: the socket in a session, a recorder in tests.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // One send of the whole buffer; a failure is not reported (the session notices nothing).
    virtual void Send(const unsigned char* bytes, std::size_t size) = 0;
};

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

// Byte-wise telnet parser: consumes command sequences, answers option requests by a fixed
// table, and tells the caller which bytes are data. One per session; starts fresh each time.
class TelnetNegotiator {
  public:
    enum class State { Data, Command, Option, SubFirstByte };

    // `trace` may be null (no trace); replies go to `sink`.
    TelnetNegotiator(ByteSink& sink, SessionTrace* trace);

    // One received byte. False: the byte is data for the dialogue. True: it belonged to a
    // telnet sequence and goes no further. IAC IAC yields one data byte 255.
    bool Feed(unsigned char byte) {
        if (state_ == State::Data && byte != kIAC) return false;
        return FeedSequence(byte);
    }

    // The three reply senders, each one 3-byte sequence IAC command option, traced.
    void SendAgree(unsigned char command,
                   unsigned char option);  // WILL->DO, WONT->DONT, DO->WILL, DONT->WONT
    void SendRefuse(unsigned char command, unsigned char option);  // DO->WONT, WILL->DONT
    void SendCommand(unsigned char command, unsigned char option);

    State state() const { return state_; }
    bool remoteEcho() const { return remoteEcho_; }
    bool sgaOffered() const { return sgaOffered_; }
    bool sgaRequested() const { return sgaRequested_; }
    unsigned char subFirstByte() const { return subFirstByte_; }

  private:
    using ReplyHandler = void (TelnetNegotiator::*)(unsigned char command, unsigned char option);
    using SubHandler = void (TelnetNegotiator::*)(unsigned char subFirstByte);
    struct OptionHandler {
        int code;  // 256: the default entry, which matches every option
        ReplyHandler reply;
        SubHandler sub;  // null: the option has no subnegotiation handler
    };

    bool FeedSequence(unsigned char byte);
    void EchoHandler(unsigned char command, unsigned char option);
    void GoAheadHandler(unsigned char command, unsigned char option);
    void TerminalTypeHandler(unsigned char command, unsigned char option);
    void DefaultHandler(unsigned char command, unsigned char option);
    void TerminalTypeSubHandler(unsigned char subFirstByte);
    void Transmit(const unsigned char* bytes, std::size_t size);

    static const OptionHandler kOptions[4];

    ByteSink& sink_;
    SessionTrace* trace_;
    State state_ = State::Data;
    unsigned char command_ = kSB;
    unsigned char subFirstByte_ = 0;
    SubHandler pendingSubHandler_ = nullptr;
    bool remoteEcho_ = false;
    bool sgaOffered_ = false;
    bool sgaRequested_ = false;
    const char* terminalType_ = "NVT";
};

}  // namespace modem_session
