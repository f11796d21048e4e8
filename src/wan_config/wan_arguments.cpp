// Applies the exports' arguments over the values of the settings file.
#include "wan_config/wan_arguments.h"

#include <climits>
#include <cstdlib>

namespace wan_config {
namespace {

// Lays an export's arguments over the values already read from the settings file, so the file has
// to be read first. Router values are written straight into the record, while the modem address
// and telnet login travel back as SessionOverrides for the job to check and copy. For most texts
// an empty argument means "keep the file's value"; the circuit numbers of the NL, PO and Standard
// paths are set unconditionally.
void ReplaceWhenGiven(std::string* field, const std::string& value) {
    if (!value.empty()) *field = value;
}

SessionOverrides AddressWhenGiven(const std::string& address) {
    SessionOverrides overrides;
    // The flag, not the text, tells the job whether to act, so an empty address leaves the file's
    // address in force.
    overrides.replaceAddress = !address.empty();
    overrides.address = address;
    return overrides;
}

// A decimal text as the generic export's VPI or VCI, read like atoi: leading blanks, a sign,
// digits; junk after them ignored, nothing readable gives 0, out of range is clamped.
std::int32_t DecimalText(const std::string& text) {
    long value = std::strtol(text.c_str(), nullptr, 10);
    // Where long is wider than 32 bits, "9999999999" is brought down to 2147483647 here; where it
    // has 32 bits, strtol has already stopped at that limit.
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return false;
    }
    // Both texts must be used up: "QRTX" against "QRT" leaves the loop with i = 3 and a character
    // over, so it is no match.
    return i == a.size() && b[i] == '\0';
}

SessionOverrides ApplyGenericArguments(const GenericArguments& args, RouterSettings* router) {
    // Arguments 1 to 7 are kept like the file's values; no line of the generic script uses them.
    ReplaceWhenGiven(&router->Protocol, args.protocol);
    ReplaceWhenGiven(&router->Encaps, args.encapsulation);
    ReplaceWhenGiven(&router->IPProvisioning, args.ipProvisioning);
    if (!args.vpi.empty()) router->VPI = DecimalText(args.vpi);
    if (!args.vci.empty()) router->VCI = DecimalText(args.vci);
    ReplaceWhenGiven(&router->IPAddress, args.ipAddress);
    ReplaceWhenGiven(&router->IPMask, args.ipMask);
    ReplaceWhenGiven(&router->UserLogin, args.pppUser);
    ReplaceWhenGiven(&router->UserPassword, args.pppPassword);

    SessionOverrides overrides = AddressWhenGiven(args.modemAddress);
    // The password follows the login: without a login, a given telnet password is ignored and the
    // file's pair stays.
    if (!args.telnetLogin.empty()) {
        overrides.replaceCredentials = true;
        overrides.login = args.telnetLogin;
        overrides.password = args.telnetPassword;
    }
    return overrides;
}

Circuit NlCircuit(const std::string& ispName) {
    // The name matches in any case, so "qrt" gives 8/48 too. An empty or unlisted name falls
    // through to 8/35.
    if (EqualsIgnoringCase(ispName, "QRT")) return {8, 48};
    if (EqualsIgnoringCase(ispName, "ZUNDIX")) return {0, 35};
    return {8, 35};
}

SessionOverrides ApplyNlArguments(const NlArguments& args, RouterSettings* router) {
    const Circuit circuit = NlCircuit(args.ispName);
    // Only the circuit goes into the record; the PPP name and password stay in `args`, which the
    // job passes to the script builder alongside it.
    router->VPI = circuit.vpi;
    router->VCI = circuit.vci;
    return AddressWhenGiven(args.modemAddress);
}

SessionOverrides ApplyPoArguments(const PoArguments& args, RouterSettings* router) {
    router->VPI = 0;
    router->VCI = 35;
    return AddressWhenGiven(args.modemAddress);
}

SessionOverrides ApplyStandardArguments(const StandardArguments& args, RouterSettings* router) {
    ReplaceWhenGiven(&router->UserLogin, args.pppUser);
    ReplaceWhenGiven(&router->UserPassword, args.pppPassword);
    // As integers these cannot be left out, so they replace the file's numbers even when they are
    // 0.
    router->VPI = args.vpi;
    router->VCI = args.vci;
    ReplaceWhenGiven(&router->Protocol, args.protocol);
    ReplaceWhenGiven(&router->Encaps, args.encapsulation);
    return AddressWhenGiven(args.modemAddress);
}

SessionOverrides InfoQueryOverrides(const std::string& modemAddress) {
    SessionOverrides overrides;
    // Set without testing for an empty text, unlike AddressWhenGiven: the query never falls back
    // to the address in the file.
    overrides.replaceAddress = true;
    overrides.address = modemAddress;
    return overrides;
}

}  // namespace wan_config
