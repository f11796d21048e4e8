// libFuzzer target: arbitrary modem output through the report readers and the status cycle,
// then the record as kitctl writes it for a terminal, CSV, JSON, SVG and the exposition.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "line_monitor/status_cycle.h"
#include "line_monitor/status_parser.h"
#include "line_watch/modem_text.h"
#include "line_watch/status_view.h"

namespace {

// Every field must stay a terminated text within its own bytes.
void CheckTerminated(const MonitorStatus& s) {
    const char* fields[] = {s.adslState,   s.adslMode,        s.upstream,        s.downstream,
                            s.attenuation, s.reserved,        s.hecCounter,      s.crcCounter,
                            s.pppoaState,  s.pppoaInterface1, s.pppoaInterface2, s.pppoaInterface3,
                            s.pppoeState,  s.pppoeInterface1, s.pppoeInterface2, s.pppoeInterface3};
    for (const char* field : fields) FUZZ_CHECK(std::memchr(field, '\0', 20) != nullptr);
    for (const char* field : {s.pppoaRestart1, s.pppoaRestart2, s.pppoeRestart1, s.pppoeRestart2}) {
        FUZZ_CHECK(std::memchr(field, '\0', 6) != nullptr);
    }
}

// The fields of a CSV row (RFC 4180); false when the row is not well formed.
bool SplitCsv(const std::string& row, std::vector<std::string>* fields) {
    std::size_t at = 0;
    for (;;) {
        std::string field;
        if (at < row.size() && row[at] == '"') {
            ++at;
            for (;;) {
                if (at >= row.size()) return false;
                if (row[at] == '"') {
                    if (at + 1 < row.size() && row[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += row[at++];
            }
            if (at < row.size() && row[at] != ',') return false;
        } else {
            while (at < row.size() && row[at] != ',') {
                if (row[at] == '"' || row[at] == '\r' || row[at] == '\n') return false;
                field += row[at++];
            }
        }
        fields->push_back(field);
        if (at >= row.size()) return true;
        ++at;  // the comma
    }
}

bool HasControlCharacter(const std::string& utf8) {
    for (char32_t c : fuzz::CodePoints(utf8)) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return true;
    }
    return false;
}

// Each form of one modem text holds for its format.
void CheckForms(const std::string& bytes) {
    using namespace line_watch::modem_text;
    // A terminal shows each of the modem's bytes as one character, none of them a control.
    const std::string terminal = ForTerminal(bytes);
    FUZZ_CHECK(fuzz::IsUtf8(terminal) && !HasControlCharacter(terminal));
    FUZZ_CHECK(fuzz::CodePoints(terminal).size() == bytes.size());

    const std::string utf8 = Utf8(bytes);
    FUZZ_CHECK(fuzz::IsUtf8(utf8));

    // JSON: the escaped text between quotes parses back to the text.
    const std::string json = "\"" + ForJson(bytes) + "\"";
    FUZZ_CHECK(nlohmann::json::accept(json));
    FUZZ_CHECK(nlohmann::json::parse(json).get<std::string>() == utf8);

    // CSV: one field, UTF-8 without control characters.
    std::vector<std::string> fields;
    FUZZ_CHECK(SplitCsv(ForCsv(bytes), &fields));
    FUZZ_CHECK(fields.size() == 1);
    FUZZ_CHECK(fuzz::IsUtf8(fields[0]) && !HasControlCharacter(fields[0]));

    // SVG: characters XML allows, no markup character outside an entity.
    const std::string svg = ForSvg(bytes);
    FUZZ_CHECK(fuzz::IsUtf8(svg));
    for (char32_t c : fuzz::CodePoints(svg)) FUZZ_CHECK(fuzz::IsXmlChar(c) && c != '\n');
    FUZZ_CHECK(svg.find_first_of("<>\"'") == std::string::npos);
    for (std::size_t at = svg.find('&'); at != std::string::npos; at = svg.find('&', at + 1)) {
        const std::string rest = svg.substr(at);
        FUZZ_CHECK(rest.rfind("&lt;", 0) == 0 || rest.rfind("&gt;", 0) == 0 ||
                   rest.rfind("&amp;", 0) == 0 || rest.rfind("&quot;", 0) == 0 ||
                   rest.rfind("&apos;", 0) == 0);
    }
    const std::string name = NameForSvg(bytes);
    FUZZ_CHECK(fuzz::IsUtf8(name));
    for (char32_t c : fuzz::CodePoints(name)) FUZZ_CHECK(fuzz::IsXmlChar(c) && c != '\n');

    // The exposition's label value: UTF-8, no control character, every quote and backslash
    // escaped, so the value ends at the closing quote and nowhere before.
    const std::string label = ForExposition(bytes);
    FUZZ_CHECK(fuzz::IsUtf8(label) && !HasControlCharacter(label));
    for (std::size_t at = 0; at < label.size(); ++at) {
        FUZZ_CHECK(label[at] != '"');
        if (label[at] == '\\') {
            FUZZ_CHECK(at + 1 < label.size() && (label[at + 1] == '\\' || label[at + 1] == '"'));
            ++at;
        }
    }
    FUZZ_CHECK(fuzz::IsUtf8(LabelText(bytes)) && !HasControlCharacter(LabelText(bytes)));
}

// The record in each of kitctl's outputs.
void CheckOutputs(const MonitorStatus& status) {
    const std::string table = line_watch::StatusTable(status, 7, "2026-12-15T07:30:00Z");
    FUZZ_CHECK(fuzz::IsTerminalSafe(table));
    FUZZ_CHECK(static_cast<std::size_t>(std::count(table.begin(), table.end(), '\n')) ==
               line_watch::StatusFields(status).size() + 1);

    const std::string json = line_watch::StatusJson(status, 7, "2026-12-15T07:30:00Z");
    FUZZ_CHECK(nlohmann::json::accept(json));
    const nlohmann::json record = nlohmann::json::parse(json);
    std::vector<std::string> fields;
    FUZZ_CHECK(SplitCsv(line_watch::StatusCsvRow(status, "t"), &fields));
    const std::vector<line_watch::StatusField> expected = line_watch::StatusFields(status);
    FUZZ_CHECK(fields.size() == expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(record.at(expected[i].key).get<std::string>() ==
                   line_watch::modem_text::Utf8(expected[i].value));
        FUZZ_CHECK(fuzz::IsUtf8(fields[i + 1]) && !HasControlCharacter(fields[i + 1]));
    }
}

class Port : public line_monitor::MonitorSessionPort {
  public:
    void SendCommand(const char*) override {}
    void ArmResponseTimer() override {}
    void PauseBetweenCycles() override {}
    void Publish(const MonitorStatus& status) override {
        CheckTerminated(status);
        published.push_back(status);
    }
    std::vector<MonitorStatus> published;
};

MonitorStatus ReadReports(const std::string& text) {
    MonitorStatus status;
    std::memset(&status, 'x', sizeof status);
    line_monitor::ReadAdslReport(text.data(), text.size(), &status);
    line_monitor::ReadProfileReport(text.data(), text.size(), line_monitor::PppoaFields(&status));
    line_monitor::ReadProfileReport(text.data(), text.size(), line_monitor::PppoeFields(&status));
    CheckTerminated(status);
    return status;
}

bool SameStatus(const MonitorStatus& a, const MonitorStatus& b) {
    const std::vector<line_watch::StatusField> x = line_watch::StatusFields(a);
    const std::vector<line_watch::StatusField> y = line_watch::StatusFields(b);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].value != y[i].value) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const MonitorStatus status = ReadReports(text);
    CheckOutputs(status);
    for (const line_watch::StatusField& field : line_watch::StatusFields(status))
        CheckForms(field.value);
    CheckForms(text.substr(0, 256));

    // Line ends do not matter: LF, CR LF and CR-only reports read alike.
    std::string crlf, cr;
    for (const char c : text) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    FUZZ_CHECK(SameStatus(status, ReadReports(crlf)));
    FUZZ_CHECK(SameStatus(status, ReadReports(cr)));

    // The status cycle publishes only terminated records, each valid in every output.
    static Port port;
    static line_monitor::StatusCycle cycle("> ", &port);
    port.published.clear();
    cycle.Reset();
    for (std::size_t i = 0; i < size; ++i) cycle.Feed(data[i]);
    CheckTerminated(cycle.status());
    for (const MonitorStatus& record : port.published) CheckOutputs(record);
    return 0;
}
