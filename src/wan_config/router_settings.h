// The router sections of the kit's settings file: the model table and the "RouterConfig" values.
#pragma once

#include <cstdint>
#include <string>

namespace wan_config {

// Indexes of the model table, searched in this order.
enum RouterModel : int { kNodraV5K1 = 0, kNodraV7K8 = 1 };

// The WAN values of section "RouterConfig". Values read from the file are cut to the read
// limits below; values that an export's arguments put here are kept whole, and a command line
// that then grows too long is refused as a whole before the modem is touched.
struct RouterSettings {
    std::string Protocol;  // "pppoa" (any case) selects PPPoA in the Standard scripts
    std::string Encaps;    // the value after "-encap" on a new circuit
    std::string AdslMode;
    std::int32_t VPI = 0;
    std::int32_t VCI = 0;
    std::string IPProvisioning;
    std::string IPAddress;
    std::string IPMask;
    std::string Route1;
    std::string DNS1;
    std::string DNS2;
    std::string UserLogin;     // the PPP user name of the generic and existing-circuit scripts
    std::string UserPassword;  // the PPP password of the same scripts
};

// Read limits in characters (the record's field widths less the terminator and one more).
constexpr std::size_t kLongTextLimit = 38;   // Protocol, UserLogin, UserPassword
constexpr std::size_t kShortTextLimit = 18;  // every other text of "RouterConfig"
constexpr std::size_t kModelNameLimit = 254;

// Result of ReadRouterType for a name outside the model table (the exports' result 2).
constexpr int kUnknownModel = 2;

// True when the file at `path` can be opened for reading; it is closed again at once.
bool SettingsFileReadable(const char* path);

// The model table index of `name`, compared without regard to case; -1 when it is none.
int LookUpModel(const char* name);

// Reads `Name` of section "RouterType" into *model. 0, or kUnknownModel when it is not in the
// table (also when empty or missing).
int ReadRouterType(const char* path, int* model);

// Fills every field from section "RouterConfig"; missing keys give empty texts and zeros.
void ReadRouterSettings(const char* path, RouterSettings* settings);

}  // namespace wan_config
