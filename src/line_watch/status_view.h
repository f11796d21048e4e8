// The monitoring record as a person or a program reads it: table, JSON and CSV.
#pragma once

#include <string>
#include <vector>

#include "tallyr.h"

namespace line_watch {

// One field of the record: its label and its text, cut at the field's end when unterminated.
struct StatusField {
    const char* key;    // JSON and CSV name
    const char* label;  // table label
    std::string value;
};

// The record's fields in their order (the reserved field left out).
std::vector<StatusField> StatusFields(const MonitorStatus& status);

std::string StatusTable(const MonitorStatus& status, int cycle, const std::string& timeStamp);
std::string StatusJson(const MonitorStatus& status, int cycle, const std::string& timeStamp);
std::string StatusCsvHeader();
std::string StatusCsvRow(const MonitorStatus& status, const std::string& timeStamp);

// "2026-12-15T07:30:00Z".
std::string UtcTimeStamp();

}  // namespace line_watch
