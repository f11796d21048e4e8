// kitctl: the command-line host of the Tellura kit's libraries.
#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "messages.h"
#include "own_output.h"
#include "platform/socket.h"

namespace {

const char kUsage[] =
    "usage: kitctl COMMAND [options]   (kitctl COMMAND --help for its options)\n"
    "\n"
    "commands:\n"
    "  adapters   list the PC's Ethernet adapters (Sensat)\n"
    "  detect     find the modem's address on an adapter (Sensat)\n"
    "  wan        configure the modem's Internet connection: generic, nl, po, standard (Confyr)\n"
    "  wifi       read the modem's wireless settings (Confyr)\n"
    "  monitor    watch the ADSL line and PPP status, one output per cycle (Tallyr)\n"
    "  report     sum up and plot a history written by monitor --history\n"
    "  settings   the settings file: a commented example of every key, or a check of one\n"
    "  sim        run the simulated modem on loopback\n"
    "  demo       the whole job against a simulated modem\n"
    "  trace      switch the telnet trace log on or off, and show where it is\n"
    "\n"
    "exit codes: 0 done; 1-19 the library's result code (shown in words); 64 bad usage;\n"
    "66 an input file cannot be read; 69 a library cannot be loaded, or a port is in use;\n"
    "70 internal error; 73 an output file cannot be made; 130 interrupted.\n";

int Run(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        std::cout << kUsage;
        return words.empty() ? kitctl::kExitUsage : kitctl::kExitOk;
    }
    const std::string command = words[0];
    const kitctl::Args rest(words.begin() + 1, words.end());
    try {
        // The simulated modem and the demo use sockets in this process.
        platform::SocketStartup();
        int code = kitctl::kExitUsage;
        using Runner = int (*)(const kitctl::Args&);
        const std::map<std::string, Runner> commands{
            {"adapters", kitctl::RunAdapters}, {"detect", kitctl::RunDetect},
            {"wan", kitctl::RunWan},           {"wifi", kitctl::RunWifi},
            {"monitor", kitctl::RunMonitor},   {"sim", kitctl::RunSim},
            {"demo", kitctl::RunDemo},         {"trace", kitctl::RunTrace},
            {"report", kitctl::RunReport},     {"settings", kitctl::RunSettings}};
        const auto found = commands.find(command);
        if (found != commands.end()) {
            code = found->second(rest);
        } else {
            std::cerr << "kitctl: unknown command \"" << command << "\"\n\n" << kUsage;
        }
        platform::SocketCleanup();
        return code;
    } catch (const std::exception& e) {
        std::cerr << "kitctl: " << e.what() << "\n";
        return kitctl::kExitInternal;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before any library is loaded: what they print must not reach kitctl's output.
    kitctl::KeepLibraryTextOffOutput();
    const int code = Run(argc, argv);
    kitctl::EndKeepingLibraryTextOff();
    return code;
}
