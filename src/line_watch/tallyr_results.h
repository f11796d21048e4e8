// Tallyr's result codes in words, for the watch's messages and kitctl's.
#pragma once

#include <string>

namespace line_watch {

// "monitoring runs (result 0)", "no connection to the modem's telnet service (result 9)" ...
std::string TallyrResultText(int result);

// "WORDS (result N)": how every library result is said, Tallyr's and the other libraries'.
std::string WithResultCode(const std::string& words, int result);

}  // namespace line_watch
