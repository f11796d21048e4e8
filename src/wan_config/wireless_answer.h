// Reads the modem's wireless status answers: SSID, WEP key 1 and WPA password, and hides the keys
// in the trace.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "modem_session/telnet_codec.h"

namespace wan_config {

// The wireless settings read back from the modem; texts NUL-terminated, sizes include it.
struct ModemInfo {
    char Ssid[56] = {};          // the text after "SSID is "
    char WepKey1[200] = {};      // the text after "WEP key 1: ", without its blanks
    char WpaPassword[200] = {};  // the text after "Password : "
};

// The answer reader of one information query session. The data bytes of the exchange (after
// the telnet negotiation) are gathered as lines, however the connection cut them into chunks;
// at each prompt the answer since the last prompt is whole and the reader of the current phase
// decides on it. Lines end at a carriage return or a line feed; NUL bytes (the telnet padding
// of a bare carriage return) are dropped and never end an answer.
class WirelessAnswerParser {
  public:
    enum class Phase { WirelessStatus, WpaPassword };

    // `prompt` is the modem's command prompt, taken off the end of each answer; it must
    // outlive the reader.
    explicit WirelessAnswerParser(const char* prompt = "");

    // One data byte of the exchange.
    void OnData(unsigned char byte);

    // The prompt has been matched: the answer gathered since the previous prompt is whole.
    // Wireless status phase: an answer holding "SSID is " gives the SSID and (when present) WEP
    // key 1; with a line holding "WPA is Enabled" the WPA password phase begins, without one
    // the query is done (true: the session ends as complete). WPA password phase: an answer
    // holding "Password : " gives the password (a later one overwrites it).
    bool OnPrompt(ModemInfo* info);

    Phase phase() const { return phase_; }

    // Longest answer kept; bytes beyond it are dropped (a modem cannot make the reader grow
    // without bound).
    static constexpr std::size_t kLongestAnswer = 64 * 1024;

  private:
    void EndLine();

    std::string prompt_;
    Phase phase_ = Phase::WirelessStatus;
    std::vector<std::string> lines_;  // the complete lines of the current answer
    std::string line_;                // the line being gathered
    std::size_t gathered_ = 0;        // bytes of the current answer kept so far
};

// Overwrites the keys in the received bytes with '*' before they are traced: every value after
// "WEP key 1: " to "WEP key 4: " and after "Password : " up to the line's end. It reads the
// bytes as the reader above sees them (telnet commands and NUL bytes do not break a marker),
// looks at every chunk whatever the phase, and carries a marker or a value that a chunk
// boundary cuts into the next chunk, so no key reaches the trace in clear.
class SecretMasker {
  public:
    SecretMasker();
    void Mask(unsigned char* chunk, std::size_t size);

  private:
    modem_session::TelnetFramer telnet_;  // tells data from telnet commands
    bool inValue_ = false;                // masking until the line's end
    std::vector<std::string> markers_;    // texts whose value follows
    std::vector<std::size_t> matched_;    // characters of each marker matched so far
};

// The longest value each field takes, in characters.
constexpr std::size_t kSsidLimit = sizeof(ModemInfo::Ssid) - 1;
constexpr std::size_t kWepKeyLimit = sizeof(ModemInfo::WepKey1) - 1;
constexpr std::size_t kWpaPasswordLimit = sizeof(ModemInfo::WpaPassword) - 1;

}  // namespace wan_config
