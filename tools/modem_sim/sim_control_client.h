// Client of the simulated modem's control port, for tests that run outside the simulator's
// process (the Windows test programs under wine, the host program's tests).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/socket.h"

namespace modem_sim {

// Ports of a running simulator, as its program writes them with --port-file
// ("port=N", "control_port=N", "pid=N" lines).
struct SimPorts {
    std::uint16_t port = 0;         // telnet
    std::uint16_t controlPort = 0;  // control
};

// Reads a port file; false when it is missing or incomplete.
bool ReadSimPortFile(const std::string& path, SimPorts* ports);

// The ports from the environment: KIT_SIM_PORT_FILE names a port file (the ctest fixture sets
// it); else KIT_SIM_PORT and KIT_SIM_CONTROL_PORT give the numbers. False when neither is set.
bool SimPortsFromEnvironment(SimPorts* ports);

// The control protocol: one command line per request; the answer is zero or more data lines
// that begin with '+', then "OK" or "ERROR <reason>". All lines end with LF.
class SimControlClient {
  public:
    SimControlClient() = default;
    ~SimControlClient();
    SimControlClient(const SimControlClient&) = delete;
    SimControlClient& operator=(const SimControlClient&) = delete;

    // Connects to the control port on 127.0.0.1.
    bool Connect(std::uint16_t controlPort);
    bool connected() const { return socket_ != platform::kInvalidSocket; }
    void Close();

    // Creates a private simulator in the simulator's process, with the program's settings,
    // and directs every later command of this connection to it. It ends when this connection
    // closes. Its telnet port goes to *port. Lets parallel tests share one program.
    bool Spawn(std::uint16_t* port);

    bool Reset();
    bool Set(const std::string& key, const std::string& value);
    bool Fault(const std::string& name, const std::string& args = "");
    bool ClearFaults() { return Fault("clear"); }
    std::vector<std::string> Received();     // RECEIVED: the recorded lines
    bool ClearReceived();                    // CLEAR
    std::vector<std::string> Negotiation();  // NEGOTIATION: "DO 1", "WONT 31", "SB 24 0 78 86 84"
    std::map<std::string, std::string> State();  // STATE
    // MATCH key value: whether a held secret (pppoa.password, pppoe.password) equals value.
    bool Match(const std::string& key, const std::string& value);
    void Quit();

    // One raw request; data lines without their '+'. False on ERROR or a broken connection,
    // with the reason in *error.
    bool Command(const std::string& line, std::vector<std::string>* data = nullptr,
                 std::string* error = nullptr);

    const std::string& lastError() const { return lastError_; }

  private:
    bool ReadLine(std::string* line);

    platform::SocketHandle socket_ = platform::kInvalidSocket;
    std::string buffer_;
    std::string lastError_;
};

}  // namespace modem_sim
