// The modem's texts in each output's own safe form: the terminal as the system shows its own
// 8-bit texts, UTF-8 with escapes for the files, the exposition and the plot.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "line_watch/history.h"
#include "line_watch/metrics.h"
#include "line_watch/modem_text.h"
#include "line_watch/status_view.h"
#include "platform/text_encoding.h"
#include "watch_test_support.h"

namespace line_watch {
namespace {

TEST(TerminalTextTest, ModemLettersShowAsTheSystemShowsItsOwnTexts) {
    struct Case {
        std::string modem;
        std::string shown;
    };
    // Latin letters as the system shows 8-bit texts (UTF-8 on Linux), controls as '?'.
    const std::vector<Case> cases{
        {"Caf\xe9", "Caf" + platform::ToDisplayText("\xe9", 1252)},
        {"Stra\xdf"
         "e \xc4rger",
         "Stra" + platform::ToDisplayText("\xdf", 1252) + "e " +
             platform::ToDisplayText("\xc4", 1252) + "rger"},
        {"a\x1b[2Jb\x9b", "a?[2Jb?"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown, modem_text::ForTerminal(c.modem)) << c.modem;
    }
    // The same letter as --json writes it, where the system's texts are UTF-8.
    if (platform::ToDisplayText("\xe9", 1252) != "\xe9") {
        EXPECT_EQ(modem_text::Utf8("Caf\xe9"), modem_text::ForTerminal("Caf\xe9"));
        EXPECT_EQ("Caf\xc3\xa9", modem_text::ForTerminal("Caf\xe9"));
    }
}

bool HasByte(const std::string& text, char byte) {
    return text.find(byte) != std::string::npos;
}

TEST(ModemTextTest, EveryOutputGetsTheModemsBytesInItsOwnSafeForm) {
    // A mode and a PPP state as a hostile or broken modem gives them: a Latin-1 letter, an
    // escape sequence, a quote, a backslash and markup.
    MonitorStatus status = StatusOf({0, "UP", "8128", "1", "2"});
    std::strncpy(status.adslMode, "G.dmt \351 \033[31m<&>", sizeof status.adslMode - 1);
    std::strncpy(status.pppoaState, "CONN\351\"CTING\\", sizeof status.pppoaState - 1);
    const LineSample sample = SampleFromStatus(status, 1, 0, 0);
    LineMetrics metrics;
    metrics.haveCycle = metrics.sessionUp = true;
    metrics.pppoaState = sample.pppoaState;
    metrics.pppoeState =
        "\x9b"
        "31m";
    const std::string csv = StatusCsvRow(status, "2026-12-15T08:00:00Z");
    const std::string exposition = ExpositionText(metrics);
    const std::string json = OneLine(CycleRecord(sample, CycleFigures{}));
    const std::string table = StatusTable(status, 1, "2026-12-15T08:00:00Z");
    struct Case {
        const char* output;
        std::string text;
        bool utf8;         // the format is UTF-8
        std::string must;  // what the mode or state must read as
    };
    const std::vector<Case> cases{
        {"csv", csv, true, "G.dmt \xc3\xa9 ?[31m<&>"},
        {"exposition", exposition, true, "state=\"CONN\xc3\xa9\\\"CTING\\\\\"}"},
        {"exposition C1", exposition, true, "profile=\"pppoe\",state=\"?31m\"}"},
        {"json", json, true, "\"mode\":\"G.dmt \xc3\xa9 \\u001b[31m<&>\""},
        {"terminal", table, false, "G.dmt " + platform::ToDisplayText("\351", 1252) + " ?[31m<&>"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(std::string::npos, c.text.find(c.must)) << c.output << ": " << c.text;
        EXPECT_FALSE(HasByte(c.text, '\x1b')) << c.output;
        EXPECT_FALSE(HasByte(c.text, '\x9b')) << c.output;
        if (c.utf8) {
            EXPECT_TRUE(ValidUtf8(c.text)) << c.output << ": " << c.text;
        }
    }
    // Each exposition line still parses: no line was split by the modem's text.
    std::istringstream lines(exposition);
    std::string line;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(line.rfind("# ", 0) == 0 || line.rfind("tellura_", 0) == 0) << line;
    }
    EXPECT_EQ(nlohmann::json::parse(json)["mode"].get<std::string>(), "G.dmt \xc3\xa9 \x1b[31m<&>");
}

}  // namespace
}  // namespace line_watch
