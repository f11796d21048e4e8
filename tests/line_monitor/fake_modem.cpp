// A minimal modem on loopback for the monitor's own tests.
#include "fake_modem.h"

#include <string>

namespace line_monitor_test {

bool FakeModem::Start() {
    if (!platform::SocketStartup()) return false;
    // Set before the listener is opened, so that Stop still balances the socket startup when
    // listening fails.
    started_ = true;
    // Port 0 lets the system pick a free port, which keeps parallel tests from colliding; port_
    // receives the number.
    listener_ = platform::TcpListen(platform::LoopbackAddress(), 0, &port_);
    if (listener_ == platform::kInvalidSocket) return false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void FakeModem::Stop() {
    stop_.store(true);
    // The join comes before the close because Serve uses listener_ until it returns.
    if (thread_.joinable()) thread_.join();
    if (listener_ != platform::kInvalidSocket) platform::SocketClose(listener_);
    listener_ = platform::kInvalidSocket;
    if (started_) platform::SocketCleanup();
    started_ = false;
}

void FakeModem::Serve() {
    while (!stop_.load()) {
        // The limited wait brings the loop back to check stop_ even when no client connects.
        const platform::SocketHandle client = platform::TcpAccept(listener_, 50);
        if (client == platform::kInvalidSocket) continue;
        sessions_.fetch_add(1);
        // Clients are served one at a time; a second one is not accepted until this session ends.
        Talk(client);
        platform::SocketClose(client);
    }
}

void FakeModem::Talk(platform::SocketHandle client) {
    platform::SocketSetNoDelay(client);
    std::string line;
    // Sends seven bytes of kPrompt, while the answers below append it whole, so this count must
    // follow any change to its text.
    if (!platform::SocketSendAll(client, kPrompt, 7)) return;
    char buffer[256];
    while (!stop_.load()) {
        if (!platform::SocketWaitReadable(client, 50)) continue;
        const long got = platform::SocketReceive(client, buffer, sizeof buffer);
        if (got <= 0) return;
        for (long i = 0; i < got; ++i) {
            // Only '\r' ends a command, and line survives between receives: "mo" followed by "n\r"
            // is one "mon". A '\n' sent after the '\r' would become the first character of the
            // next command, which would then match none of the names below.
            if (buffer[i] != '\r') {
                line.push_back(buffer[i]);
                continue;
            }
            commands_.fetch_add(1);
            // Each answer is the echoed command, its report if it has one, then the prompt. An
            // unknown command gets just the echo and the prompt.
            std::string answer = line + "\r\n";
            if (line == "mon") {
                // fetch_add returns the old count, so the first report shows 1 kbps and the next
                // 2, which lets a test tell reports apart.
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
            if (!platform::SocketSendAll(client, answer.data(), answer.size())) return;
        }
    }
}

}  // namespace line_monitor_test
