// The table a person watches: redrawn in place on a terminal, with the cycle's increases and
// the last events.
#include "watch/live_view.h"

#include <algorithm>
#include <cstdio>

#include "modem_text.h"
#include "status_view.h"

namespace kitctl {
namespace watch {

// The whole text is built afresh from the state on each call and nothing is kept between calls. An
// outage line can stand above the last known figures, because the outage and the cycle are tested
// separately.
std::string LiveTable(const LiveState& s) {
    std::string text;
    if (s.haveCycle) {
        text += "Line status, cycle " + std::to_string(s.sample.cycle) + ", " +
                IsoTime(s.sample.time) + "\n";
    } else {
        text += "Line status: no cycle yet\n";
    }
    if (s.outage) {
        char line[160];
        std::snprintf(line, sizeof line, "  ** NO STATUS FROM THE MODEM for %.0f s%s%s **\n",
                      static_cast<double>(s.now - s.outageStart) / 1000.0,
                      s.retryText.empty() ? "" : ", ", s.retryText.c_str());
        text += line;
    }
    if (s.haveCycle) {
        for (const StatusField& field : StatusFields(s.status)) {
            std::string label = field.label;
            // resize both pads and cuts, so the label fills exactly 20 columns and the values line
            // up. The "Alarms raised:" line below is padded by hand to the same width.
            label.resize(20, ' ');
            std::string value = field.value.empty() ? "-" : modem_text::ForTerminal(field.value);
            const std::string key = field.key;
            if (key == "hecCounter" || key == "crcCounter") {
                const bool hec = key == "hecCounter";
                // The max keeps a long counter whole, as a plain resize to 12 would cut it. A
                // counter of "1234" with a delta of 5 and 17 in the last minute reads "1234
                // +5 this cycle, 17 in the last minute".
                value.resize(std::max<std::size_t>(value.size(), 12), ' ');
                value += "+" + std::to_string(hec ? s.figures.hecDelta : s.figures.crcDelta) +
                         " this cycle, " +
                         std::to_string(hec ? s.figures.hecPerMin : s.figures.crcPerMin) +
                         " in the last minute";
            }
            text += "  " + label + value + "\n";
        }
    }
    if (s.raisedAlarms > 0) {
        text += "  Alarms raised:      " + std::to_string(s.raisedAlarms) + "\n";
    }
    text += "Last events:\n";
    if (s.recent.empty()) text += "  (none)\n";
    for (const WatchEvent& event : s.recent) text += "  " + EventLine(event) + "\n";
    text += "(Ctrl-C ends monitoring)\n";
    return text;
}

std::string EventLine(const WatchEvent& event) {
    return IsoTime(event.time) + "  " + modem_text::ForTerminal(event.text);
}

}  // namespace watch
}  // namespace kitctl
