// Reads the modem's wireless status answers: SSID, WEP key 1 and WPA password, and hides the keys
// in the trace.
#pragma once

#include <cstddef>
#include <string>

namespace wan_config {

// The wireless settings read back from the modem; texts NUL-terminated, sizes include it.
struct ModemInfo {
    char Ssid[56] = {};          // the text after "SSID is "
    char WepKey1[200] = {};      // the text after "WEP key 1: ", without its blanks
    char WpaPassword[200] = {};  // the text after "Password : "
};

// The answer parser of one information query session. Each received chunk is taken as text
// (ended early by a NUL byte) and goes to the parser of the current phase.
class WirelessAnswerParser {
  public:
    enum class Phase { WirelessStatus, WpaPassword };

    // One chunk. True when the query is done: "SSID is " came without "WPA is Enabled" in the
    // same chunk, so the session ends at once as complete.
    bool Parse(const char* chunk, std::size_t size, ModemInfo* info);

    Phase phase() const { return phase_; }

  private:
    Phase phase_ = Phase::WirelessStatus;
};

// Overwrites the keys in a received chunk with '*' before it is traced: every value after
// "WEP key 1: " and after "Password : ", blanks included, up to the line's end. Unlike the
// parser it looks at every chunk whatever the phase, and it follows a marker or a value that a
// chunk boundary splits, so no key reaches the trace in clear.
class SecretMasker {
  public:
    void Mask(unsigned char* chunk, std::size_t size);

  private:
    enum class Secret { None, WepKey, Password };
    Secret open_ = Secret::None;  // a value that the previous chunk's end cut off
    std::string tail_;            // the previous chunk's last bytes, for split markers
};

// The longest value each field takes, in characters.
constexpr std::size_t kSsidLimit = sizeof(ModemInfo::Ssid) - 1;
constexpr std::size_t kWepKeyLimit = sizeof(ModemInfo::WepKey1) - 1;
constexpr std::size_t kWpaPasswordLimit = sizeof(ModemInfo::WpaPassword) - 1;

}  // namespace wan_config
