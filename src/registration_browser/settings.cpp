// Where the registration pages are: the host setting, the fixed start path, the extra CA file.
#include "registration_browser/settings.h"

#include <cctype>
#include <cstdint>

#include "common/registry_helper.h"

namespace panoryx {
namespace {

// Decides which https address the registration window opens and which extra CA path goes with it.
// ReadRegistrationSettings fetches both texts from the local machine hive through ReadText, and
// the host replaces the built-in default only after IsValidRegistrationHost has split off a port
// and matched the rest as a DNS name or a bracketed IPv6 literal. StartAddress merely
// concatenates, so it relies on a host that has passed that check.
bool IsPort(const std::string& text) {
    if (text.empty() || text.size() > 5) return false;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    // At most five digits reach this point, so stol can neither throw nor overflow; "0" and
    // "65536" then fail the range test.
    const long value = std::stol(text);
    return value >= 1 && value <= 65535;
}

bool IsDnsName(const std::string& name) {
    if (name.empty() || name.size() > 253) return false;
    std::size_t label = 0;
    char previous = '.';
    for (const char c : name) {
        const bool alnum = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (c == '.') {
            // A dot needs a finished label before it: "a..b" fails on the zero count, "a-.b" on
            // the hyphen.
            if (label == 0 || previous == '-') return false;
            label = 0;
        } else if (alnum || c == '-') {
            if (c == '-' && label == 0) return false;
            if (++label > 63) return false;
        } else {
            return false;
        }
        previous = c;
    }
    return label > 0 && previous != '-';
}

bool IsIpv6Literal(const std::string& text) {
    if (text.size() < 4 || text.front() != '[' || text.back() != ']') return false;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    return true;
}

std::string ReadText(const char* valueName) {
    char data[256] = {0};
    std::uint32_t size = sizeof data - 1;
    std::uint32_t type = 0;
    if (!common::RegistryHelper::ReadValue(platform::kHkeyLocalMachine, kSettingsKey, valueName,
                                           data, &size, &type)) {
        return "";
    }
    if (type != platform::kRegSz && type != platform::kRegExpandSz) return "";
    data[sizeof data - 1] = '\0';
    return std::string(data);
}

}  // namespace

bool IsValidRegistrationHost(const std::string& host) {
    std::string name = host;
    const std::size_t close = host.rfind(']');
    const std::size_t colon = host.rfind(':');
    // Only a colon behind the closing bracket starts a port: "[::1]:443" is split, "[::1]" stays
    // whole. A bare "::1" gives port "1" and the name ":", which both matchers refuse.
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        if (!IsPort(host.substr(colon + 1))) return false;
        name = host.substr(0, colon);
    }
    return IsDnsName(name) || IsIpv6Literal(name);
}

std::string StartAddress(const std::string& host) {
    return "https://" + host + kStartPath;
}

RegistrationSettings ReadRegistrationSettings() {
    RegistrationSettings settings;
    const std::string host = ReadText(kHostValue);
    if (IsValidRegistrationHost(host)) settings.host = host;
    settings.extraCaFile = ReadText(kCaFileValue);
    return settings;
}

}  // namespace panoryx
