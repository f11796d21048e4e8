// Where the tests find the simulated modem's control port.
#pragma once

#include <cstdint>

namespace line_monitor_test {

// The control port of a running simulator: the one the ctest fixture started (its port file
// named by the environment), else, where the build has the simulator library, one started in
// this process. False when there is none.
bool SimControlPort(std::uint16_t* port);

}  // namespace line_monitor_test
