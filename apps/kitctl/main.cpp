// kitctl: the command-line host of the Tellura kit's libraries.
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "messages.h"
#include "own_output.h"
#include "platform/socket.h"

namespace {

// The usage text: the commands as the table has them, then the exit codes.
std::string Usage() {
    std::string usage =
        "usage: kitctl COMMAND [options]   (kitctl COMMAND --help for its options)\n"
        "\n"
        "commands:\n";
    // The names in a column of their own, the summaries beside them.
    for (const kitctl::Command& command : kitctl::Commands()) {
        std::string name = command.name;
        name.resize(11, ' ');
        usage += "  " + name + command.summary + "\n";
    }
    return usage +
           "\n"
           "exit codes: 0 done; 1-19 the library's result code (shown in words); 64 bad usage;\n"
           "66 an input file cannot be read; 69 a library cannot be loaded, or a port is in use;\n"
           "70 internal error; 73 an output file cannot be made; 130 interrupted.\n";
}

int Run(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        std::cout << Usage();
        return words.empty() ? kitctl::kExitUsage : kitctl::kExitOk;
    }
    const std::string command = words[0];
    const kitctl::Args rest(words.begin() + 1, words.end());
    try {
        // The simulated modem and the demo use sockets in this process.
        platform::SocketStartup();
        int code = kitctl::kExitUsage;
        const std::vector<kitctl::Command>& commands = kitctl::Commands();
        const auto found =
            std::find_if(commands.begin(), commands.end(),
                         [&](const kitctl::Command& known) { return command == known.name; });
        if (found != commands.end()) {
            code = found->run(rest);
        } else {
            std::cerr << "kitctl: unknown command \"" << command << "\"\n\n" << Usage();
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
