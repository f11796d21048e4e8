// The monitor's tests' modem: the status reports it answers.
#include "monitor_modem.h"

#include <string>

namespace line_monitor_test {

bool MonitorModem::Start() {
    // The script captures this object, so it must outlive the sessions; the destructor's Stop()
    // sees to that. The report and command counts are not reset here.
    modem_ = std::make_unique<kit_test::FakeModem>([this](kit_test::Peer& peer) { Talk(peer); },
                                                   kit_test::FakeModem::Sessions::OneAtATime);
    return modem_->listening();
}

void MonitorModem::Stop() {
    // The stopped modem is kept, not released, so port() and sessions() can still ask it
    // afterwards. Without a Start() there is nothing to stop.
    if (modem_ != nullptr) modem_->Stop();
}

void MonitorModem::Talk(kit_test::Peer& peer) {
    platform::SocketSetNoDelay(peer.socket());
    std::string line;
    if (!peer.Send(kPrompt)) return;
    while (!peer.Stopping()) {
        std::string received;
        if (!peer.ReadAvailable(&received, 50)) return;
        for (char c : received) {
            // Only a carriage return ends a command, matching EnterKey=13 in the tests' settings
            // file. The partial line is kept across reads, so "mo" and then "n\r" still make
            // "mon".
            if (c != '\r') {
                line.push_back(c);
                continue;
            }
            // Counted before the answer goes out, so a test may see the seventh command while its
            // reply is still on the way.
            commands_.fetch_add(1);
            std::string answer = line + "\r\n";
            if (line == "mon") {
                // fetch_add returns the old count, so the first report carries 1, in both rates.
                const std::string n = std::to_string(reports_.fetch_add(1) + 1);
                answer +=
                    "ADSL Monitoring is Successful\r\nadslMode : G.DMT\r\n"
                    "Upstream rate = " +
                    n + " kbps\r\nDownstream rate = " + n +
                    " kbps\r\nAttenuation (dB): 32.5\r\nHEC counter : 0\r\n"
                    "CRC counter : 3\r\n";
            } else if (line == "pppoalist" || line == "pppoelist") {
                answer +=
                    "Profile# 0 [CONNECTED], default route: yes\r\n"
                    "  INTERFACE : pppoa : ppp0 : 8/35 : nat\r\n"
                    "  RESTARTTIME : count : wait : idle : lcp : 1 : 30\r\n";
            }
            answer += kPrompt;
            line.clear();
            if (!peer.Send(answer)) return;
        }
    }
}

}  // namespace line_monitor_test
