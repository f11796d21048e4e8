// What kitctl's commands share: the common options, the help, secrets and the settings file.
#include "command_support.h"

#include <fstream>

#include "platform/console.h"
#include "platform/env_vars.h"
#include "platform/profile.h"
#include "settings_file.h"

namespace kitctl {

// Holds the steps a command takes before its real work: parsing its words, checking the settings
// file, obtaining a secret and loading a library. The helpers print their own complaint, so a
// caller only has to stop; the int helpers return -1 to go on, the bool ones true. RequireSettings
// comes before RequireSessionSettings because it supplies the path that the latter reads.
const OptionSpec kLibDir{"lib-dir", "DIR", "folder of the kit's libraries (default: kitctl's own)"};
const OptionSpec kHelp{"help", "", "show this help"};
const OptionSpec kSettings{"settings", "FILE", "the kit's settings file (required)"};
const OptionSpec kAddress{"address", "ADDR",
                          "the modem's address (default: IpAddress of the settings file)"};

int ParseOrHelp(const Args& args, const std::vector<OptionSpec>& accepted, const std::string& usage,
                const std::string& description, Options* options) {
    std::string error;
    if (!options->Parse(args, accepted, &error)) {
        std::cerr << "kitctl: " << error << "\n"
                  << "try: kitctl " << usage << " --help\n";
        return kExitUsage;
    }
    if (options->Has("help")) {
        std::cout << FormatHelp("kitctl " + usage, description, accepted);
        return kExitOk;
    }
    return -1;
}

bool ReadSecret(const char* variable, const char* prompt, const char* what, const char* emptyOption,
                bool emptyAllowed, std::string* secret) {
    *secret = platform::GetEnvironmentValue(variable);
    // A variable that is set but empty counts as unset, so the prompt still follows.
    if (!secret->empty()) return true;
    if (!platform::ReadSecretLine(prompt, secret)) {
        std::cerr << "kitctl: no " << what << " given: set $" << variable
                  << " or type it at the prompt";
        if (emptyOption != nullptr) std::cerr << " (" << emptyOption << " sends an empty one)";
        std::cerr << "; nothing was done\n";
        return false;
    }
    // Reached only with an answer from the prompt.
    if (secret->empty() && !emptyAllowed) {
        std::cerr << "kitctl: the " << what << " is empty; nothing was done";
        if (emptyOption != nullptr) std::cerr << " (" << emptyOption << " sends an empty one)";
        std::cerr << "\n";
        return false;
    }
    return true;
}

bool RequireSettings(const Options& options, std::string* path) {
    *path = options.Get("settings");
    if (path->empty()) {
        std::cerr << "kitctl: --settings FILE is required\n";
        return false;
    }
    // Opening the file is the whole test; nothing is read from it.
    std::ifstream probe(*path);
    if (!probe) {
        std::cerr << "kitctl: cannot read the settings file " << *path << "\n";
        return false;
    }
    return true;
}

bool RequireSessionSettings(const Options& options, const std::string& path, bool needsModel) {
    // The two flags say whether the command line already gives an address or a login, which the
    // file then need not hold.
    const std::string missing = MissingSettings(
        path, !options.Get("address").empty(),
        !options.Get("login").empty() || !options.Get("telnet-login").empty(), needsModel);
    if (missing.empty()) return true;
    std::cerr << "kitctl: the settings file " << path << " lacks " << missing
              << "; nothing was done (`kitctl settings --example` shows every key)\n";
    return false;
}

std::string SessionTarget(const std::string& settingsPath, const std::string& address) {
    char fileAddress[20] = {0};
    platform::ReadProfileString("Telnet", "IpAddress", "", fileAddress, sizeof fileAddress,
                                settingsPath.c_str());
    // Only the low 16 bits are kept: 65559 & 0xffff gives 23.
    const int port = static_cast<int>(
        platform::ReadProfileInt("Telnet", "Port", 23, settingsPath.c_str()) & 0xffff);
    return (address.empty() ? std::string(fileAddress) : address) + ":" + std::to_string(port);
}

int LoadLibrary(LoadedLibrary& library, const Options& options, const char* baseName) {
    // Exists only to give the template its type; with a null name nothing is stored in it.
    void (*none)() = nullptr;
    return LoadExport(library, options, baseName, nullptr, &none);
}

}  // namespace kitctl
