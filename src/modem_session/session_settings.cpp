// Reading the "Telnet" settings section and the registry's trace switch.
#include "modem_session/session_settings.h"

#include <cstring>

#include "common/kit_names.h"
#include "platform/profile.h"
#include "platform/registry.h"

namespace modem_session {
namespace {

constexpr const char* kSection = "Telnet";

// The profile read gets a buffer one larger than the longest text, so the terminator fits.
void ReadText(const char* key, char* field, std::size_t readSize, const char* path) {
    platform::ReadProfileString(kSection, key, "", field, readSize, path);
}

}  // namespace

int ReadSessionSettings(const char* path, SessionSettings* s) {
    ReadText("IpAddress", s->IpAddress, 19, path);
    s->Port = platform::ReadProfileInt(kSection, "Port", 23, path);
    ReadText("LoginPattern", s->LoginPattern, 79, path);
    ReadText("PasswordPattern", s->PasswordPattern, 39, path);
    ReadText("Login", s->Login, 39, path);
    ReadText("Password", s->Password, 39, path);
    ReadText("PromptPattern", s->PromptPattern, 39, path);
    ReadText("CmdAcknoledge", s->CmdAcknoledge, 39, path);
    s->EnterKey = platform::ReadProfileInt(kSection, "EnterKey", 0, path);
    s->ExitKey = platform::ReadProfileInt(kSection, "ExitKey", 0, path);
    ReadText("PasswordErrorPattern", s->PasswordErrorPattern, 39, path);
    return 0;
}

bool ReadTraceSwitch() {
    unsigned char data[256];
    data[0] = 0;
    platform::RegKey key = 0;
    if (platform::RegOpen(platform::kHkeyLocalMachine, common::kKitRegistryKey,
                          platform::RegAccess::Read, &key)) {
        std::uint32_t type = 0;
        std::uint32_t size = sizeof(data);
        // A value too large for the buffer reads as absent: the first byte stays 0.
        if (!platform::RegQuery(key, "TelnetTrace", &type, data, &size)) data[0] = 0;
        platform::RegClose(key);
    }
    return data[0] == '1';
}

}  // namespace modem_session
