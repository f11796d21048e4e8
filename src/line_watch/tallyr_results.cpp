// Tallyr's result codes in words.
#include "line_watch/tallyr_results.h"

#include "tallyr.h"

namespace line_watch {

std::string WithResultCode(const std::string& words, int result) {
    return words + " (result " + std::to_string(result) + ")";
}

std::string TallyrResultText(int result) {
    switch (result) {
        case TALLYR_OK:
            return WithResultCode("monitoring runs", result);
        case TALLYR_NO_SETTINGS_FILE:
            return WithResultCode("the settings file cannot be read", result);
        case TALLYR_NO_SETTINGS:
            return WithResultCode("no telnet settings were given yet", result);
        case TALLYR_ADDRESS_INVALID:
            return WithResultCode(
                "the modem address is not a dotted IPv4 address (one longer than 19 characters "
                "is not kept)",
                result);
        case TALLYR_NO_CONNECTION:
            return WithResultCode("no connection to the modem's telnet service", result);
        case TALLYR_ALREADY_RUNNING:
            return WithResultCode("monitoring already runs, or its thread could not start", result);
        case TALLYR_SESSION_ENDED:
            return WithResultCode(
                "the monitoring session ended (modem silent, connection closed, login refused "
                "or monitoring stopped)",
                result);
        case TALLYR_STATUS_BUSY:
            return WithResultCode("the status could not be read in time; try again", result);
        case TALLYR_CONTROL_BYTE:
            return WithResultCode(
                "the telnet login or password holds a control character such as a line break; "
                "no session was started",
                result);
        default:
            return WithResultCode("unknown result", result);
    }
}

}  // namespace line_watch
