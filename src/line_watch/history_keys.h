// The keys and record types of the history file that its writer and its reader share.
#pragma once

namespace line_watch {
namespace history_keys {

// Record types: the "type" of each line.
constexpr const char* kCycleRecord = "cycle";
constexpr const char* kEventRecord = "event";
constexpr const char* kStartRecord = "start";
constexpr const char* kStopRecord = "stop";

// The records' schema: "schema" is the second key of every record from version 2 on; a record
// without it is of version 1 (the history before --json took the same records), whose keys the
// report reads alike.
constexpr int kSchemaVersion = 2;
constexpr const char* kSchema = "schema";

// Keys that the report reads back.
constexpr const char* kType = "type";
constexpr const char* kTime = "time";
constexpr const char* kAdsl = "adsl";  // "UP", "DOWN" or "UNREADABLE" (from version 2 on)
constexpr const char* kUpstream = "upstream";
constexpr const char* kDownstream = "downstream";
constexpr const char* kAttenuation = "attenuation";
constexpr const char* kHecDelta = "hec_delta";
constexpr const char* kCrcDelta = "crc_delta";
constexpr const char* kEvent = "event";  // one of the event kinds of cycle_tracker.h
constexpr const char* kStart = "start";
constexpr const char* kResult = "result";
constexpr const char* kDuration = "duration_s";  // outage_end: seconds, measured on a steady clock

constexpr const char* kAdslUp = "UP";
constexpr const char* kAdslDown = "DOWN";
constexpr const char* kAdslUnreadable = "UNREADABLE";

}  // namespace history_keys
}  // namespace line_watch
