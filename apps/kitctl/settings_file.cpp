// The kit's settings file: its keys, a commented example, and the keys a session needs.
#include "settings_file.h"

#include "platform/profile.h"

namespace kitctl {

const std::vector<SettingsKey>& SettingsKeys() {
    static const std::vector<SettingsKey> keys{
        {"RouterType", "Name", "NodraV7K8", "empty",
         "the modem model: NodraV7K8 (or NodraV5K1); WAN configuration refuses any other (2)"},
        {"RouterConfig", "Protocol", "PPPoA", "empty",
         "wan standard: pppoa selects PPPoA, anything else PPPoE"},
        {"RouterConfig", "Encaps", "vcmux", "empty",
         "wan standard with a circuit: the encapsulation"},
        {"RouterConfig", "VPI", "8", "0",
         "read; every script that sends a VPI sets its own first (--vpi)"},
        {"RouterConfig", "VCI", "35", "0",
         "read; every script that sends a VCI sets its own first (--vci)"},
        {"RouterConfig", "UserLogin", "", "empty",
         "wan generic and standard: the PPP user name when --user is not given"},
        {"RouterConfig", "UserPassword", "", "empty",
         "wan generic and standard: the PPP password when none is given (kept in clear: "
         "prefer $KITCTL_PPP_PASSWORD)"},
        {"RouterConfig", "AdslMode", "", "empty", "read, sent to no command"},
        {"RouterConfig", "IPProvisioning", "", "empty", "read, sent to no command"},
        {"RouterConfig", "IPAddress", "", "empty", "read, sent to no command"},
        {"RouterConfig", "IPMask", "", "empty", "read, sent to no command"},
        {"RouterConfig", "Route1", "", "empty", "read, sent to no command"},
        {"RouterConfig", "DNS1", "", "empty", "read, sent to no command"},
        {"RouterConfig", "DNS2", "", "empty", "read, sent to no command"},
        {"Telnet", "IpAddress", "192.168.1.254", "empty",
         "the modem's dotted address or host name, at most 18 characters (--address replaces "
         "it)"},
        {"Telnet", "Port", "23", "23", "TCP port of the modem's telnet service"},
        {"Telnet", "LoginPattern", "\"Login: \"", "empty",
         "text with which the modem asks for the user name; empty: it asks for none"},
        {"Telnet", "PasswordPattern", "\"Password: \"", "empty",
         "text with which the modem asks for the password; empty: it asks for none"},
        {"Telnet", "Login", "admin", "empty", "telnet user name to send"},
        {"Telnet", "Password", "admin", "empty",
         "telnet password to send (kept in clear: make the file readable to its user only)"},
        {"Telnet", "PromptPattern", "\"Nodra> \"", "empty", "the modem's command prompt"},
        {"Telnet", "CmdAcknoledge", "OK", "empty",
         "text the modem sends once a command is accepted (spelt so); empty: none awaited"},
        {"Telnet", "EnterKey", "13", "0",
         "byte sent after every line (13: carriage return); 0: none"},
    };
    return keys;
}

std::string ExampleSettingsFile(const std::string& address, const std::string& port) {
    std::string text =
        "; The Tellura kit's settings file: the modem model, the WAN defaults and the telnet\r\n"
        "; login. Keys are read without regard to case; a missing key takes its default.\r\n"
        "; Values in double quotes keep their blanks. This file holds passwords in clear:\r\n"
        "; make it readable to its user only.\r\n";
    std::string section;
    for (const SettingsKey& key : SettingsKeys()) {
        if (section != key.section) {
            section = key.section;
            text += "\r\n[" + section + "]\r\n";
        }
        text += std::string("; ") + key.meaning + " (default: " + key.defaultText + ")\r\n";
        std::string value = key.example;
        if (std::string(key.key) == "IpAddress" && !address.empty()) value = address;
        if (std::string(key.key) == "Port" && !port.empty()) value = port;
        text += std::string(key.key) + "=" + value + "\r\n";
    }
    return text;
}

std::string MissingSettings(const std::string& path, bool addressGiven, bool loginGiven,
                            bool needsModel) {
    auto value = [&path](const char* section, const char* key) {
        char text[256] = {0};
        platform::ReadProfileString(section, key, "", text, sizeof text, path.c_str());
        return std::string(text);
    };
    std::vector<std::string> missing;
    if (needsModel && value("RouterType", "Name").empty()) {
        missing.push_back("Name in [RouterType] (the modem model, NodraV7K8)");
    }
    if (!addressGiven && value("Telnet", "IpAddress").empty()) {
        missing.push_back("IpAddress in [Telnet] (the modem's address; or give --address)");
    }
    if (value("Telnet", "PromptPattern").empty()) {
        missing.push_back(
            "PromptPattern in [Telnet] (the modem's command prompt, e.g. \"Nodra> \")");
    }
    if (!loginGiven && !value("Telnet", "LoginPattern").empty() &&
        value("Telnet", "Login").empty()) {
        missing.push_back(
            "Login in [Telnet] (the modem asks for a user name: LoginPattern is set)");
    }
    std::string message;
    for (const std::string& item : missing) {
        message += (message.empty() ? "" : "; ") + item;
    }
    return message;
}

}  // namespace kitctl
