// kitctl's commands by name, in the order its usage text lists them.
#include "commands.h"

namespace kitctl {

// Pairs each subcommand's name with its one-line summary and the function that runs it. The table
// is built on the first call and lives until the program ends, so the returned reference can be
// kept. A new command needs a row here and a function that takes Args and returns an exit code.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands{
        {"adapters", "list the PC's Ethernet adapters (Sensat)", RunAdapters},
        {"detect", "find the modem's address on an adapter (Sensat)", RunDetect},
        {"wan", "configure the modem's Internet connection: generic, nl, po, standard (Confyr)",
         RunWan},
        {"wifi", "read the modem's wireless settings (Confyr)", RunWifi},
        {"monitor", "watch the ADSL line and PPP status, one output per cycle (Tallyr)",
         RunMonitor},
        {"report", "sum up and plot a history written by monitor --history", RunReport},
        {"settings", "the settings file: a commented example of every key, or a check of one",
         RunSettings},
        {"sim", "run the simulated modem on loopback", RunSim},
        {"demo", "the whole job against a simulated modem", RunDemo},
        {"trace", "switch the telnet trace log on or off, and show where it is", RunTrace},
    };
    return commands;
}

}  // namespace kitctl
