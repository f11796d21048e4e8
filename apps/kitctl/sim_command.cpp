// `kitctl sim`: the simulated modem on loopback until Ctrl-C.
#include "commands.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "command_support.h"
#include "modem_simulator.h"
#include "platform/console.h"

namespace kitctl {

int RunSim(const Args& args) {
    const std::vector<OptionSpec> accepted{
        {"port", "N", "telnet port on 127.0.0.1 (default: a free one)"},
        {"control-port", "N", "control port on 127.0.0.1 (default: a free one)"},
        {"config", "FILE", "simulator settings file (key = value lines)"},
        {"set", "KEY=VALUE",
         "one simulator setting, e.g. password=secret (may be given several times)"},
        {"port-file", "FILE", "write port=, control_port= lines here once listening"},
        kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "sim [options]",
        "Runs the simulated modem on loopback until Ctrl-C: a telnet service that answers the\n"
        "kit's commands (try it with `telnet 127.0.0.1 PORT`), and a control port for tests.",
        &options);
    if (early >= 0) return early;
    modem_sim::SimulatorConfig config;
    std::string error;
    if (options.Has("config") &&
        !modem_sim::LoadSettingsFile(options.Get("config"), config, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitNoInput;
    }
    int port = 0;
    int controlPort = 0;
    if (!options.GetInt("port", 0, &port, &error) ||
        !options.GetInt("control-port", 0, &controlPort, &error) || port < 0 || port > 65535 ||
        controlPort < 0 || controlPort > 65535) {
        std::cerr << "kitctl: " << (error.empty() ? "ports lie from 0 to 65535" : error) << "\n";
        return kExitUsage;
    }
    config.port = static_cast<std::uint16_t>(port);
    config.controlPort = controlPort;
    for (const std::string& setting : options.GetAll("set")) {
        const std::size_t equals = setting.find('=');
        if (equals == std::string::npos ||
            !modem_sim::ApplySetting(config, setting.substr(0, equals), setting.substr(equals + 1),
                                     &error)) {
            std::cerr << "kitctl: bad --set " << setting << ": " << error << "\n";
            return kExitUsage;
        }
    }
    modem_sim::ModemSimulator simulator(config);
    if (!simulator.Start()) {
        std::cerr << "kitctl: the simulated modem cannot listen on port " << port << "\n";
        return kExitInternal;
    }
    platform::InstallInterruptHandler();
    std::cout << "Simulated modem listening on 127.0.0.1:" << simulator.port() << " (control port "
              << simulator.control_port() << "); Ctrl-C ends it.\n"
              << std::flush;
    if (options.Has("port-file")) {
        std::ofstream file(options.Get("port-file"));
        file << "port=" << simulator.port() << "\ncontrol_port=" << simulator.control_port()
             << "\n";
    }
    while (!platform::InterruptRequested() &&
           !simulator.WaitForShutdownRequest(std::chrono::milliseconds(200))) {
    }
    simulator.Stop();
    return kExitOk;
}

}  // namespace kitctl
