// Keyword scanning of the modem's status reports and the three report readers.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "tallyr.h"

namespace line_monitor {

// One destination of a scanned value: a fixed text buffer and its room, terminator included.
struct ScanField {
    char* text;
    std::size_t size;
};

template <std::size_t N>
ScanField Field(char (&buffer)[N]) {
    return ScanField{buffer, N};
}

// Finds the first line of `text` (`length` bytes) that begins, after blanks, with `keyword`
// (letter case ignored) and applies `format` from just after the keyword: a literal character
// moves past its next occurrence on the line (or to the line's end), "%s" takes the next word
// into the next field, cut to the field's room; a run of '-' gives an empty word. Fields for
// which the format has no value are left alone. Lines are separated by runs of CR, LF and NUL
// bytes. A tab counts as a blank wherever a blank is expected (before the keyword, inside it,
// in the format, around and after a word). Returns false, touching no field, when no line
// begins with the keyword.
bool ScanLine(const char* text, std::size_t length, const char* keyword, const char* format,
              std::initializer_list<ScanField> fields);

// Reads the report of "mon" into the eight ADSL fields of `status` (emptied first).
void ReadAdslReport(const char* text, std::size_t length, MonitorStatus* status);

// The six fields of one connection profile inside MonitorStatus.
struct ProfileFields {
    ScanField state;
    ScanField restart1;
    ScanField restart2;
    ScanField interface1;
    ScanField interface2;
    ScanField interface3;
};

ProfileFields PppoaFields(MonitorStatus* status);
ProfileFields PppoeFields(MonitorStatus* status);

// Reads the report of "pppoalist" or "pppoelist" into one profile's fields (emptied first).
void ReadProfileReport(const char* text, std::size_t length, const ProfileFields& fields);

}  // namespace line_monitor
