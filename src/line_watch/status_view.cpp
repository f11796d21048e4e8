// The monitoring record as a person or a program reads it: table, JSON and CSV.
#include "line_watch/status_view.h"

#include <cstdio>
#include <ctime>

#include "line_watch/modem_text.h"

namespace line_watch {

namespace {

template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
    std::size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return std::string(field, length);
}

}  // namespace

std::vector<StatusField> StatusFields(const MonitorStatus& s) {
    return {
        {"adslState", "ADSL line", FieldText(s.adslState)},
        {"adslMode", "ADSL mode", FieldText(s.adslMode)},
        {"upstream", "Upstream rate", FieldText(s.upstream)},
        {"downstream", "Downstream rate", FieldText(s.downstream)},
        {"attenuation", "Attenuation", FieldText(s.attenuation)},
        {"hecCounter", "HEC errors", FieldText(s.hecCounter)},
        {"crcCounter", "CRC errors", FieldText(s.crcCounter)},
        {"pppoaState", "PPPoA state", FieldText(s.pppoaState)},
        {"pppoaRestart1", "PPPoA restart 1", FieldText(s.pppoaRestart1)},
        {"pppoaRestart2", "PPPoA restart 2", FieldText(s.pppoaRestart2)},
        {"pppoaInterface1", "PPPoA interface 1", FieldText(s.pppoaInterface1)},
        {"pppoaInterface2", "PPPoA interface 2", FieldText(s.pppoaInterface2)},
        {"pppoaInterface3", "PPPoA interface 3", FieldText(s.pppoaInterface3)},
        {"pppoeState", "PPPoE state", FieldText(s.pppoeState)},
        {"pppoeRestart1", "PPPoE restart 1", FieldText(s.pppoeRestart1)},
        {"pppoeRestart2", "PPPoE restart 2", FieldText(s.pppoeRestart2)},
        {"pppoeInterface1", "PPPoE interface 1", FieldText(s.pppoeInterface1)},
        {"pppoeInterface2", "PPPoE interface 2", FieldText(s.pppoeInterface2)},
        {"pppoeInterface3", "PPPoE interface 3", FieldText(s.pppoeInterface3)},
    };
}

std::string StatusTable(const MonitorStatus& status, int cycle, const std::string& timeStamp) {
    std::string text = "Line status, cycle " + std::to_string(cycle) + ", " + timeStamp + "\n";
    for (const StatusField& field : StatusFields(status)) {
        std::string label = field.label;
        label.resize(20, ' ');
        text += "  " + label + (field.value.empty() ? "-" : modem_text::ForTerminal(field.value)) +
                "\n";
    }
    return text;
}

std::string StatusJson(const MonitorStatus& status, int cycle, const std::string& timeStamp) {
    std::string text = "{\"cycle\":" + std::to_string(cycle) + ",\"time\":\"" + timeStamp + "\"";
    for (const StatusField& field : StatusFields(status)) {
        text += std::string(",\"") + field.key + "\":\"" + modem_text::ForJson(field.value) + "\"";
    }
    return text + "}";
}

std::string StatusCsvHeader() {
    std::string text = "time";
    for (const StatusField& field : StatusFields(MonitorStatus{})) {
        text += std::string(",") + field.key;
    }
    return text;
}

std::string StatusCsvRow(const MonitorStatus& status, const std::string& timeStamp) {
    std::string text = timeStamp;
    for (const StatusField& field : StatusFields(status))
        text += "," + modem_text::ForCsv(field.value);
    return text;
}

std::string UtcTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime is not re-entrant, but kitctl reads the clock from one thread only.
    const std::tm* parts = std::gmtime(&now);
    if (parts != nullptr) utc = *parts;
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace line_watch
