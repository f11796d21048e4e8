// The simulated modem's control port: the ctest fixture's simulator, else one in this process.
#include "modem_sim/modem_simulator.h"
#include "modem_sim/sim_control_client.h"
#include "sim_access.h"

namespace line_monitor_test {

bool SimControlPort(std::uint16_t* port) {
    modem_sim::SimPorts ports;
    // A control port of 0 counts as no fixture.
    if (modem_sim::SimPortsFromEnvironment(&ports) && ports.controlPort != 0) {
        *port = ports.controlPort;
        return true;
    }
    // The initialiser runs once, even with concurrent first calls, and its result is kept: after a
    // failed start every later call that gets here returns false without a new attempt. A started
    // simulator is never deleted and serves until the process ends.
    static modem_sim::ModemSimulator* simulator = [] {
        modem_sim::SimulatorConfig config;
        config.controlPort = 0;
        auto* started = new modem_sim::ModemSimulator(config);
        if (!started->Start()) {
            delete started;
            return static_cast<modem_sim::ModemSimulator*>(nullptr);
        }
        return started;
    }();
    if (simulator == nullptr) return false;
    *port = simulator->control_port();
    return true;
}

}  // namespace line_monitor_test
