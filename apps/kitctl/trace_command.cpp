// `kitctl trace`: the telnet trace log switched on or off, and where it is written.
#include "commands.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "command_support.h"
#include "common/kit_names.h"
#include "common/registry_helper.h"
#include "platform/paths.h"

namespace kitctl {

int RunTrace(const Args& args) {
    const std::vector<OptionSpec> accepted{kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "trace (on|off|status)",
        "Switches the telnet trace log of Confyr and Tallyr on or off (the registry value\n"
        "TelnetTrace under HKEY_LOCAL_MACHINE\\" +
            std::string(common::kKitRegistryKey) +
            ") and tells where the\nlog is written. Passwords and keys appear in the log as '*'.",
        &options);
    if (early >= 0) return early;
    const std::string action = options.positional().empty() ? "status" : options.positional()[0];
    const char* key = common::kKitRegistryKey;
    if (action == "on" || action == "off") {
        const char* value = action == "on" ? "1" : "0";
        if (!common::RegistryHelper::WriteValue(platform::kHkeyLocalMachine, key, "TelnetTrace",
                                                value, 2, platform::kRegSz)) {
            if (platform::WindowsDirectory().empty()) {
                // Linux without a home folder: HOME unset and none in the password database.
                std::cerr << "kitctl: cannot write TelnetTrace: this account has no home folder "
                             "for the kit's registry store (set HOME, or TELLURA_REGISTRY)\n";
            } else {
                std::cerr << "kitctl: cannot write TelnetTrace (is the registry writable?)\n";
            }
            return kExitInternal;
        }
    } else if (action != "status") {
        std::cerr << "kitctl: say on, off or status\n";
        return kExitUsage;
    }
    char data[256] = {0};
    std::uint32_t size = sizeof data - 1;
    common::RegistryHelper::ReadValue(platform::kHkeyLocalMachine, key, "TelnetTrace", data, &size,
                                      nullptr);
    std::cout << "Telnet trace: " << (data[0] == '1' ? "on" : "off") << "\n"
              << "Trace log: " << platform::WindowsDirectory() << platform::PathSeparator()
              << common::kTraceLogName << "\n";
    return kExitOk;
}

}  // namespace kitctl
