// Where the modem's telnet service is and how its login looks: the "Telnet" settings and the trace
// switch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace modem_session {

// One session's settings, filled from the section "Telnet" of the kit's settings file. Each
// text is NUL-terminated; the array size is the capacity including the terminator.
struct SessionSettings {
    char IpAddress[20] = {};        // dotted IPv4 address, or a host name (first character decides)
    std::int32_t Port = 23;         // only the low 16 bits are used
    char LoginPattern[80] = {};     // the modem's request for the user name; empty: none asked
    char PasswordPattern[40] = {};  // the modem's request for the password; empty: none asked
    char Login[40] = {};
    char Password[40] = {};
    char PromptPattern[40] = {};  // the modem's command prompt
    char CmdAcknoledge[40] = {};  // sent after an accepted command; empty: nothing awaited
    std::int32_t EnterKey = 0;    // low byte appended to every line; 0: nothing appended
    // Read and kept for the libraries' use, but no session step depends on them: the exit key
    // is not sent before closing (the modem sees exactly the lines of the script), and a password
    // error text does not change the result (a refused login still ends on the response timer
    // with 11, the code both libraries document).
    std::int32_t ExitKey = 0;
    char PasswordErrorPattern[40] = {};
};

// Fills every field from section "Telnet" of the file at `path`; missing keys take their
// defaults (port 23, EnterKey 0, ExitKey 0, empty texts), longer texts are cut to the field
// capacity less one. Whether the file exists is the caller's business. Always returns 0.
int ReadSessionSettings(const char* path, SessionSettings* settings);

// Copies a value that the host passed over a settings field, cut to the field's capacity less
// one (19 characters for the address, 39 for the others). A null value leaves the field.
inline void CopyHostValue(char* field, std::size_t capacity, const char* value) {
    if (value == nullptr || capacity == 0) return;
    std::size_t n = std::strlen(value);
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(field, value, n);
    field[n] = '\0';
}
template <std::size_t N>
void CopyHostValue(char (&field)[N], const char* value) {
    CopyHostValue(field, N, value);
}

// The trace switch: true when the kit's key below HKEY_LOCAL_MACHINE (common::kKitRegistryKey)
// holds a value "TelnetTrace" whose data begins with the character '1' (of any value type).
bool ReadTraceSwitch();

}  // namespace modem_session
