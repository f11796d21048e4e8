// libFuzzer target: command lines through the simulated modem's shell, which the tests rely on
// to answer as the modem does whatever a client types.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "line_monitor/status_parser.h"
#include "sim_parts.h"

namespace {

using namespace modem_sim;

struct Played {
    std::vector<CommandResult> results;
    std::map<std::string, std::string> state;
    std::map<std::string, std::string> stored;
};

Played Play(const std::vector<std::string>& lines) {
    Played played;
    ModemState running;
    ModemState stored;
    Group group = Group::Home;
    for (const std::string& line : lines) {
        const ModemState before = stored;
        const CommandResult result = ExecuteCommand(running, stored, group, line);
        // Each output line is one line: no line end inside it that would cut the telnet
        // stream's lines elsewhere than the modem does.
        for (const std::string& out : result.lines) {
            FUZZ_CHECK(out.find_first_of("\r\n") == std::string::npos);
        }
        // The stored configuration changes only by "save", and a reboot brings it back.
        if (line.find("save") == std::string::npos) {
            FUZZ_CHECK(DescribeState(stored) == DescribeState(before));
        }
        if (result.reboot) {
            std::map<std::string, std::string> now = DescribeState(running);
            std::map<std::string, std::string> saved = DescribeState(stored);
            for (const char* counter : {"reboot_count", "save_count", "saved"}) {
                now.erase(counter);
                saved.erase(counter);
            }
            FUZZ_CHECK(now == saved);
        }
        played.results.push_back(result);
    }
    played.state = DescribeState(running);
    played.stored = DescribeState(stored);

    // The reports the monitoring library reads stay readable.
    std::string report;
    for (const std::string& line : AdslReport(running)) report += line + "\r\n";
    MonitorStatus status{};
    line_monitor::ReadAdslReport(report.data(), report.size(), &status);
    for (const bool pppoa : {true, false}) {
        std::string profile;
        for (const std::string& line : PppReport(running, pppoa)) {
            FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
            profile += line + "\r\n";
        }
        line_monitor::ReadProfileReport(
            profile.data(), profile.size(),
            pppoa ? line_monitor::PppoaFields(&status) : line_monitor::PppoeFields(&status));
    }
    for (const std::string& line : WirelessReport(running)) {
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    }
    return played;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input's lines, as a client types them (the telnet side cuts them at CR or LF).
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size && lines.size() <= 64; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n' || c == '\r') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    const Played first = Play(lines);
    // The shell keeps no state of its own: the same lines play the same way again.
    const Played second = Play(lines);
    FUZZ_CHECK(first.state == second.state && first.stored == second.stored);
    FUZZ_CHECK(first.results.size() == second.results.size());
    for (std::size_t i = 0; i < first.results.size(); ++i) {
        FUZZ_CHECK(first.results[i].lines == second.results[i].lines);
        FUZZ_CHECK(first.results[i].accepted == second.results[i].accepted);
    }
    return 0;
}
