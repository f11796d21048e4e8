// `kitctl settings`: a settings file with every key commented, or the keys a file lacks.
#include "commands.h"

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "command_support.h"
#include "common/kit_names.h"
#include "settings_file.h"

namespace kitctl {

int RunSettings(const Args& args) {
    const std::vector<OptionSpec> accepted{
        {"example", "", "print a complete settings file, every key with a comment"},
        {"check", "FILE", "name every key FILE lacks for a session"},
        {"address", "ADDR", "--example: the modem's address to write (IpAddress)"},
        {"port", "N", "--example: the modem's telnet port to write (Port)"},
        kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "settings (--example [--address ADDR] [--port N] | --check FILE)",
        "The kit's settings file, which wan, wifi and monitor read (--settings FILE): an INI\n"
        "file with the sections [RouterType], [RouterConfig] and [Telnet]. --example prints one\n"
        "to start from (kitctl settings --example > " KIT_SETTINGS_FILE_NAME
        "); --check names what a\n"
        "session would miss.",
        &options);
    if (early >= 0) return early;
    if (options.Has("example") == options.Has("check")) {
        std::cerr << "kitctl: give one of --example or --check FILE\n";
        return kExitUsage;
    }
    if (options.Has("example")) {
        std::string error;
        int port = 0;
        if (!options.GetInt("port", 23, &port, &error) || port < 1 || port > 65535) {
            std::cerr << "kitctl: --port takes a port from 1 to 65535\n";
            return kExitUsage;
        }
        const std::string address = options.Get("address");
        if (address.size() > 18 || address.find_first_of("\r\n\"") != std::string::npos) {
            std::cerr << "kitctl: --address takes a dotted address or host name of at most 18 "
                         "characters\n";
            return kExitUsage;
        }
        std::cout << ExampleSettingsFile(address, options.Has("port") ? std::to_string(port) : "");
        return kExitOk;
    }
    const std::string path = options.Get("check");
    std::ifstream probe(path);
    if (!probe) {
        std::cerr << "kitctl: cannot read the settings file " << path << "\n";
        return kExitNoInput;
    }
    const std::string missing = MissingSettings(path, false, false, true);
    if (!missing.empty()) {
        std::cout << path << " lacks " << missing << "\n";
        return kExitNoInput;
    }
    std::cout << path << " holds every key a session needs\n";
    return kExitOk;
}

}  // namespace kitctl
