// Where the registration pages are: the host setting, the fixed start path, the extra CA file.
#pragma once

#include <string>

#include "common/kit_names.h"

namespace panoryx {

// The kit's key below HKEY_LOCAL_MACHINE and the values this window reads there.
constexpr const char* kSettingsKey = common::kKitRegistryKey;
constexpr const char* kHostValue = "RegistrationHost";      // REG_SZ: host name, optional ":port"
constexpr const char* kCaFileValue = "RegistrationCaFile";  // REG_SZ: extra PEM CA bundle
// Used when the host value is missing or not a host name.
constexpr const char* kDefaultHost = "inscription.tellura.invalid";
constexpr const char* kStartPath =
    "/KANTEO/form-0-preface.jsp?ICK=true&nb_offres=0&version_kit=7.2";

struct RegistrationSettings {
    std::string host = kDefaultHost;  // "name" or "name:port", never a path
    std::string extraCaFile;          // empty: the system's trust store alone
};

// True when `host` is a DNS name, a dotted IPv4 address or a bracketed IPv6 address, each with an
// optional ":port" (1 to 65535). Anything else (a path, a query, user information, blanks) could
// change which page or which server the window opens, and is refused.
bool IsValidRegistrationHost(const std::string& host);

// "https://" + host + the fixed start path.
std::string StartAddress(const std::string& host);

// Reads the kit's key; a missing or invalid host gives kDefaultHost.
RegistrationSettings ReadRegistrationSettings();

}  // namespace panoryx
