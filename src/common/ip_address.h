// The dotted-address test shared by detection, configuration and monitoring.
#pragma once

namespace common {

// True when `text` is not empty, does not begin with '0' and holds only digits and dots.
bool IsValidIp(const char* text);

}  // namespace common
