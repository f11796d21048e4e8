// Locarn: the modem's address from the settings file, checked before it is handed back.
#include "locarn.h"

#include <cstring>

#include "common/ip_address.h"
#include "platform/profile.h"

namespace locarn {

int ReadModemAddress(const char* settingsPath, char* address, std::size_t size) {
    if (settingsPath == nullptr || address == nullptr || size < 16) return kLocarnBadArguments;
    // One byte more than an address needs, so a longer value shows as too long, not as cut.
    char value[17] = {0};
    const std::size_t length =
        platform::ReadProfileString(kSection, kAddressKey, "", value, sizeof value, settingsPath);
    if (length == 0) return kLocarnNoAddress;
    if (length > 15 || !common::IsValidIp(value)) return kLocarnInvalidAddress;
    std::memcpy(address, value, length + 1);
    return kLocarnOk;
}

}  // namespace locarn
