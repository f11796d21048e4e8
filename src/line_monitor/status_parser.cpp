// Keyword scanning of the modem's status reports and the three report readers.
#include "line_monitor/status_parser.h"

#include <cstring>

namespace line_monitor {
namespace {

// NUL counts as a line end too: a telnet peer may send CR NUL, and a report must not end there.
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}

// A tab stands where a blank is expected as well as a blank does.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when the line at [p, end) begins with `keyword`, compared without letter case.
bool BeginsWith(const char* p, const char* end, const char* keyword) {
    for (; *keyword != '\0'; ++keyword, ++p) {
        if (p == end || IsLineEnd(*p)) return false;
        if (IsBlank(*keyword) ? !IsBlank(*p) : Lower(*p) != Lower(*keyword)) return false;
    }
    return true;
}

void Store(const ScanField& field, const char* value, std::size_t length) {
    if (field.text == nullptr || field.size == 0) return;
    if (length > field.size - 1) length = field.size - 1;
    std::memcpy(field.text, value, length);
    field.text[length] = '\0';
}

}  // namespace

bool ScanLine(const char* text, std::size_t length, const char* keyword, const char* format,
              std::initializer_list<ScanField> fields) {
    const char* const end = text + length;
    const std::size_t keywordLength = std::strlen(keyword);
    const char* p = text;
    const char* found = nullptr;
    while (p < end && found == nullptr) {
        while (p < end && IsLineEnd(*p)) ++p;
        while (p < end && IsBlank(*p)) ++p;
        if (BeginsWith(p, end, keyword)) {
            found = p + keywordLength;
            break;
        }
        while (p < end && !IsLineEnd(*p)) ++p;
    }
    if (found == nullptr) return false;

    p = found;
    const ScanField* next = fields.begin();
    for (const char* f = format; *f != '\0'; ++f) {
        if (f[0] == '%' && f[1] == 's') {
            ++f;
            while (p < end && IsBlank(*p)) ++p;
            const char* value = p;
            std::size_t valueLength = 0;
            if (p < end && *p == '-') {
                while (p < end && *p == '-') ++p;
            } else {
                while (p < end && !IsBlank(*p) && !IsLineEnd(*p)) ++p;
                valueLength = static_cast<std::size_t>(p - value);
            }
            if (next != fields.end()) Store(*next++, value, valueLength);
            continue;
        }
        // A literal: move just past its next occurrence on this line, else stay at the line's end.
        // A blank in the format is met by a tab too.
        auto meets = [f](char c) { return IsBlank(*f) ? IsBlank(c) : c == *f; };
        while (p < end && !IsLineEnd(*p) && !meets(*p)) ++p;
        if (p < end && !IsLineEnd(*p) && meets(*p)) ++p;
    }
    return true;
}

void ReadAdslReport(const char* text, std::size_t length, MonitorStatus* status) {
    for (char* field :
         {status->adslState, status->adslMode, status->upstream, status->downstream,
          status->attenuation, status->reserved, status->hecCounter, status->crcCounter}) {
        field[0] = '\0';
    }
    const char* state = "DOWN";
    if (ScanLine(text, length, "ADSL Monitoring:  STRATIPHY is not in", "", {})) {
        state = "DOWN";
    } else if (ScanLine(text, length, "ADSL Monitoring is Successful", "", {})) {
        state = "UP";
    }
    std::strcpy(status->adslState, state);
    ScanLine(text, length, "adslMode", ":%s", {Field(status->adslMode)});
    ScanLine(text, length, "Upstream", "=%s", {Field(status->upstream)});
    ScanLine(text, length, "Downstream", "=%s", {Field(status->downstream)});
    ScanLine(text, length, "Attenuation", "(dB):%s", {Field(status->attenuation)});
    ScanLine(text, length, "HEC counter", ":%s", {Field(status->hecCounter)});
    ScanLine(text, length, "CRC counter", ":%s", {Field(status->crcCounter)});
}

ProfileFields PppoaFields(MonitorStatus* s) {
    return {Field(s->pppoaState),      Field(s->pppoaRestart1),   Field(s->pppoaRestart2),
            Field(s->pppoaInterface1), Field(s->pppoaInterface2), Field(s->pppoaInterface3)};
}

ProfileFields PppoeFields(MonitorStatus* s) {
    return {Field(s->pppoeState),      Field(s->pppoeRestart1),   Field(s->pppoeRestart2),
            Field(s->pppoeInterface1), Field(s->pppoeInterface2), Field(s->pppoeInterface3)};
}

void ReadProfileReport(const char* text, std::size_t length, const ProfileFields& fields) {
    for (const ScanField& field : {fields.state, fields.restart1, fields.restart2,
                                   fields.interface1, fields.interface2, fields.interface3}) {
        field.text[0] = '\0';
    }
    if (!ScanLine(text, length, "Profile# 0", "[%s", {fields.state})) {
        Store(fields.state, "NOTCONFIGURED", 13);
        return;
    }
    const std::size_t stateLength = std::strlen(fields.state.text);
    char* const close = std::strchr(fields.state.text, ']');
    if (stateLength == 0) {
        Store(fields.state, "DOWN", 4);
    } else if (close != nullptr) {
        // The state is written in brackets, mostly followed by one more sign: "[CONNECTED],"
        // and "[CONNECTED]" both give the bare word.
        *close = '\0';
        if (fields.state.text[0] == '\0') Store(fields.state, "DOWN", 4);
    } else if (stateLength > 2) {
        // No closing bracket within the field: the word and its two closing signs were cut
        // with it, as the field's room allows.
        fields.state.text[stateLength - 2] = '\0';
    }
    ScanLine(text, length, "INTERFACE", "::%s:%s:%s",
             {fields.interface1, fields.interface2, fields.interface3});
    ScanLine(text, length, "RESTARTTIME", ":::::%s:%s", {fields.restart1, fields.restart2});
}

}  // namespace line_monitor
