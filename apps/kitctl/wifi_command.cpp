// `kitctl wifi`: the modem's wireless settings read back through Confyr, secrets masked.
#include "commands.h"

#include <iostream>
#include <string>
#include <vector>

#include "command_support.h"
#include "confyr.h"
#include "line_watch/modem_text.h"
#include "platform/profile.h"
#include "session_stage.h"

namespace kitctl {

namespace {

std::string SettingsAddress(const std::string& settingsPath) {
    char address[20] = {0};
    platform::ReadProfileString("Telnet", "IpAddress", "", address, sizeof address,
                                settingsPath.c_str());
    return address;
}

std::string Masked(const std::string& secret) {
    return secret.empty() ? "(none)" : std::string(secret.size(), '*');
}

}  // namespace

int RunWifi(const Args& args) {
    const std::vector<OptionSpec> accepted{
        kSettings,
        kAddress,
        {"reveal", "", "print the WEP key and WPA password in clear"},
        kLibDir,
        kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "wifi --settings FILE [--address ADDR] [--reveal]",
        "Reads the modem's wireless settings back (Confyr's GetTelluraInfo): SSID, WEP key 1\n"
        "and WPA password. The key and the password are shown masked unless --reveal is given.",
        &options);
    if (early >= 0) return early;
    std::string settings;
    if (!RequireSettings(options, &settings)) return kExitNoInput;
    if (!RequireSessionSettings(options, settings, false)) return kExitNoInput;
    const std::string address =
        options.Has("address") ? options.Get("address") : SettingsAddress(settings);
    LoadedLibrary confyr;
    GetTelluraInfoFn getInfo = nullptr;
    const int missing = LoadExport(confyr, options, "Confyr", "GetTelluraInfo", &getInfo);
    if (missing >= 0) return missing;
    char ssid[CONFYR_SSID_CAPACITY] = {0};
    char wepKey[CONFYR_WEP_KEY_CAPACITY] = {0};
    char wpaPassword[CONFYR_WPA_PASSWORD_CAPACITY] = {0};
    const int result = getInfo(address.c_str(), settings.c_str(), ssid, wepKey, wpaPassword);
    if (result != 0) {
        std::cerr << "kitctl: reading the wireless settings of the modem at "
                  << SessionTarget(settings, address) << " failed: " << ConfyrResultText(result)
                  << SessionStage(result, SessionLogin{settings, address, "", ""}) << "\n";
        return ExitCodeForResult(result);
    }
    const bool reveal = options.Has("reveal");
    std::cout << "Wireless settings of the modem at " << address << "\n"
              << "  SSID           "
              << (ssid[0] != '\0' ? line_watch::modem_text::ForTerminal(ssid) : "(none)") << "\n"
              << "  WEP key 1      "
              << (reveal ? line_watch::modem_text::ForTerminal(wepKey) : Masked(wepKey)) << "\n"
              << "  WPA password   "
              << (wpaPassword[0] == '\0' ? std::string("(WPA not enabled)")
                  : reveal               ? line_watch::modem_text::ForTerminal(wpaPassword)
                                         : Masked(wpaPassword))
              << "\n";
    return kExitOk;
}

}  // namespace kitctl
