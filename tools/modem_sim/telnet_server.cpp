// Server side of telnet option negotiation for the simulated modem.
#include "sim_parts.h"

namespace modem_sim {

using namespace telnet;

namespace {

// What this side agrees to do itself (WILL) and to let the client do (DO).
bool SupportsLocal(std::uint8_t option) {
    return option == kEcho || option == kSga;
}
bool SupportsRemote(std::uint8_t option) {
    return option == kTerminalType || option == kNaws || option == kSga;
}

void AppendCommand(std::string* out, std::uint8_t command, std::uint8_t option) {
    out->push_back(static_cast<char>(kIac));
    out->push_back(static_cast<char>(command));
    out->push_back(static_cast<char>(option));
}

}  // namespace

void TelnetServer::NoteSent(const std::string& requests) {
    for (std::size_t i = 0; i + 2 < requests.size(); ++i) {
        if (static_cast<std::uint8_t>(requests[i]) != kIac) continue;
        const auto command = static_cast<std::uint8_t>(requests[i + 1]);
        const auto option = static_cast<std::uint8_t>(requests[i + 2]);
        if (command == kWill) localPending_[option] = true;
        if (command == kDo) remotePending_[option] = true;
        if (command >= kWill) i += 2;
    }
}

void TelnetServer::OnOption(std::uint8_t command, std::uint8_t option, std::string* reply) {
    switch (command) {
        case kWill:
            if (remotePending_[option]) {  // the answer to our DO
                remotePending_[option] = false;
                remoteOn_[option] = true;
            } else if (!remoteOn_[option]) {
                remoteOn_[option] = SupportsRemote(option);
                AppendCommand(reply, remoteOn_[option] ? kDo : kDont, option);
            }
            break;
        case kWont:
            if (remotePending_[option]) {  // our DO refused
                remotePending_[option] = false;
                remoteOn_[option] = false;
            } else if (remoteOn_[option]) {
                remoteOn_[option] = false;
                AppendCommand(reply, kDont, option);
            }
            break;
        case kDo:
            if (localPending_[option]) {  // the answer to our WILL
                localPending_[option] = false;
                localOn_[option] = true;
            } else if (!localOn_[option]) {
                localOn_[option] = SupportsLocal(option);
                AppendCommand(reply, localOn_[option] ? kWill : kWont, option);
            }
            break;
        case kDont:
            if (localPending_[option]) {  // our WILL refused
                localPending_[option] = false;
                localOn_[option] = false;
            } else if (localOn_[option]) {
                localOn_[option] = false;
                AppendCommand(reply, kWont, option);
            }
            break;
        default:
            break;
    }
}

void TelnetServer::Feed(const std::uint8_t* bytes, std::size_t size, std::string* data,
                        std::string* reply, std::vector<NegotiationAnswer>* answers) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = bytes[i];
        switch (state_) {
            case State::Data:  // plain bytes until IAC
                if (b == kIac) {
                    state_ = State::Command;
                } else {
                    data->push_back(static_cast<char>(b));
                }
                break;
            case State::Command:  // the byte after IAC
                if (b == kIac) {
                    data->push_back(static_cast<char>(b));
                    state_ = State::Data;
                } else if (b == kSb) {
                    subHasOption_ = false;
                    subData_.clear();
                    state_ = State::Sub;
                } else if (b >= kWill) {
                    command_ = b;
                    state_ = State::Option;
                } else {
                    state_ = State::Data;  // NOP, GA, AYT and the like carry nothing here
                }
                break;
            case State::Option:  // the option of WILL/WONT/DO/DONT
                answers->push_back(NegotiationAnswer{command_, b, {}});
                OnOption(command_, b, reply);
                state_ = State::Data;
                break;
            case State::Sub:  // subnegotiation bytes until IAC SE
                if (b == kIac) {
                    state_ = State::SubIac;
                } else if (!subHasOption_) {
                    subOption_ = b;
                    subHasOption_ = true;
                } else {
                    subData_.push_back(static_cast<char>(b));
                }
                break;
            case State::SubIac:  // IAC inside a subnegotiation
                if (b == kSe) {
                    answers->push_back(NegotiationAnswer{kSb, subOption_, subData_});
                    state_ = State::Data;
                } else {
                    if (b == kIac) subData_.push_back(static_cast<char>(b));
                    state_ = State::Sub;
                }
                break;
        }
    }
}

}  // namespace modem_sim
