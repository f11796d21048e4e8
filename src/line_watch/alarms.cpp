// Alarms: conditions on the line's figures, raised once when they begin to hold and cleared
// once when they stop; and the program a user names to hear of them.
#include "line_watch/alarms.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace line_watch {

namespace {

struct Metric {
    const char* name;
    bool timed;  // takes s, m or h
};

const Metric kMetrics[] = {
    {"downstream", false},       {"upstream", false},         {"attenuation", false},
    {"crc_per_min", false},      {"hec_per_min", false},      {"crc_delta", false},
    {"hec_delta", false},        {"line_down", false},        {"outage", true},
    {"outages_per_hour", false}, {"resyncs_per_hour", false}, {"flapping", false},
};

bool Known(const AlarmInputs& in, const std::string& metric, double* value) {
    if (metric == "outage") {
        *value = in.outageSeconds;
        return true;
    }
    // Counted from the watch's start, cycles or none.
    if (metric == "outages_per_hour" || metric == "resyncs_per_hour" || metric == "flapping") {
        *value = metric == "flapping"           ? in.flapping
                 : metric == "outages_per_hour" ? in.outagesPerHour
                                                : in.resyncsPerHour;
        return true;
    }
    if (!in.haveCycle) return false;
    if (metric == "downstream") {
        *value = in.downstream;
        return in.hasDownstream;
    }
    if (metric == "upstream") {
        *value = in.upstream;
        return in.hasUpstream;
    }
    if (metric == "attenuation") {
        *value = in.attenuation;
        return in.hasAttenuation;
    }
    *value = metric == "crc_per_min"   ? in.crcPerMin
             : metric == "hec_per_min" ? in.hecPerMin
             : metric == "crc_delta"   ? in.crcDelta
             : metric == "hec_delta"   ? in.hecDelta
                                       : in.lineDown;
    return true;
}

bool Holds(const std::string& op, double value, double threshold) {
    if (op == ">") return value > threshold;
    if (op == ">=") return value >= threshold;
    if (op == "<") return value < threshold;
    if (op == "<=") return value <= threshold;
    if (op == "==") return value == threshold;
    return value != threshold;
}

std::string NumberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

const char* AlarmMetricNames() {
    return "downstream, upstream (kbit/s), attenuation (dB), crc_per_min, hec_per_min, "
           "crc_delta, hec_delta, line_down (1 while down), outage (seconds; s, m or h), "
           "outages_per_hour, resyncs_per_hour (drops begun within the last hour), flapping (1 "
           "while the line flaps)";
}

bool ParseAlarm(const std::string& expression, AlarmCondition* condition, std::string* error) {
    std::string text;
    for (const char c : expression) {
        if (c != ' ' && c != '\t') text += c;
    }
    std::size_t at = 0;
    while (at < text.size() && ((text[at] >= 'a' && text[at] <= 'z') || text[at] == '_')) ++at;
    const std::string metric = text.substr(0, at);
    const Metric* found = nullptr;
    for (const Metric& m : kMetrics) {
        if (metric == m.name) found = &m;
    }
    const std::string bad = "bad alarm \"" + expression + "\": ";
    if (found == nullptr) {
        *error = bad + (metric.empty() ? "it must begin with a name" : "unknown name " + metric) +
                 " (names: " + AlarmMetricNames() + ")";
        return false;
    }
    std::string op;
    for (const char* candidate : {">=", "<=", "==", "!=", ">", "<"}) {
        if (text.compare(at, std::string(candidate).size(), candidate) == 0) {
            op = candidate;
            break;
        }
    }
    if (op.empty()) {
        *error = bad + "after " + metric + " comes one of > >= < <= == !=";
        return false;
    }
    const std::string number = text.substr(at + op.size());
    const char* begin = number.c_str();
    char* end = nullptr;
    errno = 0;
    double threshold = std::strtod(begin, &end);
    // The unit is the rest of the text, up to its end: a NUL byte does not end it.
    const std::string unit = number.substr(static_cast<std::size_t>(end - begin));
    const bool isNumber =
        end != begin && errno == 0 && std::isfinite(threshold) &&
        (begin[0] == '-' || begin[0] == '.' || (begin[0] >= '0' && begin[0] <= '9'));
    if (!isNumber) {
        *error = bad + "a number must follow " + op;
        return false;
    }
    if (found->timed) {
        if (unit == "m" || unit == "min") {
            threshold *= 60;
        } else if (unit == "h") {
            threshold *= 3600;
        } else if (!unit.empty() && unit != "s") {
            *error = bad + "the outage's length takes s, m or h, not \"" + unit + "\"";
            return false;
        }
    } else if (!unit.empty()) {
        *error = bad + "unexpected \"" + unit + "\" after the number";
        return false;
    }
    if (!std::isfinite(threshold)) {
        *error = bad + "the number after " + op + " is too large";
        return false;
    }
    condition->text = text;
    condition->metric = metric;
    condition->op = op;
    condition->threshold = threshold;
    return true;
}

void AlarmSet::Evaluate(const AlarmInputs& inputs, TimeMs time, std::vector<WatchEvent>* events) {
    for (std::size_t i = 0; i < conditions_.size(); ++i) {
        const AlarmCondition& c = conditions_[i];
        double value = 0;
        if (!Known(inputs, c.metric, &value)) continue;
        const bool holds = Holds(c.op, value, c.threshold);
        if (holds == raised_[i]) continue;
        raised_[i] = holds;
        WatchEvent event;
        event.kind = holds ? kAlarmRaised : kAlarmCleared;
        event.time = time;
        event.alarm = c.text;
        event.value = value;
        event.text = std::string(holds ? "alarm raised: " : "alarm cleared: ") + c.text + " (" +
                     c.metric + " " + NumberText(value) + ")";
        events->push_back(event);
    }
}

int AlarmSet::raisedCount() const {
    int count = 0;
    for (const bool raised : raised_) count += raised ? 1 : 0;
    return count;
}

AlarmProgram::~AlarmProgram() {
    Finish(0);
}

bool AlarmProgram::Run(const WatchEvent& event, std::string* error) {
    const bool raised = event.kind == kAlarmRaised;
    // The variables go to the program's own environment only: kitctl's stays as it is, since
    // other threads (the monitoring library's) read it meanwhile.
    const std::vector<std::string> environment = {
        "KITCTL_ALARM=" + event.alarm,
        std::string("KITCTL_ALARM_STATE=") + (raised ? "raised" : "cleared"),
        "KITCTL_ALARM_VALUE=" + NumberText(event.value),
        "KITCTL_ALARM_TIME=" + IsoTime(event.time),
        "KITCTL_ALARM_TEXT=" + event.text,
    };
    // The expression holds no blanks (they are removed when it is read), so it stays one word
    // on either system.
    platform::ProgramStart how;
    how.environment = environment;
    how.ownGroup = true;
    how.outputToErrorStream = true;
    const platform::ProgramHandle handle =
        platform::StartProgram(program_, {raised ? "raised" : "cleared", event.alarm}, "", how);
    if (handle == platform::kNoProgram) {
        *error = "cannot start the alarm program " + program_;
        return false;
    }
    running_.push_back(Running{handle, SteadyMs(), event.alarm});
    return true;
}

void AlarmProgram::Reap(std::vector<std::string>* failures) {
    for (std::size_t i = 0; i < running_.size();) {
        int code = 0;
        if (platform::WaitProgram(running_[i].handle, 0, &code)) {
            if (code != 0) {
                failures->push_back("the alarm program failed with exit code " +
                                    std::to_string(code) + " (" + running_[i].alarm + ")");
            }
            running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (SteadyMs() - running_[i].started > limitMs_) {
            platform::KillProgram(running_[i].handle);
            failures->push_back(
                "the alarm program ran longer than " +
                (limitMs_ == 60000 ? std::string("a minute") : std::to_string(limitMs_) + " ms") +
                " and was ended (" + running_[i].alarm + ")");
            running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void AlarmProgram::Finish(int ms) {
    // One wait for all of them, not one for each in turn.
    const TimeMs deadline = SteadyMs() + ms;
    for (;;) {
        for (std::size_t i = 0; i < running_.size();) {
            int code = 0;
            if (platform::WaitProgram(running_[i].handle, 0, &code)) {
                running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        if (running_.empty() || SteadyMs() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const Running& r : running_) platform::KillProgram(r.handle);
    running_.clear();
}

}  // namespace line_watch
