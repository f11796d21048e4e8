// The command scripts that the exports play on the modem's telnet command line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "wan_config/router_settings.h"
#include "wan_config/wan_arguments.h"

namespace wan_config {

// One command line; a PPP password substituted into it lies at [secretStart, +secretLength)
// and is traced as '*' (the modem receives the line unchanged).
struct ScriptLine {
    std::string text;
    std::size_t secretStart = 0;
    std::size_t secretLength = 0;
};

struct WanScript {
    std::vector<ScriptLine> lines;
    bool closeAfterLastCommand = false;  // end ~2 s after the last line, without a prompt
};

// Each takes the router values after its export's arguments have been applied.
WanScript GenericScript(const RouterSettings& router, bool save);
WanScript NlScript(const NlArguments& args, const RouterSettings& router);
WanScript PoScript(const PoArguments& args, const RouterSettings& router);
WanScript StandardScript(const StandardArguments& args, const RouterSettings& router);
WanScript InfoQueryScript();

// Characters of the script's longest line, without the Enter byte.
std::size_t LongestLine(const WanScript& script);

}  // namespace wan_config
