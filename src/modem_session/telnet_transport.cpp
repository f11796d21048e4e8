// Address resolution, the modem connection and the telnet option negotiator.
#include "modem_session/telnet_transport.h"

#include <cstdio>
#include <cstring>

namespace modem_session {

// Writes the port before it looks at the text, so `out->portNetworkOrder` is set even when the
// function returns false. `text` must not be null. An empty text has no leading digit and so takes
// the host name path.
bool ResolveAddress(const char* text, std::int32_t port, SocketAddress* out) {
    // htons without a socket header: the high byte first in memory.
    const unsigned char bytes[2] = {static_cast<unsigned char>((port >> 8) & 0xFF),
                                    static_cast<unsigned char>(port & 0xFF)};
    // Copying bytes instead of assigning a number gives the same memory layout on any byte order:
    // port 8023 is 0x1F57 and is stored as 0x1F, 0x57.
    std::memcpy(&out->portNetworkOrder, bytes, 2);
    // Only the first character decides. A host name that begins with a digit goes to the dotted
    // parser and is never looked up.
    if (text[0] >= '0' && text[0] <= '9') {
        if (!platform::ParseDottedAddress(text, &out->address)) {
            std::fputs("invalid host ip given", stdout);
            std::fflush(stdout);
            out->address = 0xFFFFFFFFu;
            // The all-ones fallback address would be a broadcast; nothing is dialled instead
            // and the runner reports the failed connection.
            return false;
        }
        return true;
    }
    if (!platform::LookUpHostName(text, &out->address)) {
        std::fputs("\nError\n", stdout);
        std::fflush(stdout);
        return false;
    }
    return true;
}

platform::SocketHandle ConnectToModem(const SocketAddress& address, int timeoutMs,
                                      const std::atomic<bool>* cancel) {
    unsigned char bytes[2];
    std::memcpy(bytes, &address.portNetworkOrder, 2);
    // Undoes the byte layout made by ResolveAddress, since TcpConnect is given the port as a plain
    // number: 0x1F, 0x57 becomes 8023 again. The address is passed on as it is stored.
    std::uint16_t port = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
    return platform::TcpConnect(address.address, port, timeoutMs, cancel);
}

void SocketSink::Send(const unsigned char* bytes, std::size_t size) {
    // The flag is read once, before the send, so this check does not stop a send that has already
    // begun. With a null `ending_` every buffer is sent.
    if (ending_ != nullptr && ending_->load()) return;
    platform::SocketSendAll(socket_, bytes, size);
}

// Searched first to last; the last entry (256) matches every option.
const TelnetNegotiator::OptionHandler TelnetNegotiator::kOptions[4] = {
    {kOptEcho, &TelnetNegotiator::EchoHandler, nullptr},
    {kOptSupdupOutput, &TelnetNegotiator::GoAheadHandler, nullptr},
    {kOptTerminalType, &TelnetNegotiator::TerminalTypeHandler,
     &TelnetNegotiator::TerminalTypeSubHandler},
    {256, &TelnetNegotiator::DefaultHandler, nullptr},
};

// Both `sink` and a non-null `trace` are kept by reference or pointer, not owned, so they must
// outlive the negotiator.
TelnetNegotiator::TelnetNegotiator(ByteSink& sink, SessionTrace* trace)
    : sink_(sink), trace_(trace) {}

// Advances the state machine by one byte. The state lives in members between calls, so a sequence
// may be split across any number of reads. Worked example: 255 250 24 1 255 240 selects the
// terminal type entry at 24, stores the 1, and sends the terminal type at 240.
bool TelnetNegotiator::FeedSequence(unsigned char byte) {
    switch (state_) {
        case State::Data:  // only IAC gets here
            state_ = State::Command;
            return true;
        case State::Command:
            // Set first because most commands end here; only the option commands below move the
            // state on again.
            state_ = State::Data;
            switch (byte) {
                case kSE:
                    if (pendingSubHandler_ != nullptr) {
                        // The pending pointer is cleared before the call, so one subnegotiation
                        // gets at most one answer and a stray second SE does nothing.
                        SubHandler handler = pendingSubHandler_;
                        pendingSubHandler_ = nullptr;
                        (this->*handler)(subFirstByte_);
                    }
                    return true;
                case kSB:
                case kWILL:
                case kWONT:
                case kDO:
                case kDONT:
                    command_ = byte;
                    state_ = State::Option;
                    return true;
                case kIAC:
                    return false;  // a doubled IAC is one data byte 255
                default:
                    return true;  // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA and others: ignored
            }
        case State::Option: {
            // The search always ends at a match, because the 256 entry accepts anything. A
            // received byte is at most 255, so 256 cannot collide with a real option, which is why
            // `code` is an int.
            const OptionHandler* entry = &kOptions[3];
            for (const OptionHandler& h : kOptions) {
                if (h.code == byte || h.code == 256) {
                    entry = &h;
                    break;
                }
            }
            if (command_ == kSB) {
                // A null `sub` is stored too, which drops a handler left over from an earlier
                // subnegotiation that never reached its SE.
                pendingSubHandler_ = entry->sub;
                state_ = State::SubFirstByte;
            } else {
                state_ = State::Data;
                (this->*entry->reply)(command_, byte);
            }
            return true;
        }
        case State::SubFirstByte:
            subFirstByte_ = byte;
            // Only one parameter byte is taken. Parsing resumes as data, and the closing IAC SE is
            // then read as an ordinary two-byte command.
            state_ = State::Data;
            return true;
    }
    return true;
}

// All replies pass through here. The trace is written before the send, so it also shows replies
// that the sink then drops.
void TelnetNegotiator::Transmit(const unsigned char* bytes, std::size_t size) {
    if (trace_ != nullptr) trace_->Write("Telnet Command transmitted", bytes, size);
    sink_.Send(bytes, size);
}

void TelnetNegotiator::SendAgree(unsigned char command, unsigned char option) {
    unsigned char answer = command;
    switch (command) {
        case kWILL:
            answer = kDO;
            break;
        case kWONT:
            answer = kDONT;
            break;
        case kDO:
            answer = kWILL;
            break;
        case kDONT:
            answer = kWONT;
            break;
        default:
            break;
    }
    const unsigned char reply[3] = {kIAC, answer, option};
    Transmit(reply, 3);
}

// WONT and DONT would go out unchanged; the handlers here call this only for WILL and DO.
void TelnetNegotiator::SendRefuse(unsigned char command, unsigned char option) {
    unsigned char answer = command;
    if (command == kDO) answer = kWONT;
    if (command == kWILL) answer = kDONT;
    const unsigned char reply[3] = {kIAC, answer, option};
    Transmit(reply, 3);
}

void TelnetNegotiator::SendCommand(unsigned char command, unsigned char option) {
    const unsigned char reply[3] = {kIAC, command, option};
    Transmit(reply, 3);
}

void TelnetNegotiator::EchoHandler(unsigned char command, unsigned char option) {
    switch (command) {
        case kWILL:  // the modem offers to echo: accept once
            // Answering only a change of state keeps two ends from acknowledging each other
            // forever: a second WILL ECHO in a row gets no reply.
            if (!remoteEcho_) {
                remoteEcho_ = true;
                SendAgree(command, option);
            }
            break;
        case kWONT:
            if (remoteEcho_) {
                remoteEcho_ = false;
                SendAgree(command, option);
            }
            break;
        case kDO:  // this client never echoes
            SendRefuse(command, option);
            break;
        case kDONT:
            SendAgree(command, option);
            break;
        default:
            break;
    }
}

// Registered under SUPDUP-OUTPUT (21); its answers name SUPPRESS-GO-AHEAD and ECHO.
void TelnetNegotiator::GoAheadHandler(unsigned char command, unsigned char /*option*/) {
    switch (command) {
        case kWILL:
            // The first offer, 255 251 21, produces three separate sends: DO 3, WILL 3 and DONT 1.
            // Repeated offers are silent.
            if (!sgaOffered_) {
                SendCommand(kDO, kOptSuppressGoAhead);
                SendCommand(kWILL, kOptSuppressGoAhead);
                SendCommand(kDONT, kOptEcho);
                sgaOffered_ = true;
            }
            break;
        case kWONT:
            if (sgaOffered_) {
                SendCommand(kDONT, kOptSuppressGoAhead);
                SendCommand(kWONT, kOptSuppressGoAhead);
            }
            break;
        case kDO:
            // Shares no state with the WILL branch: `sgaRequested_` tracks the modem's DO,
            // `sgaOffered_` its WILL.
            if (!sgaRequested_) {
                sgaRequested_ = true;
                SendCommand(kDO, kOptSuppressGoAhead);
            }
            break;
        case kDONT:
            if (sgaRequested_) SendCommand(kDONT, kOptSuppressGoAhead);
            break;
        default:
            break;
    }
}

// Agreeing to DO only announces the terminal type. The name itself goes out later, from
// TerminalTypeSubHandler, when the modem asks for it.
void TelnetNegotiator::TerminalTypeHandler(unsigned char command, unsigned char option) {
    switch (command) {
        case kWILL:
            SendRefuse(command, option);
            break;
        case kDO:
            SendAgree(command, option);
            break;
        default:
            break;  // WONT and DONT: nothing
    }
}

// Turns down every option without its own entry and keeps no state: DO 31 is answered with WONT
// 31. WONT and DONT already leave the option off, so they need no reply.
void TelnetNegotiator::DefaultHandler(unsigned char command, unsigned char option) {
    if (command == kWILL || command == kDO) SendRefuse(command, option);
}

// Runs at the SE that closes the subnegotiation. The reply has room for exactly three name
// characters, so a `terminalType_` of another length needs a different buffer and size.
void TelnetNegotiator::TerminalTypeSubHandler(unsigned char subFirstByte) {
    if (subFirstByte != kTerminalTypeSend) return;
    const unsigned char reply[9] = {kIAC,
                                    kSB,
                                    kOptTerminalType,
                                    kTerminalTypeIs,
                                    static_cast<unsigned char>(terminalType_[0]),
                                    static_cast<unsigned char>(terminalType_[1]),
                                    static_cast<unsigned char>(terminalType_[2]),
                                    kIAC,
                                    kSE};
    Transmit(reply, 9);
}

}  // namespace modem_session
