// The telnet codec: byte and option names, the framer that tells data from commands, the
// escaping of data bytes, and the client's option negotiator. No sockets, no printing.
#pragma once

#include <cstddef>
#include <string>

namespace modem_session {

// Telnet bytes (RFC 854) and the options the kit and its simulated modem name.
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
    kOptWindowSize = 31,
};
constexpr unsigned char kTerminalTypeIs = 0;
constexpr unsigned char kTerminalTypeSend = 1;

// Data bytes as they travel: every byte 255 doubled (IAC IAC).
std::string TelnetEscape(const std::string& data);

// What one received byte completed.
struct TelnetEvent {
    enum class Kind {
        None,            // the byte belongs to a sequence that is not complete yet
        Data,            // `byte` is data (a doubled IAC gives one data byte 255)
        Command,         // IAC `command`: a two-byte command such as NOP, GA or SE
        Option,          // IAC `command` `option`, the command one of WILL, WONT, DO, DONT
        Subnegotiation,  // IAC SB `option`, its parameters in the framer's subnegotiation()
    };
    Kind kind = Kind::None;
    unsigned char byte = 0;
    unsigned char command = 0;
    unsigned char option = 0;
};

// Splits received bytes into data and telnet sequences, one byte at a time, so a sequence that
// a chunk boundary cuts is read whole.
class TelnetFramer {
  public:
    // How a subnegotiation is read. The kit's client takes the one byte after IAC SB option as
    // the whole parameter and reads on as data (the modems it talks to send TERMINAL-TYPE SEND
    // and nothing longer), and it acts on that at the next IAC SE; the simulated modem reads the
    // parameters up to IAC SE, as a server must.
    enum class Subnegotiation { FirstByte, UpToEnd };
    enum class State { Data, Command, Option, SubFirstByte, Sub, SubIac };

    explicit TelnetFramer(Subnegotiation reading = Subnegotiation::FirstByte) : reading_(reading) {}

    TelnetEvent Feed(unsigned char byte) {
        if (state_ == State::Data && byte != kIAC) {
            TelnetEvent data;
            data.kind = TelnetEvent::Kind::Data;
            data.byte = byte;
            return data;
        }
        return FeedSequence(byte);
    }

    State state() const { return state_; }
    // The parameters of the last subnegotiation event.
    const std::string& subnegotiation() const { return parameters_; }

  private:
    TelnetEvent FeedSequence(unsigned char byte);

    Subnegotiation reading_;
    State state_ = State::Data;
    unsigned char command_ = 0;
    unsigned char subOption_ = 0;
    bool subHasOption_ = false;
    std::string parameters_;
};

// Where outgoing bytes go: the socket in a session, a recorder in tests.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // One send of the whole buffer; a failure is not reported (the session notices nothing).
    virtual void Send(const unsigned char* bytes, std::size_t size) = 0;
};

// The client side of option negotiation: consumes command sequences and answers option
// requests by a fixed table. One per session; starts fresh each time.
class TelnetNegotiator {
  public:
    // Replies go to `sink`, each one send.
    explicit TelnetNegotiator(ByteSink& sink) : sink_(sink) {}

    // One received byte. False: the byte is data for the dialogue. True: it belonged to a
    // telnet sequence and goes no further. IAC IAC yields one data byte 255.
    bool Feed(unsigned char byte) {
        const TelnetEvent event = framer_.Feed(byte);
        if (event.kind == TelnetEvent::Kind::Data) return false;
        if (event.kind != TelnetEvent::Kind::None) OnEvent(event);
        return true;
    }

    // The three reply senders, each one 3-byte sequence IAC command option.
    void SendAgree(unsigned char command,
                   unsigned char option);  // WILL->DO, WONT->DONT, DO->WILL, DONT->WONT
    void SendRefuse(unsigned char command, unsigned char option);  // DO->WONT, WILL->DONT
    void SendCommand(unsigned char command, unsigned char option);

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

    void OnEvent(const TelnetEvent& event);
    static const OptionHandler& HandlerOf(unsigned char option);
    void EchoHandler(unsigned char command, unsigned char option);
    void GoAheadHandler(unsigned char command, unsigned char option);
    void TerminalTypeHandler(unsigned char command, unsigned char option);
    void DefaultHandler(unsigned char command, unsigned char option);
    void TerminalTypeSubHandler(unsigned char subFirstByte);

    static const OptionHandler kOptions[4];

    ByteSink& sink_;
    TelnetFramer framer_;
    unsigned char subFirstByte_ = 0;
    SubHandler pendingSubHandler_ = nullptr;
    bool remoteEcho_ = false;
    bool sgaOffered_ = false;
    bool sgaRequested_ = false;
    const char* terminalType_ = "NVT";
};

}  // namespace modem_session
