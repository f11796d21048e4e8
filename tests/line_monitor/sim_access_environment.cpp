// The simulated modem's control port from the environment, as the ctest fixture publishes it.
#include "modem_sim/sim_control_client.h"
#include "sim_access.h"

namespace line_monitor_test {

bool SimControlPort(std::uint16_t* port) {
    modem_sim::SimPorts ports;
    if (!modem_sim::SimPortsFromEnvironment(&ports) || ports.controlPort == 0) return false;
    *port = ports.controlPort;
    return true;
}

}  // namespace line_monitor_test
