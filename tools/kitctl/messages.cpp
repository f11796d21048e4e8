// Result codes of the kit's libraries in words.
#include "messages.h"

#include "confyr.h"
#include "sensat.h"
#include "tallyr.h"

namespace kitctl {

namespace {
// Puts the number behind the words, so a message can be matched with the library's header: "done"
// and 0 give "done (result 0)".
std::string WithCode(const char* words, int result) {
    return std::string(words) + " (result " + std::to_string(result) + ")";
}
}  // namespace

// Some texts also say whether the modem was touched, which tells the user if its configuration may
// have changed. A new code in the library's header needs its own case here.
std::string ConfyrResultText(int result) {
    switch (result) {
        case CONFYR_OK:
            return WithCode("done", result);
        case CONFYR_SETTINGS_FILE_UNREADABLE:
            return WithCode("the settings file cannot be read; nothing was done", result);
        case CONFYR_UNKNOWN_MODEL:
            return WithCode("the settings file names a modem model this export does not serve",
                            result);
        case CONFYR_INVALID_MODEM_ADDRESS:
            return WithCode(
                "the modem address is not a dotted IPv4 address, or is longer than 19 "
                "characters; the modem was not touched",
                result);
        case CONFYR_NO_CONNECTION:
            return WithCode("no connection to the modem's telnet service", result);
        case CONFYR_WATCHDOG_NOT_STARTED:
            return WithCode("the session could not start its watchdog", result);
        case CONFYR_SESSION_ENDED:
            // One code stands for several causes that the caller cannot tell apart, so the text
            // lists them and points to the login as the thing to check.
            return WithCode(
                "the session ended before the script was complete (modem silent for 10 s, "
                "connection closed, or login refused: check the telnet login and password)",
                result);
        case CONFYR_LINE_TOO_LONG:
            return WithCode("a command line would be too long to send; the modem was not touched",
                            result);
        case CONFYR_INVALID_ARGUMENT:
            return WithCode("an argument was missing", result);
        case CONFYR_INTERNAL_FAILURE:
            return WithCode("the library failed internally", result);
        case CONFYR_CONTROL_BYTE:
            return WithCode(
                "a text to be sent to the modem (user name, password, ISP or profile name, "
                "connection type, encapsulation, authentication, telnet login or password) "
                "holds a control character such as a line break; the modem was not touched",
                result);
        // A code without a case still shows its number, so the user can report it.
        default:
            return WithCode("unknown result", result);
    }
}

// Kept apart from the Confyr texts because each library numbers its results on its own: a number
// has a meaning only together with the library that returned it.
std::string TallyrResultText(int result) {
    switch (result) {
        case TALLYR_OK:
            return WithCode("monitoring runs", result);
        case TALLYR_NO_SETTINGS_FILE:
            return WithCode("the settings file cannot be read", result);
        case TALLYR_NO_SETTINGS:
            return WithCode("no telnet settings were given yet", result);
        case TALLYR_ADDRESS_INVALID:
            return WithCode(
                "the modem address is not a dotted IPv4 address (one longer than 19 characters "
                "is not kept)",
                result);
        case TALLYR_NO_CONNECTION:
            return WithCode("no connection to the modem's telnet service", result);
        case TALLYR_ALREADY_RUNNING:
            // The library reports both situations with the same code, so the words leave open
            // which one it was.
            return WithCode("monitoring already runs, or its thread could not start", result);
        case TALLYR_SESSION_ENDED:
            return WithCode(
                "the monitoring session ended (modem silent, connection closed, login refused "
                "or monitoring stopped)",
                result);
        case TALLYR_STATUS_BUSY:
            return WithCode("the status could not be read in time; try again", result);
        case TALLYR_CONTROL_BYTE:
            return WithCode(
                "the telnet login or password holds a control character such as a line break; "
                "no session was started",
                result);
        default:
            return WithCode("unknown result", result);
    }
}

// SENSAT_OK is the one result worded as a modem found. SENSAT_PREPARED also describes work that
// was done, but it brings no address, so a caller must not read one from it.
std::string SensatResultText(int result) {
    switch (result) {
        case SENSAT_OK:
            return WithCode("modem found", result);
        case SENSAT_PREPARED:
            return WithCode(
                "the adapter was prepared (or no adapter has that index), but no address was "
                "read; the choice was saved",
                result);
        case SENSAT_TIMED_OUT:
            return WithCode("no address and gateway appeared on the adapter within 120 s", result);
        case SENSAT_NO_DEVICE:
            return WithCode("no adapter to watch: give an index or an identifier", result);
        case SENSAT_START_FAILED:
            return WithCode("the detection could not start", result);
        case SENSAT_SWITCH_FAILED:
            // The text says the adapter choice was saved because that part took effect although
            // the switch failed.
            return WithCode(
                "the adapter could not be switched to DHCP (the system's tool for it, netsh or "
                "nmcli, is missing or failed); the adapter choice was saved; no address",
                result);
        default:
            return WithCode("unknown result", result);
    }
}

int ExitCodeForResult(int result) {
    if (result == 0) return kExitOk;
    // Codes 1 to 19 pass through and stay clear of kitctl's own codes from 64 up. So 5 gives 5 and
    // 19 gives 19, while 20 and -1 both give 70.
    if (result > 0 && result < 20) return result;
    return kExitInternal;
}

// Walks the stages in the order a login goes through them and returns at the first one not
// reached, so the advice fits the point where the session stopped. The text grows with each stage
// passed: with the user name sent but the password prompt missing, it reads "connected, login
// prompt seen, user name sent, no password prompt seen" and then the advice.
std::string SessionReachText(const SessionReach& reach) {
    if (!reach.connected) return "not connected (no telnet service answered)";
    std::string text = "connected";
    // A stage the settings file does not ask for is skipped without a word. With neither pattern
    // set, "connected" is followed directly by the verdict on the prompt.
    if (reach.loginAsked) {
        if (!reach.loginSent) {
            return text +
                   ", no login prompt seen (compare LoginPattern of the settings file with "
                   "the modem's text)";
        }
        text += ", login prompt seen, user name sent";
    }
    if (reach.passwordAsked) {
        // The advice names Login as well as the pattern, since a modem may not ask for a password
        // after a user name it does not accept.
        if (!reach.passwordSent) {
            return text +
                   ", no password prompt seen (compare PasswordPattern of the settings file "
                   "with the modem's text, and Login with the modem's user)";
        }
        text += ", password sent";
    }
    // A refused login and a wrong PromptPattern look the same here, as in both cases the expected
    // prompt does not come. The advice therefore starts with the login and password.
    if (!reach.promptSeen) {
        return text +
               ", prompt not seen (check Login and Password of the settings file, then "
               "PromptPattern)";
    }
    // Reached only when the requested stages and the prompt all succeeded. The wording assumes the
    // caller asks because an earlier session failed, so it places that failure after the login.
    return text +
           ", prompt seen (the login works: the modem stopped answering later, during "
           "the commands)";
}

}  // namespace kitctl
