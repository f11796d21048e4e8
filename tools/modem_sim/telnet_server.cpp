// Server side of telnet option negotiation for the simulated modem.
#include "sim_parts.h"

namespace modem_sim {

using namespace modem_session;

namespace {

// What this side agrees to do itself (WILL) and to let the client do (DO).
bool SupportsLocal(std::uint8_t option) {
    return option == kOptEcho || option == kOptSuppressGoAhead;
}
// Go-ahead suppression is in both lists because telnet negotiates each direction separately; echo
// is only ever this side's job.
bool SupportsRemote(std::uint8_t option) {
    return option == kOptTerminalType || option == kOptWindowSize || option == kOptSuppressGoAhead;
}

void AppendCommand(std::string* out, std::uint8_t command, std::uint8_t option) {
    out->push_back(static_cast<char>(kIAC));
    out->push_back(static_cast<char>(command));
    out->push_back(static_cast<char>(option));
}

}  // namespace

// Marks each WILL or DO as pending, so that OnOption takes the client's next word on that option
// as an answer. WONT and DONT leave no mark. Call it before feeding the client's answers, or they
// are treated as fresh requests.
void TelnetServer::NoteSent(const std::string& requests) {
    // Adding to `i` rather than subtracting from the unsigned size keeps strings under three bytes
    // from wrapping around.
    for (std::size_t i = 0; i + 2 < requests.size(); ++i) {
        if (static_cast<std::uint8_t>(requests[i]) != kIAC) continue;
        const auto command = static_cast<std::uint8_t>(requests[i + 1]);
        const auto option = static_cast<std::uint8_t>(requests[i + 2]);
        if (command == kWILL) localPending_[option] = true;
        if (command == kDO) remotePending_[option] = true;
        // With the loop's own step this moves past the whole triple, from index 0 to 3, so an
        // option byte is not read as a command start.
        if (command >= kWILL) i += 2;
    }
}

// A pending mark is cleared without a reply, and a request for the state already in force gets
// none either; this keeps the two sides from answering each other forever.
void TelnetServer::OnOption(std::uint8_t command, std::uint8_t option, std::string* reply) {
    switch (command) {
        case kWILL:
            if (remotePending_[option]) {  // the answer to our DO
                remotePending_[option] = false;
                remoteOn_[option] = true;
            } else if (!remoteOn_[option]) {
                // The table is set first and then picks the reply: WILL window size turns it on
                // and sends DO, while WILL echo leaves it off and sends DONT.
                remoteOn_[option] = SupportsRemote(option);
                AppendCommand(reply, remoteOn_[option] ? kDO : kDONT, option);
            }
            break;
        case kWONT:
            if (remotePending_[option]) {  // our DO refused
                remotePending_[option] = false;
                remoteOn_[option] = false;
            } else if (remoteOn_[option]) {
                remoteOn_[option] = false;
                AppendCommand(reply, kDONT, option);
            }
            break;
        case kDO:
            if (localPending_[option]) {  // the answer to our WILL
                localPending_[option] = false;
                localOn_[option] = true;
            } else if (!localOn_[option]) {
                localOn_[option] = SupportsLocal(option);
                AppendCommand(reply, localOn_[option] ? kWILL : kWONT, option);
            }
            break;
        case kDONT:
            if (localPending_[option]) {  // our WILL refused
                localPending_[option] = false;
                localOn_[option] = false;
            } else if (localOn_[option]) {
                // For echo, this also makes echoing() false from here on.
                localOn_[option] = false;
                AppendCommand(reply, kWONT, option);
            }
            break;
        default:
            break;
    }
}

void TelnetServer::Feed(const std::uint8_t* bytes, std::size_t size, std::string* data,
                        std::string* reply, std::vector<NegotiationAnswer>* answers) {
    for (std::size_t i = 0; i < size; ++i) {
        // The framer outlives the call, so its state carries over between received blocks.
        const TelnetEvent event = framer_.Feed(bytes[i]);
        switch (event.kind) {
            case TelnetEvent::Kind::Data:
                data->push_back(static_cast<char>(event.byte));
                break;
            case TelnetEvent::Kind::Option:
                // Recorded before OnOption runs, so requests that draw no reply are listed too.
                answers->push_back(NegotiationAnswer{event.command, event.option, {}});
                OnOption(event.command, event.option, reply);
                break;
            case TelnetEvent::Kind::Subnegotiation:
                answers->push_back(
                    NegotiationAnswer{event.command, event.option, framer_.subnegotiation()});
                break;
            default:  // NOP, GA, AYT and the like carry nothing here
                break;
        }
    }
}

}  // namespace modem_sim
