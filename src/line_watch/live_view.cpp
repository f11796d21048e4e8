// The table a person watches: redrawn in place on a terminal, with the cycle's increases and
// the last events.
#include "line_watch/live_view.h"

#include <algorithm>
#include <cstdio>

#include "line_watch/modem_text.h"
#include "line_watch/status_view.h"

namespace line_watch {

namespace {

std::string WithUnit(bool has, double value, const char* unit, const std::string& text) {
    if (!has) return text.empty() ? "-" : modem_text::ForTerminal(text);
    char number[48];
    std::snprintf(number, sizeof number, "%g %s", value, unit);
    return number;
}

// The record's rows, the same on a terminal and elsewhere.
std::string CycleRows(const MonitorStatus& status, const LineSample& sample,
                      const CycleFigures& figures) {
    std::string text;
    for (const StatusField& field : StatusFields(status)) {
        std::string label = field.label;
        label.resize(20, ' ');
        std::string value = field.value.empty() ? "-" : modem_text::ForTerminal(field.value);
        const std::string key = field.key;
        if (key == "adslState" && sample.unreadable) {
            value += " (unreadable: the modem's answer gave a rate beside it)";
        } else if (key == "upstream") {
            value = WithUnit(sample.hasUpstream, sample.upstream, "kbit/s", field.value);
        } else if (key == "downstream") {
            value = WithUnit(sample.hasDownstream, sample.downstream, "kbit/s", field.value);
        } else if (key == "attenuation") {
            value = WithUnit(sample.hasAttenuation, sample.attenuation, "dB", field.value);
        } else if (key == "hecCounter" || key == "crcCounter") {
            const bool hec = key == "hecCounter";
            value.resize(std::max<std::size_t>(value.size(), 12), ' ');
            value += "+" + std::to_string(hec ? figures.hecDelta : figures.crcDelta) +
                     " this cycle, " + std::to_string(hec ? figures.hecPerMin : figures.crcPerMin) +
                     " in the last minute";
        }
        text += "  " + label + value + "\n";
    }
    return text;
}

}  // namespace

std::string CycleTable(const MonitorStatus& status, const LineSample& sample,
                       const CycleFigures& figures) {
    return "Line status, cycle " + std::to_string(sample.cycle) + ", " + IsoTime(sample.time) +
           "\n" + CycleRows(status, sample, figures);
}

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
    if (s.haveCycle) text += CycleRows(s.status, s.sample, s.figures);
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

}  // namespace line_watch
