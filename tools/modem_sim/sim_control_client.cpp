// Client of the simulated modem's control port, built for both operating systems.
#include "sim_control_client.h"

#include "escapes.h"

#include <cstdlib>
#include <fstream>

namespace modem_sim {

namespace {

// Finds a running simulator's ports and talks to its control port over one blocking connection.
// The named requests build a text line and hand it to Command, which sends it and has ReadLine cut
// the incoming bytes into answer lines until a final one arrives. Connect must succeed first;
// until then Command fails with "not connected". Failed requests leave their reason in lastError_,
// which a later success does not clear.
bool ParsePort(const std::string& text, std::uint16_t* port) {
    // Five digits at most keep the sum below 100000, so it cannot overflow before the range check.
    if (text.empty() || text.size() > 5) return false;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // Zero is refused, which lets the callers use a port of 0 to mean that none was found.
    if (value <= 0 || value > 65535) return false;
    *port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

bool ReadSimPortFile(const std::string& path, SimPorts* ports) {
    std::ifstream in(path);
    if (!in) return false;
    SimPorts found;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // The result can be ignored: a bad number leaves the field at 0 and the check after the
        // loop fails.
        if (key == "port") ParsePort(line.substr(eq + 1), &found.port);
        if (key == "control_port") ParsePort(line.substr(eq + 1), &found.controlPort);
    }
    if (found.port == 0 || found.controlPort == 0) return false;
    *ports = found;
    return true;
}

bool SimPortsFromEnvironment(SimPorts* ports) {
    const char* file = std::getenv("KIT_SIM_PORT_FILE");
    // A named file decides alone. If it cannot be read, the two number variables are not tried.
    if (file != nullptr && *file != '\0') return ReadSimPortFile(file, ports);
    const char* port = std::getenv("KIT_SIM_PORT");
    const char* control = std::getenv("KIT_SIM_CONTROL_PORT");
    SimPorts found;
    if (port == nullptr || control == nullptr || !ParsePort(port, &found.port) ||
        !ParsePort(control, &found.controlPort)) {
        return false;
    }
    *ports = found;
    return true;
}

SimControlClient::~SimControlClient() {
    Close();
}

bool SimControlClient::Connect(std::uint16_t controlPort) {
    // Drops an earlier connection first, so its socket and its startup call are released before
    // new ones are made.
    Close();
    if (!platform::SocketStartup()) {
        lastError_ = "socket service did not start";
        return false;
    }
    socket_ = platform::TcpConnect(platform::LoopbackAddress(), controlPort);
    if (socket_ == platform::kInvalidSocket) {
        // Balances the SocketStartup above, because Close does nothing while the socket is
        // invalid.
        platform::SocketCleanup();
        lastError_ = "cannot connect to the control port";
        return false;
    }
    // Requests are short lines that wait for an answer, so they should not be held back to be
    // merged with later data.
    platform::SocketSetNoDelay(socket_);
    return true;
}

void SimControlClient::Close() {
    // Makes repeated calls harmless and keeps SocketCleanup to one call per successful Connect.
    if (socket_ == platform::kInvalidSocket) return;
    platform::SocketClose(socket_);
    socket_ = platform::kInvalidSocket;
    // Unread bytes of the old connection would otherwise be taken as answers on the next one.
    buffer_.clear();
    platform::SocketCleanup();
}

// Bytes after the line end stay in buffer_ for the next call. If "+a\nOK\n" arrives at once, the
// first call returns "+a" and the second returns "OK" without touching the socket.
bool SimControlClient::ReadLine(std::string* line) {
    for (;;) {
        const auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            *line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (!line->empty() && line->back() == '\r') line->pop_back();
            return true;
        }
        // Bounded: a simulator that stops answering must not hang a test.
        if (!platform::SocketWaitReadable(socket_, static_cast<int>(replyLimit_.count()))) {
            return false;
        }
        char chunk[4096];
        const long got = platform::SocketReceive(socket_, chunk, sizeof chunk);
        // Zero means that the other side closed the connection; an unfinished line is not
        // returned.
        if (got <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

// The line must not contain a line end, since that would split it into two requests and put the
// answers out of step.
bool SimControlClient::Command(const std::string& line, std::vector<std::string>* data,
                               std::string* error) {
    if (data != nullptr) data->clear();
    if (socket_ == platform::kInvalidSocket) {
        lastError_ = "not connected";
        if (error != nullptr) *error = lastError_;
        return false;
    }
    const std::string request = line + "\n";
    if (!platform::SocketSendAll(socket_, request.data(), request.size())) {
        lastError_ = "control connection lost";
        if (error != nullptr) *error = lastError_;
        return false;
    }
    std::string answer;
    for (;;) {
        if (!ReadLine(&answer)) {
            lastError_ = "control connection lost";
            if (error != nullptr) *error = lastError_;
            return false;
        }
        if (!answer.empty() && answer[0] == '+') {
            if (data != nullptr) {
                std::string decoded;
                Unescape(answer.substr(1), &decoded);
                data->push_back(decoded);
            }
            continue;
        }
        if (answer == "OK") return true;
        lastError_ = answer;
        // Keeps the reason after the six characters of "ERROR "; any other unexpected line stays
        // in lastError_ whole.
        if (answer.rfind("ERROR ", 0) == 0) Unescape(answer.substr(6), &lastError_);
        if (error != nullptr) *error = lastError_;
        return false;
    }
}

bool SimControlClient::Spawn(std::uint16_t* port) {
    std::vector<std::string> data;
    if (!Command("SPAWN", &data)) return false;
    for (const auto& d : data) {
        // For "port=5023" the five-character prefix is cut and "5023" is parsed; an unusable
        // number lets the search go on.
        if (d.rfind("port=", 0) == 0 && ParsePort(d.substr(5), port)) return true;
    }
    lastError_ = "SPAWN gave no port";
    return false;
}

bool SimControlClient::Reset() {
    return Command("RESET");
}

bool SimControlClient::Set(const std::string& key, const std::string& value) {
    // The value is escaped so that line ends in it cannot end the request early; ApplySetting
    // decodes it again.
    return Command("SET " + key + " " + Escape(value));
}

bool SimControlClient::Fault(const std::string& name, const std::string& args) {
    return Command("FAULT " + name + (args.empty() ? "" : " " + args));
}

// An empty result can also mean that the request failed, as the outcome of Command is not
// returned.
std::vector<std::string> SimControlClient::Received() {
    std::vector<std::string> lines;
    Command("RECEIVED", &lines);
    return lines;
}

bool SimControlClient::ClearReceived() {
    return Command("CLEAR");
}

std::vector<std::string> SimControlClient::Negotiation() {
    std::vector<std::string> lines;
    Command("NEGOTIATION", &lines);
    return lines;
}

std::map<std::string, std::string> SimControlClient::State() {
    std::vector<std::string> lines;
    std::map<std::string, std::string> state;
    if (!Command("STATE", &lines)) return state;
    for (const auto& l : lines) {
        // Splits at the first equals sign, so values may contain more of them.
        const auto eq = l.find('=');
        if (eq != std::string::npos) state[l.substr(0, eq)] = l.substr(eq + 1);
    }
    return state;
}

// False covers both a different value and a failed request.
bool SimControlClient::Match(const std::string& key, const std::string& value) {
    std::vector<std::string> data;
    return Command("MATCH " + key + " " + Escape(value), &data) && data.size() == 1 &&
           data[0] == "yes";
}

// Closes the connection whatever the answer to QUIT was.
void SimControlClient::Quit() {
    if (socket_ == platform::kInvalidSocket) return;
    Command("QUIT");
    Close();
}

}  // namespace modem_sim
