// The simulated modem's control port: a small line protocol for tests in other processes.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "modem_simulator.h"
#include "platform/socket.h"

namespace modem_sim {

// Requests, one a line (LF or CR LF):
//   PING | RESET | SET key value | FAULT name [args] | RECEIVED | CLEAR | NEGOTIATION | STATE |
//   MATCH key value | SESSIONS | SPAWN | SHUTDOWN | QUIT | HELP
// Answers: data lines beginning with '+', then "OK" or "ERROR reason". Data is escaped as C text
// (\r, \n, \\, \xHH), so every answer line is plain printable text.
class ControlServer {
  public:
    // `spawnConfig`: the settings of the private simulators that SPAWN creates.
    ControlServer(ModemSimulator& owner, SimulatorConfig spawnConfig);
    ~ControlServer();
    bool Start(std::uint16_t port);
    void Stop();
    std::uint16_t port() const { return port_; }

  private:
    struct Connection;
    void AcceptLoop();
    void Serve(const std::shared_ptr<Connection>& connection);

    ModemSimulator& owner_;
    const SimulatorConfig spawnConfig_;
    platform::SocketHandle listener_ = platform::kInvalidSocket;
    std::uint16_t port_ = 0;
    std::thread acceptThread_;
    std::mutex mu_;
    bool stopping_ = false;
    std::list<std::shared_ptr<Connection>> connections_;
};

}  // namespace modem_sim
