// `kitctl wan`: the modem's Internet connection configured through Confyr's Set_ exports.
#include "commands.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "command_support.h"
#include "confyr.h"
#include "platform/env_vars.h"
#include "platform/profile.h"
#include "session_stage.h"

namespace kitctl {

namespace {

std::string RouterConfigValue(const std::string& settingsPath, const char* key) {
    char value[64] = {0};
    platform::ReadProfileString("RouterConfig", key, "", value, sizeof value, settingsPath.c_str());
    return value;
}

}  // namespace

int RunWan(const Args& args) {
    const std::string usage = "wan (generic|nl|po|standard) --settings FILE [options]";
    const std::vector<OptionSpec> accepted{
        kSettings,
        {"address", "ADDR", "the modem's address (default: the settings file's)"},
        {"user", "NAME", "PPP user name (required; --user \"\" configures an empty one)"},
        {"empty-password", "", "send an empty PPP password (else one is required)"},
        {"isp", "NAME", "nl: the ISP's name"},
        {"save", "", "generic: save the configuration on the modem"},
        {"telnet-login", "NAME",
         "generic: telnet login name to use instead of the file's (its password is asked)"},
        {"protocol", "P", "generic/standard: protocol (standard: pppoa or pppoe)"},
        {"encaps", "E", "generic/standard: encapsulation"},
        {"ip-provisioning", "P", "generic: IP provisioning"},
        {"ip-address", "A", "generic: IP address"},
        {"ip-mask", "M", "generic: IP mask"},
        {"vpi", "N", "generic/standard: VPI"},
        {"vci", "N", "generic/standard: VCI"},
        {"connection-type", "T", "standard: connection type"},
        {"profile", "NAME", "standard: a country/ISP profile of the modem to apply"},
        {"auth", "A", "standard: authentication (default CHAP)"},
        kLibDir,
        kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, usage,
        "Configures the modem's Internet connection through Confyr.\n"
        "  generic   sets the PPPoE user name and password and restarts PPPoE\n"
        "  nl        sets up the named ISP's circuit and connection, saves and reboots\n"
        "  po        sets up circuit 0/35 with PPPoA and CHAP, starts it and saves\n"
        "  standard  applies a country/ISP profile, or sets up PPPoE/PPPoA, and saves\n"
        "The PPP password comes from $KITCTL_PPP_PASSWORD or a prompt without echo; the telnet\n"
        "password (generic with --telnet-login) from $KITCTL_TELNET_PASSWORD or a prompt.\n"
        "Without either, or with an empty one, nothing is done (--empty-password sends an\n"
        "empty PPP password). An option that the configuration does not use is refused.",
        &options);
    if (early >= 0) return early;
    if (options.positional().size() != 1) {
        std::cerr << "kitctl: say which configuration: generic, nl, po or standard\n";
        return kExitUsage;
    }
    const std::string kind = options.positional()[0];
    if (kind != "generic" && kind != "nl" && kind != "po" && kind != "standard") {
        std::cerr << "kitctl: unknown configuration \"" << kind
                  << "\" (generic, nl, po or standard)\n";
        return kExitUsage;
    }
    // The options each configuration uses beside --settings, --address, --user and the
    // password; any other is refused rather than ignored.
    const std::map<std::string, std::vector<std::string>> own{
        {"generic",
         {"save", "telnet-login", "protocol", "encaps", "ip-provisioning", "ip-address", "ip-mask",
          "vpi", "vci"}},
        {"nl", {"isp", "empty-password"}},
        {"po", {"empty-password"}},
        {"standard", {"protocol", "encaps", "vpi", "vci", "connection-type", "profile", "auth"}}};
    for (const OptionSpec& option : accepted) {
        const std::vector<std::string>& mine = own.at(kind);
        bool specific = false;
        for (const auto& entry : own) {
            for (const std::string& name : entry.second) specific = specific || name == option.name;
        }
        if (specific && options.Has(option.name) &&
            std::find(mine.begin(), mine.end(), option.name) == mine.end()) {
            std::cerr << "kitctl: --" << option.name << " does not apply to `wan " << kind
                      << "`; nothing was done\n";
            return kExitUsage;
        }
    }
    // PO and NL send the user and the password straight to the modem: both must be given.
    // Generic and standard take the settings file's UserLogin and UserPassword ([RouterConfig])
    // for what is not given; generic needs one or the other.
    const bool straight = kind == "po" || kind == "nl";
    if (straight && !options.Has("user")) {
        std::cerr << "kitctl: --user NAME is required (--user \"\" configures an empty one)\n";
        return kExitUsage;
    }
    std::string error;
    int vpi = 0;
    int vci = 0;
    if (!options.GetInt("vpi", 0, &vpi, &error) || !options.GetInt("vci", 0, &vci, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitUsage;
    }
    std::string settings;
    if (!RequireSettings(options, &settings)) return kExitNoInput;
    if (!RequireSessionSettings(options, settings, true)) return kExitNoInput;

    LoadedLibrary confyr;
    int missing = LoadLibrary(confyr, options, "Confyr");
    if (missing >= 0) return missing;
    const std::string user = options.Get("user");
    const std::string address = options.Get("address");
    const bool emptyPassword = options.Has("empty-password");
    if (emptyPassword && !platform::GetEnvironmentValue("KITCTL_PPP_PASSWORD").empty()) {
        std::cerr << "kitctl: --empty-password and $KITCTL_PPP_PASSWORD contradict each other; "
                     "nothing was done\n";
        return kExitUsage;
    }
    std::string pppPassword;
    if (straight) {
        if (!emptyPassword && !ReadSecret("KITCTL_PPP_PASSWORD", "PPP password: ", "PPP password",
                                          "--empty-password", false, &pppPassword)) {
            return kExitUsage;
        }
    } else {
        // An empty argument stands for the file's value here; say so when neither is there.
        const bool haveSecret = ReadSecret("KITCTL_PPP_PASSWORD", "PPP password: ", "PPP password",
                                           nullptr, true, &pppPassword);
        if (kind == "generic") {
            const std::string fileUser = RouterConfigValue(settings, "UserLogin");
            const std::string filePassword = RouterConfigValue(settings, "UserPassword");
            if (user.empty() && fileUser.empty()) {
                std::cerr << "kitctl: no PPP user: give --user NAME, or UserLogin in the "
                             "settings file's [RouterConfig]; nothing was done\n";
                return kExitUsage;
            }
            if ((!haveSecret || pppPassword.empty()) && filePassword.empty()) {
                std::cerr << "kitctl: no PPP password: set $KITCTL_PPP_PASSWORD, type it at the "
                             "prompt, or give UserPassword in the settings file's "
                             "[RouterConfig]; nothing was done\n";
                return kExitUsage;
            }
        }
    }
    SessionLogin sessionLogin{settings, address, "", ""};
    int result = -1;
    if (kind == "generic") {
        Set_WanConfigurationFn call = nullptr;
        missing = LoadExport(confyr, options, "Confyr", "Set_WanConfiguration", &call);
        if (missing >= 0) return missing;
        const std::string telnetLogin = options.Get("telnet-login");
        std::string telnetPassword;
        if (!telnetLogin.empty() &&
            !ReadSecret("KITCTL_TELNET_PASSWORD", "Telnet password: ", "telnet password", nullptr,
                        true, &telnetPassword)) {
            return kExitUsage;
        }
        result = call(options.Get("protocol").c_str(), options.Get("encaps").c_str(),
                      options.Get("ip-provisioning").c_str(), options.Get("vpi").c_str(),
                      options.Get("vci").c_str(), options.Get("ip-address").c_str(),
                      options.Get("ip-mask").c_str(), address.c_str(), user.c_str(),
                      pppPassword.c_str(), telnetLogin.c_str(), telnetPassword.c_str(),
                      settings.c_str(), options.Has("save") ? 1 : 0);
        sessionLogin.telnetLogin = telnetLogin;
        sessionLogin.telnetPassword = telnetPassword;
    } else if (kind == "nl") {
        Set_V7K8NLWanConfigurationFn call = nullptr;
        missing = LoadExport(confyr, options, "Confyr", "Set_V7K8NLWanConfiguration", &call);
        if (missing >= 0) return missing;
        result = call(user.c_str(), pppPassword.c_str(), "", address.c_str(),
                      options.Get("isp").c_str(), settings.c_str());
    } else if (kind == "po") {
        Set_V7K8POWanConfigurationFn call = nullptr;
        missing = LoadExport(confyr, options, "Confyr", "Set_V7K8POWanConfiguration", &call);
        if (missing >= 0) return missing;
        result = call(user.c_str(), pppPassword.c_str(), address.c_str(), settings.c_str());
    } else {
        Set_V7K8StandardWanConfigurationFn call = nullptr;
        missing = LoadExport(confyr, options, "Confyr", "Set_V7K8StandardWanConfiguration", &call);
        if (missing >= 0) return missing;
        result = call(user.c_str(), pppPassword.c_str(), address.c_str(), settings.c_str(),
                      options.Get("connection-type").c_str(), options.Get("profile").c_str(), vpi,
                      vci, options.Get("protocol").c_str(), options.Get("encaps").c_str(),
                      options.Get("auth").c_str());
    }
    if (result == 0) {
        std::cout << "WAN configuration (" << kind << "): " << ConfyrResultText(result) << "\n";
        return kExitOk;
    }
    std::cerr << "kitctl: WAN configuration (" << kind << ") of the modem at "
              << SessionTarget(settings, address) << " failed: " << ConfyrResultText(result)
              << SessionStage(result, sessionLogin) << "\n";
    return ExitCodeForResult(result);
}

}  // namespace kitctl
