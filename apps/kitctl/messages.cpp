// Result codes of Confyr and Sensat in words, and how far a session came.
#include "messages.h"

#include "confyr.h"
#include "sensat.h"

namespace kitctl {

using line_watch::WithResultCode;

std::string ConfyrResultText(int result) {
    switch (result) {
        case CONFYR_OK:
            return WithResultCode("done", result);
        case CONFYR_SETTINGS_FILE_UNREADABLE:
            return WithResultCode("the settings file cannot be read; nothing was done", result);
        case CONFYR_UNKNOWN_MODEL:
            return WithResultCode(
                "the settings file names a modem model this export does not serve", result);
        case CONFYR_INVALID_MODEM_ADDRESS:
            return WithResultCode(
                "the modem address is not a dotted IPv4 address, or is longer than 19 "
                "characters; the modem was not touched",
                result);
        case CONFYR_NO_CONNECTION:
            return WithResultCode("no connection to the modem's telnet service", result);
        case CONFYR_WATCHDOG_NOT_STARTED:
            return WithResultCode("the session could not start its watchdog", result);
        case CONFYR_SESSION_ENDED:
            return WithResultCode(
                "the session ended before the script was complete (modem silent for 10 s, "
                "connection closed, or login refused: check the telnet login and password)",
                result);
        case CONFYR_LINE_TOO_LONG:
            return WithResultCode(
                "a command line would be too long to send; the modem was not touched", result);
        case CONFYR_INVALID_ARGUMENT:
            return WithResultCode("an argument was missing", result);
        case CONFYR_INTERNAL_FAILURE:
            return WithResultCode("the library failed internally", result);
        case CONFYR_CONTROL_BYTE:
            return WithResultCode(
                "a text to be sent to the modem (user name, password, ISP or profile name, "
                "connection type, encapsulation, authentication, telnet login or password) "
                "holds a control character such as a line break; the modem was not touched",
                result);
        default:
            return WithResultCode("unknown result", result);
    }
}

std::string SensatResultText(int result) {
    switch (result) {
        case SENSAT_OK:
            return WithResultCode("modem found", result);
        case SENSAT_PREPARED:
            return WithResultCode(
                "the adapter was prepared (or no adapter has that index), but no address was "
                "read; the choice was saved",
                result);
        case SENSAT_TIMED_OUT:
            return WithResultCode("no address and gateway appeared on the adapter within 120 s",
                                  result);
        case SENSAT_NO_DEVICE:
            return WithResultCode("no adapter to watch: give an index or an identifier", result);
        case SENSAT_START_FAILED:
            return WithResultCode("the detection could not start", result);
        case SENSAT_SWITCH_FAILED:
            return WithResultCode(
                "the adapter could not be switched to DHCP (the system's tool for it, netsh or "
                "nmcli, is missing or failed); the adapter choice was saved; no address",
                result);
        default:
            return WithResultCode("unknown result", result);
    }
}

std::string SessionReachText(const SessionReach& reach) {
    if (!reach.connected) return "not connected (no telnet service answered)";
    std::string text = "connected";
    if (reach.loginAsked) {
        if (!reach.loginSent) {
            return text +
                   ", no login prompt seen (compare LoginPattern of the settings file with "
                   "the modem's text)";
        }
        text += ", login prompt seen, user name sent";
    }
    if (reach.passwordAsked) {
        if (!reach.passwordSent) {
            return text +
                   ", no password prompt seen (compare PasswordPattern of the settings file "
                   "with the modem's text, and Login with the modem's user)";
        }
        text += ", password sent";
    }
    if (!reach.promptSeen) {
        return text +
               ", prompt not seen (check Login and Password of the settings file, then "
               "PromptPattern)";
    }
    return text +
           ", prompt seen (the login works: the modem stopped answering later, during "
           "the commands)";
}

}  // namespace kitctl
