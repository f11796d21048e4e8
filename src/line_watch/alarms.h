// Alarms: conditions on the line's figures, raised once when they begin to hold and cleared
// once when they stop; and the program a user names to hear of them.
#pragma once

#include <string>
#include <vector>

#include "line_watch/cycle_tracker.h"
#include "platform/program_runner.h"

namespace line_watch {

// The values an alarm may look at, as the watch knows them now.
struct AlarmInputs {
    bool haveCycle = false;  // false until the first cycle: line alarms wait for it
    bool hasUpstream = false, hasDownstream = false, hasAttenuation = false;
    double upstream = 0, downstream = 0, attenuation = 0;  // kbit/s, kbit/s, dB
    double hecPerMin = 0, crcPerMin = 0;                   // increases within the last minute
    double hecDelta = 0, crcDelta = 0;                     // increases of the last cycle
    double lineDown = 0;                                   // 1 while the ADSL line is down
    double outageSeconds = 0;                              // length of the running outage
    double outagesPerHour = 0, resyncsPerHour = 0;         // drops begun within the last hour
    double flapping = 0;                                   // 1 while the line flaps
};

// One parsed condition, "crc_per_min>50", "downstream<2000", "outage>60s".
struct AlarmCondition {
    std::string text;    // as the user wrote it, blanks removed
    std::string metric;  // one of AlarmMetricNames()
    std::string op;      // > >= < <= == !=
    double threshold = 0;
};

// The names an expression may use, for the help and the error message.
const char* AlarmMetricNames();

// Parses one expression: METRIC OP NUMBER, the number followed by s, m or h for outage.
// False with a message for anything else.
bool ParseAlarm(const std::string& expression, AlarmCondition* condition, std::string* error);

class AlarmSet {
  public:
    explicit AlarmSet(std::vector<AlarmCondition> conditions = {})
        : conditions_(std::move(conditions)), raised_(conditions_.size(), false) {}

    // Looks at every condition; an alarm whose condition began to hold is raised, one whose
    // condition stopped holding is cleared (events added). A condition whose value is not known
    // (no cycle yet, or the field is empty) keeps its alarm as it is.
    void Evaluate(const AlarmInputs& inputs, TimeMs time, std::vector<WatchEvent>* events);
    bool empty() const { return conditions_.empty(); }
    int raisedCount() const;

  private:
    std::vector<AlarmCondition> conditions_;
    std::vector<bool> raised_;
};

// Runs the --on-alarm program for alarm events: no shell, the program's path and two words
// ("raised" or "cleared", and the alarm's expression), the event in environment variables
// KITCTL_ALARM, KITCTL_ALARM_STATE, KITCTL_ALARM_VALUE, KITCTL_ALARM_TIME, KITCTL_ALARM_TEXT.
// Programs run while the watch goes on, each in a group of its own with everything it starts;
// one that runs longer than `limitMs` (a minute) is ended with its group, and what a program
// leaves running when it ends is ended too. Their output goes to kitctl's error stream, never
// into what kitctl writes on its standard output.
class AlarmProgram {
  public:
    explicit AlarmProgram(std::string program, int limitMs = 60000)
        : program_(std::move(program)), limitMs_(limitMs) {}
    ~AlarmProgram();
    AlarmProgram(const AlarmProgram&) = delete;
    AlarmProgram& operator=(const AlarmProgram&) = delete;

    bool empty() const { return program_.empty(); }
    // False with a message when the program could not be started.
    bool Run(const WatchEvent& event, std::string* error);
    // Reaps programs that ended; messages for failed ones go to *failures.
    void Reap(std::vector<std::string>* failures);
    // Waits up to `ms` in all for the running programs, then ends those that still run.
    void Finish(int ms);
    std::size_t running() const { return running_.size(); }

  private:
    struct Running {
        platform::ProgramHandle handle;
        TimeMs started;  // steady clock
        std::string alarm;
    };
    std::string program_;
    int limitMs_;
    std::vector<Running> running_;
};

}  // namespace line_watch
