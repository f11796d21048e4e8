// The C escapes of the simulator's settings and control protocol, shared by both its ends.
#pragma once

#include <string>

namespace modem_sim {

// C escapes (\r \n \t \\ \" \xHH) to bytes; false on a malformed escape.
bool Unescape(const std::string& text, std::string* out);
// Bytes to C escapes: CR, LF, tab and backslash by name, other control and 8-bit bytes as \xHH.
std::string Escape(const std::string& bytes);

}  // namespace modem_sim
