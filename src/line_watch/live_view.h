// The table a person watches: redrawn in place on a terminal, with the cycle's increases and
// the last events.
#pragma once

#include <deque>
#include <string>

#include "line_watch/cycle_tracker.h"
#include "tallyr.h"

namespace line_watch {

struct LiveState {
    bool haveCycle = false;
    MonitorStatus status{};
    LineSample sample;
    CycleFigures figures;
    bool outage = false;
    TimeMs outageStart = 0;  // steady clock, as `now`: only their difference is shown
    TimeMs now = 0;
    std::string retryText;          // "trying again in 4 s" while an outage runs
    std::deque<WatchEvent> recent;  // newest last
    int raisedAlarms = 0;
};

// The whole screen's text (without the cursor sequences).
std::string LiveTable(const LiveState& state);

// One cycle as a table, as printed where output is not a terminal: "Line status, cycle N, TIME"
// and the same rows as the live view: rates in kbit/s and attenuation in dB where the modem's
// text is a number, the increases beside the counters, an unreadable state said as such.
std::string CycleTable(const MonitorStatus& status, const LineSample& sample,
                       const CycleFigures& figures);

// One line for an event, as printed where output is not a terminal: "time  text".
std::string EventLine(const WatchEvent& event);

}  // namespace line_watch
