// One completed monitoring cycle as the watch sees it: the record's texts read as numbers.
#pragma once

#include <cstdint>
#include <string>

#include "tallyr.h"

namespace line_watch {

// Milliseconds since 1970-01-01 UTC, or on the steady clock since some start.
using TimeMs = std::int64_t;

// The wall clock: for time stamps only, since it may be set back or forward at any moment.
TimeMs NowMs();
// A clock that never goes back, whatever is done to the wall clock: everything the watch
// schedules or measures (pauses, outage lengths, the per-minute window) is taken from it.
TimeMs SteadyMs();
// "2026-12-15T07:30:00.250Z"; the inverse gives -1 for a text that is no such time.
std::string IsoTime(TimeMs time);
TimeMs ParseIsoTime(const std::string& text);

struct LineSample {
    std::uint64_t cycle = 0;         // the watch's own cycle number, counting across sessions
    unsigned long sessionCycle = 0;  // Tallyr's number within the session
    TimeMs time = 0;                 // wall clock, for the record's time stamp
    TimeMs steady = 0;               // steady clock, for lengths and windows
    bool adslUp = false;
    // The record contradicts itself: Tallyr says DOWN (it found no "successful" line in the
    // modem's answer) while the same answer gave a rate above zero. That is an answer the
    // library could not read (noise on the telnet link), not a line that went down: the cycle
    // tells nothing of the line's state, and adslUp is false.
    bool unreadable = false;
    std::string adslMode;
    // Absent values (empty or unreadable texts) are marked by the has-flags.
    bool hasUpstream = false, hasDownstream = false, hasAttenuation = false;
    double upstream = 0;     // kbit/s
    double downstream = 0;   // kbit/s
    double attenuation = 0;  // dB
    bool hasHec = false, hasCrc = false;
    std::uint64_t hec = 0;  // the modem's counters as they stand
    std::uint64_t crc = 0;
    std::string pppoaState;
    std::string pppoeState;
    // The profiles' other texts, as Tallyr gives them: restart times and interface fields.
    std::string pppoaRestart[2], pppoaInterface[3];
    std::string pppoeRestart[2], pppoeInterface[3];
};

// Reads the published record. Numbers may carry a unit ("8128 kbps"); only the leading number
// is taken. A text without a leading number leaves its value absent.
LineSample SampleFromStatus(const MonitorStatus& status, unsigned long sessionCycle, TimeMs time,
                            TimeMs steady);

}  // namespace line_watch
