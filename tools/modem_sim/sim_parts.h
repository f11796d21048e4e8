// Inner parts of the simulated modem: its command shell, the server side of telnet, text helpers.
#pragma once

#include "escapes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modem_session/telnet_codec.h"
#include "modem_simulator.h"

namespace modem_sim {

// The server side of telnet option negotiation (RFC 854/855, with the loop rule of RFC 1143
// kept simple): answers a client's requests, takes a client's answers to its own requests
// without replying again, and records every answer it receives.
class TelnetServer {
  public:
    // Notes the option requests this side has sent, so that their answers are not answered.
    void NoteSent(const std::string& requests);
    // Takes received bytes; appends data bytes to `data`, replies to `reply` and received
    // negotiation to `answers`.
    void Feed(const std::uint8_t* bytes, std::size_t size, std::string* data, std::string* reply,
              std::vector<NegotiationAnswer>* answers);
    bool echoing() const { return localOn_[modem_session::kOptEcho]; }

  private:
    void OnOption(std::uint8_t command, std::uint8_t option, std::string* reply);

    modem_session::TelnetFramer framer_{modem_session::TelnetFramer::Subnegotiation::UpToEnd};
    bool localOn_[256] = {};
    bool localPending_[256] = {};
    bool remoteOn_[256] = {};
    bool remotePending_[256] = {};
};

// The modem's command groups; the prompt is the same in all of them.
enum class Group { Home, Atm, Sndcp, Adsl, Isp, Wlan, Wpa };

// What a command line did.
struct CommandResult {
    bool accepted = false;           // a known command, run: the acknowledgement follows
    bool reboot = false;             // the connection ends after the output
    bool isAdslReport = false;       // the "mon" report, which the oversized fault inflates
    std::vector<std::string> lines;  // output lines, without line ends
};

// Runs one command line against the running state. `stored` is the saved configuration,
// which "save" writes and "reboot" brings back.
CommandResult ExecuteCommand(ModemState& running, ModemState& stored, Group& group,
                             const std::string& line);

// The reports, from state (without line ends).
std::vector<std::string> AdslReport(const ModemState& state);
std::vector<std::string> PppReport(const ModemState& state, bool pppoa);
std::vector<std::string> WirelessReport(const ModemState& state);
std::vector<std::string> WpaReport(const ModemState& state);

// Text helpers.
std::vector<std::string> SplitWords(const std::string& text);
std::string Trim(const std::string& text);
bool ParseInt(const std::string& text, long minimum, long maximum, long* value);

}  // namespace modem_sim
