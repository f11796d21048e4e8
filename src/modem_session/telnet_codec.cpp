// The telnet codec: framing of received bytes, escaping of sent data, the client's negotiator.
#include "modem_session/telnet_codec.h"

namespace modem_session {

// Doubles each byte 255 so that the receiver does not take it for the start of a command: 41 FF 42
// goes out as 41 FF FF 42. FeedSequence undoes the same doubling on the receiving side.
std::string TelnetEscape(const std::string& data) {
    std::string out;
    out.reserve(data.size());
    for (char c : data) {
        out.push_back(c);
        // The cast matters where char is signed: the byte 255 would otherwise compare as -1 and
        // never match.
        if (static_cast<unsigned char>(c) == kIAC) out.push_back(c);
    }
    return out;
}

// Takes one byte and moves the state machine one step. The event stays at its defaults until a
// byte completes something, and the state lives in the object, so a sequence may be split between
// two receives at any point.
TelnetEvent TelnetFramer::FeedSequence(unsigned char byte) {
    TelnetEvent event;
    switch (state_) {
        case State::Data:  // only IAC gets here
            state_ = State::Command;
            break;
        case State::Command:  // the byte after IAC
            state_ = State::Data;
            if (byte == kIAC) {  // a doubled IAC is one data byte 255
                event.kind = TelnetEvent::Kind::Data;
                event.byte = byte;
            } else if (byte == kSB && reading_ == Subnegotiation::UpToEnd) {
                // The option and parameters of the previous subnegotiation are dropped here, or
                // the new one would be appended to them.
                subHasOption_ = false;
                parameters_.clear();
                state_ = State::Sub;
            } else if (byte >= kSB) {  // SB, WILL, WONT, DO, DONT: an option follows
                // The test for 255 has to come before this range test, since 255 also lies above
                // SB. In the UpToEnd reading SB was taken by the branch before, so it reaches this
                // one only in the other reading.
                command_ = byte;
                state_ = State::Option;
            } else {  // SE, NOP, DM, BRK, IP, AO, AYT, EC, EL, GA and others
                event.kind = TelnetEvent::Kind::Command;
                event.command = byte;
            }
            break;
        case State::Option:
            if (command_ == kSB) {
                subOption_ = byte;
                state_ = State::SubFirstByte;
            } else {
                state_ = State::Data;
                event.kind = TelnetEvent::Kind::Option;
                event.command = command_;
                event.option = byte;
            }
            break;
        case State::SubFirstByte:
            // In this reading the subnegotiation is reported after its first parameter byte and
            // the framer is back in Data at once. For IAC SB 24 1 IAC SE the event comes with the
            // 1, and the closing IAC SE then arrives as an ordinary Command event, which OnEvent
            // waits for.
            state_ = State::Data;
            parameters_.assign(1, static_cast<char>(byte));
            event.kind = TelnetEvent::Kind::Subnegotiation;
            event.command = kSB;
            event.option = subOption_;
            break;
        case State::Sub:  // parameters until IAC SE
            if (byte == kIAC) {
                state_ = State::SubIac;
            } else if (!subHasOption_) {
                subOption_ = byte;
                subHasOption_ = true;
            } else {
                parameters_.push_back(static_cast<char>(byte));
            }
            break;
        case State::SubIac:  // IAC inside a subnegotiation
            if (byte == kSE) {
                state_ = State::Data;
                event.kind = TelnetEvent::Kind::Subnegotiation;
                event.command = kSB;
                event.option = subOption_;
            } else {
                // A doubled IAC is one parameter byte 255. After any other byte than SE the pair
                // is dropped and collecting goes on.
                if (byte == kIAC) parameters_.push_back(static_cast<char>(byte));
                state_ = State::Sub;
            }
            break;
    }
    return event;
}

// Searched first to last; the last entry (256) matches every option.
const TelnetNegotiator::OptionHandler TelnetNegotiator::kOptions[4] = {
    {kOptEcho, &TelnetNegotiator::EchoHandler, nullptr},
    {kOptSupdupOutput, &TelnetNegotiator::GoAheadHandler, nullptr},
    {kOptTerminalType, &TelnetNegotiator::TerminalTypeHandler,
     &TelnetNegotiator::TerminalTypeSubHandler},
    {256, &TelnetNegotiator::DefaultHandler, nullptr},
};

const TelnetNegotiator::OptionHandler& TelnetNegotiator::HandlerOf(unsigned char option) {
    for (const OptionHandler& h : kOptions) {
        // An option is a single byte and cannot be 256, so the catch-all never hides a real
        // option, but it must stay last or the entries after it would never be found.
        if (h.code == option || h.code == 256) return h;
    }
    return kOptions[3];
}

void TelnetNegotiator::OnEvent(const TelnetEvent& event) {
    switch (event.kind) {
        case TelnetEvent::Kind::Command:  // only SE does anything: it runs a pending handler
            if (event.command == kSE && pendingSubHandler_ != nullptr) {
                SubHandler handler = pendingSubHandler_;
                // Cleared before the call, so a further SE without a new subnegotiation sends no
                // second reply.
                pendingSubHandler_ = nullptr;
                (this->*handler)(subFirstByte_);
            }
            break;
        case TelnetEvent::Kind::Option:
            (this->*HandlerOf(event.option).reply)(event.command, event.option);
            break;
        case TelnetEvent::Kind::Subnegotiation:  // acted on at the next IAC SE
            // An option without a subnegotiation handler stores null here, which also cancels a
            // handler still pending from before.
            pendingSubHandler_ = HandlerOf(event.option).sub;
            // Copied now because the handler runs only at the later SE event.
            subFirstByte_ = static_cast<unsigned char>(framer_.subnegotiation()[0]);
            break;
        default:
            break;
    }
}

// Confirms what the other side announced or asked for: WILL is answered by DO, DO by WILL, WONT by
// DONT and DONT by WONT.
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
    sink_.Send(reply, 3);
}

// Only DO and WILL have a refusal, WONT and DONT; another command would go back unchanged, so the
// handlers call this for those two alone.
void TelnetNegotiator::SendRefuse(unsigned char command, unsigned char option) {
    unsigned char answer = command;
    if (command == kDO) answer = kWONT;
    if (command == kWILL) answer = kDONT;
    const unsigned char reply[3] = {kIAC, answer, option};
    sink_.Send(reply, 3);
}

// Sends the command as given, unlike the two methods above, which turn it into its answer.
void TelnetNegotiator::SendCommand(unsigned char command, unsigned char option) {
    const unsigned char reply[3] = {kIAC, command, option};
    sink_.Send(reply, 3);
}

void TelnetNegotiator::EchoHandler(unsigned char command, unsigned char option) {
    switch (command) {
        case kWILL:  // the modem offers to echo: accept once
            // Answered only when the state changes. A repeated WILL stays unanswered, which keeps
            // the two sides from acknowledging each other without end.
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
            // The flag limits the three commands to the first WILL, and the WONT branch answers
            // only once it is set.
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
            if (!sgaRequested_) {
                sgaRequested_ = true;
                SendCommand(kDO, kOptSuppressGoAhead);
            }
            break;
        case kDONT:
            // Answered only after a DO has been seen.
            if (sgaRequested_) SendCommand(kDONT, kOptSuppressGoAhead);
            break;
        default:
            break;
    }
}

void TelnetNegotiator::TerminalTypeHandler(unsigned char command, unsigned char option) {
    switch (command) {
        case kWILL:
            SendRefuse(command, option);
            break;
        case kDO:
            // Agreeing with WILL invites the modem to ask for the type by a subnegotiation, which
            // TerminalTypeSubHandler answers.
            SendAgree(command, option);
            break;
        default:
            break;  // WONT and DONT: nothing
    }
}

void TelnetNegotiator::DefaultHandler(unsigned char command, unsigned char option) {
    // WONT and DONT get no answer: these options are never agreed to, so there is nothing to
    // switch off.
    if (command == kWILL || command == kDO) SendRefuse(command, option);
}

void TelnetNegotiator::TerminalTypeSubHandler(unsigned char subFirstByte) {
    if (subFirstByte != kTerminalTypeSend) return;
    // Four leading bytes, three characters of the type and the closing IAC SE make 9. A type of
    // another length needs the array, its elements and the count passed to Send changed together.
    const unsigned char reply[9] = {kIAC,
                                    kSB,
                                    kOptTerminalType,
                                    kTerminalTypeIs,
                                    static_cast<unsigned char>(terminalType_[0]),
                                    static_cast<unsigned char>(terminalType_[1]),
                                    static_cast<unsigned char>(terminalType_[2]),
                                    kIAC,
                                    kSE};
    sink_.Send(reply, 9);
}

}  // namespace modem_session
