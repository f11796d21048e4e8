// The exports' arguments and the rules by which they replace values of the settings file.
#pragma once

#include <cstdint>
#include <string>

#include "wan_config/router_settings.h"

namespace wan_config {

// Arguments of SetWanConfiguration / Set_WanConfiguration, texts already made plain.
struct GenericArguments {
    std::string protocol, encapsulation, ipProvisioning, vpi, vci, ipAddress, ipMask;
    std::string modemAddress;
    std::string pppUser, pppPassword;
    std::string telnetLogin, telnetPassword;
    std::string settingsPath;
    bool save = false;
};

// Arguments of SetV7K8NLWanConfiguration / Set_V7K8NLWanConfiguration.
struct NlArguments {
    std::string pppUser, pppPassword, unused, modemAddress, ispName, settingsPath;
};

// Arguments of SetV7K8POWanConfiguration / Set_V7K8POWanConfiguration.
struct PoArguments {
    std::string pppUser, pppPassword, modemAddress, settingsPath;
};

// Arguments of SetV7K8StandardWanConfiguration / Set_V7K8StandardWanConfiguration.
struct StandardArguments {
    std::string pppUser, pppPassword, modemAddress, settingsPath, connectionType, countryIsp;
    std::int32_t vpi = 0;
    std::int32_t vci = 0;
    std::string protocol, encapsulation, authentication;
};

// What an export's arguments change in the session settings read from section "Telnet".
struct SessionOverrides {
    bool replaceAddress = false;
    std::string address;
    bool replaceCredentials = false;  // Login and Password both, the password even when empty
    std::string login, password;
};

// Each applies its export's arguments to the file's router values and says what they change
// in the session settings.
SessionOverrides ApplyGenericArguments(const GenericArguments& args, RouterSettings* router);
SessionOverrides ApplyNlArguments(const NlArguments& args, RouterSettings* router);
SessionOverrides ApplyPoArguments(const PoArguments& args, RouterSettings* router);
SessionOverrides ApplyStandardArguments(const StandardArguments& args, RouterSettings* router);
// The information query's address always replaces the file's, even when empty.
SessionOverrides InfoQueryOverrides(const std::string& modemAddress);

// The circuit of an NL ISP, by its name without regard to case.
struct Circuit {
    std::int32_t vpi;
    std::int32_t vci;
};
Circuit NlCircuit(const std::string& ispName);

// Text comparison without regard to ASCII case.
bool EqualsIgnoringCase(const std::string& a, const char* b);

}  // namespace wan_config
