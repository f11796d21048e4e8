// Locarn's one job: the modem's address from the kit's settings file.
#pragma once

#include <cstddef>

namespace locarn {

// Results of GetLocarness.
constexpr int kLocarnOk = 0;
constexpr int kLocarnBadArguments = 1;    // null settings path or record
constexpr int kLocarnNoAddress = 2;       // no file, no section, or no key "ModemAddress"
constexpr int kLocarnInvalidAddress = 3;  // not a dotted address, or longer than 15 characters
constexpr int kLocarnInternalError = 4;   // anything unexpected

// Section and key of the settings file that hold the address.
constexpr const char* kSection = "Locarn";
constexpr const char* kAddressKey = "ModemAddress";

// Reads the address from the settings file at `settingsPath` into `address` (16 bytes,
// zero-terminated), which is left untouched unless the result is kLocarnOk.
int ReadModemAddress(const char* settingsPath, char* address, std::size_t size);

}  // namespace locarn
