// libFuzzer target: alarm expressions as a user types them on the command line, and the alarms
// they make over a run of line figures.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "line_watch/alarms.h"

namespace {

using namespace line_watch;

void CheckCondition(const std::string& expression, const AlarmCondition& condition) {
    // The name is one the help lists, the operator one of six, the threshold a real number.
    static const char* const kNames[] = {"downstream",       "upstream",         "attenuation",
                                         "crc_per_min",      "hec_per_min",      "crc_delta",
                                         "hec_delta",        "line_down",        "outage",
                                         "outages_per_hour", "resyncs_per_hour", "flapping"};
    bool knownName = false;
    for (const char* name : kNames) knownName = knownName || condition.metric == name;
    FUZZ_CHECK(knownName);
    FUZZ_CHECK(std::string(AlarmMetricNames()).find(condition.metric) != std::string::npos);
    static const char* const kOps[] = {">", ">=", "<", "<=", "==", "!="};
    bool knownOp = false;
    for (const char* op : kOps) knownOp = knownOp || condition.op == op;
    FUZZ_CHECK(knownOp);
    FUZZ_CHECK(std::isfinite(condition.threshold));
    // The text names the alarm in events, the environment and a program's arguments: the
    // expression less its blanks, with no control character.
    FUZZ_CHECK(condition.text.size() <= expression.size());
    for (const char c : condition.text) {
        FUZZ_CHECK(c != ' ' && c != '\t');
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
    // Parsing the text again gives the same condition.
    AlarmCondition again;
    std::string error;
    FUZZ_CHECK(ParseAlarm(condition.text, &again, &error));
    FUZZ_CHECK(again.text == condition.text && again.metric == condition.metric &&
               again.op == condition.op && again.threshold == condition.threshold);
}

double Take(const std::uint8_t*& data, std::size_t& size) {
    if (size == 0) return 0;
    const std::uint8_t byte = *data++;
    --size;
    return static_cast<double>(byte) * 40 - 100;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Expressions one per line; after an empty line, the figures of the cycles, a byte each.
    std::vector<AlarmCondition> conditions;
    std::size_t at = 0;
    while (at < size && conditions.size() < 8) {
        const std::uint8_t* end =
            static_cast<const std::uint8_t*>(std::memchr(data + at, '\n', size - at));
        const std::size_t length =
            end == nullptr ? size - at : static_cast<std::size_t>(end - data) - at;
        const std::string expression(reinterpret_cast<const char*>(data + at), length);
        at += length + 1;
        if (expression.empty()) break;
        AlarmCondition condition;
        std::string error;
        if (ParseAlarm(expression, &condition, &error)) {
            CheckCondition(expression, condition);
            conditions.push_back(condition);
        } else {
            FUZZ_CHECK(!error.empty());
        }
    }
    if (at >= size) return 0;
    const std::uint8_t* figures = data + at;
    std::size_t left = size - at;

    // Each alarm is raised when its condition begins to hold and cleared when it stops, once:
    // the events alternate per alarm, and the same figures again change nothing.
    AlarmSet alarms(conditions);
    std::vector<int> raised(conditions.size(), 0);
    for (TimeMs time = 0; left > 0; time += 1000) {
        AlarmInputs inputs;
        inputs.haveCycle = true;
        inputs.hasUpstream = inputs.hasDownstream = inputs.hasAttenuation = (left % 3) != 0;
        inputs.upstream = Take(figures, left);
        inputs.downstream = Take(figures, left);
        inputs.attenuation = Take(figures, left) / 10;
        inputs.crcPerMin = inputs.hecPerMin = Take(figures, left);
        inputs.crcDelta = inputs.hecDelta = Take(figures, left);
        inputs.lineDown = static_cast<double>(static_cast<int>(Take(figures, left)) & 1);
        inputs.outageSeconds = Take(figures, left);
        inputs.outagesPerHour = Take(figures, left) / 40;
        inputs.resyncsPerHour = Take(figures, left) / 40;
        inputs.flapping = static_cast<double>(static_cast<int>(Take(figures, left)) & 1);
        std::vector<WatchEvent> events;
        alarms.Evaluate(inputs, time, &events);
        for (const WatchEvent& event : events) {
            std::size_t which = conditions.size();
            for (std::size_t i = 0; i < conditions.size(); ++i) {
                if (conditions[i].text == event.alarm && (which == conditions.size())) {
                    // Conditions of the same text go together; take the first that can change.
                    const bool raise = event.kind == "alarm_raised";
                    if ((raise && raised[i] == 0) || (!raise && raised[i] == 1)) which = i;
                }
            }
            FUZZ_CHECK(which < conditions.size());
            raised[which] = event.kind == "alarm_raised" ? 1 : 0;
        }
        std::vector<WatchEvent> again;
        alarms.Evaluate(inputs, time + 500, &again);
        FUZZ_CHECK(again.empty());
        int count = 0;
        for (int r : raised) count += r;
        FUZZ_CHECK(alarms.raisedCount() == count);
    }
    return 0;
}
