// Test fixture that starts a simulated modem in-process and logs a telnet peer into it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "modem_simulator.h"
#include "platform/socket.h"
#include "telnet_peer.h"

namespace modem_sim_test {

class SimulatorTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(platform::SocketStartup()); }
    void TearDown() override {
        if (sim) sim->Stop();
        sim.reset();
        platform::SocketCleanup();
    }

    void StartSim() {
        sim = std::make_unique<modem_sim::ModemSimulator>(config);
        ASSERT_TRUE(sim->Start());
        ASSERT_NE(sim->port(), 0);
    }

    // Connects and logs in with the configured credentials, up to the first prompt.
    void LogIn(TelnetPeer& peer) {
        ASSERT_TRUE(peer.Connect(sim->port()));
        ASSERT_TRUE(peer.ReadUntil(config.loginText));
        peer.SendLine(config.login);
        ASSERT_TRUE(peer.ReadUntil(config.passwordText));
        peer.SendLine(config.password);
        ASSERT_TRUE(peer.ReadUntil(config.prompt));
    }

    // Sends a command and returns everything up to and including the next prompt.
    std::string Run(TelnetPeer& peer, const std::string& command) {
        peer.SendLine(command);
        std::string got;
        EXPECT_TRUE(peer.ReadUntil(config.prompt, &got)) << "no prompt after " << command;
        return got;
    }

    modem_sim::SimulatorConfig config;
    std::unique_ptr<modem_sim::ModemSimulator> sim;
};

}  // namespace modem_sim_test
