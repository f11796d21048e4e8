// `kitctl demo`: the kit's main job shown end to end against a simulated modem on loopback.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "commands.h"
#include "common/kit_names.h"
#include "kit_libraries.h"
#include "messages.h"
#include "modem_simulator.h"
#include "options.h"
#include "platform/env_vars.h"
#include "platform/paths.h"

namespace kitctl {

namespace {

// A settings file as the kit ships it, pointed at the simulated modem. The telnet password sits
// in the file as the file format has it; the file is private to this run.
bool WriteDemoSettings(const std::string& path, const modem_sim::SimulatorConfig& modem,
                       std::uint16_t port) {
    std::ofstream file(path, std::ios::binary);
    file << "[RouterType]\r\nName=NodraV7K8\r\n\r\n"
         << "[RouterConfig]\r\nProtocol=PPPoA\r\nEncaps=vcmux\r\n\r\n"
         << "[Telnet]\r\nIpAddress=127.0.0.1\r\nPort=" << port << "\r\n"
         << "LoginPattern=\"" << modem.loginText << "\"\r\n"
         << "PasswordPattern=\"" << modem.passwordText << "\"\r\n"
         << "Login=" << modem.login << "\r\nPassword=" << modem.password << "\r\n"
         << "PromptPattern=\"" << modem.prompt << "\"\r\n"
         << "CmdAcknoledge=" << modem.ackText << "\r\nEnterKey=13\r\n";
    return static_cast<bool>(file);
}

std::string MaskSecrets(std::string line, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        for (std::size_t at = line.find(secret); at != std::string::npos;
             at = line.find(secret, at + secret.size())) {
            line.replace(at, secret.size(), std::string(secret.size(), '*'));
        }
    }
    return line;
}

void ShowModemState(const modem_sim::ModemState& state) {
    std::cout << "  ATM circuits:";
    for (const modem_sim::AtmCircuit& circuit : state.circuits) {
        std::cout << " " << circuit.vpi << "/" << circuit.vci << " (" << circuit.category << ")";
    }
    if (state.circuits.empty()) std::cout << " none";
    std::cout << "\n";
    const modem_sim::PppProfile& a = state.pppoa;
    std::cout << "  PPPoA profile 0: "
              << (a.configured ? "configured, user " + a.user + ", auth " + a.auth + ", circuit " +
                                     std::to_string(a.vpi) + "/" + std::to_string(a.vci) +
                                     (a.started ? ", started" : ", not started")
                               : std::string("not configured"))
              << "\n";
    std::cout << "  PPPoE profile 0: " << (state.pppoe.configured ? "configured" : "not configured")
              << "\n";
    std::cout << "  Configuration saved: " << (state.saved ? "yes" : "no") << " ("
              << state.saveCount << " save" << (state.saveCount == 1 ? "" : "s") << ")\n";
}

}  // namespace

int RunDemo(const Args& args) {
    const std::vector<OptionSpec> accepted{
        {"lib-dir", "DIR", "folder of the kit's libraries (default: kitctl's own)"},
        {"cycles", "N", "monitoring cycles to show (default 3)"},
        {"help", "", "show this help"}};
    Options options;
    std::string error;
    if (!options.Parse(args, accepted, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitUsage;
    }
    if (options.Has("help")) {
        std::cout << FormatHelp(
            "kitctl demo [--cycles N]",
            "Starts a simulated modem on 127.0.0.1 and a settings file for it, then configures\n"
            "PPPoA with the PO script (Confyr), shows what the modem now holds, reads the\n"
            "wireless settings back (Confyr) and shows monitoring cycles (Tallyr).",
            accepted);
        return kExitOk;
    }
    int cycles = 3;
    if (!options.GetInt("cycles", 3, &cycles, &error) || cycles < 1) {
        std::cerr << "kitctl: " << (error.empty() ? "--cycles must be 1 or more" : error) << "\n";
        return kExitUsage;
    }
    const std::string libDir = options.Get("lib-dir");

    modem_sim::SimulatorConfig modemConfig;
    modem_sim::ModemSimulator modem(modemConfig);
    if (!modem.Start()) {
        std::cerr << "kitctl: the simulated modem cannot listen on 127.0.0.1\n";
        return kExitInternal;
    }
    const std::string folder = platform::MakeTemporaryFolder();
    if (folder.empty()) {
        std::cerr << "kitctl: cannot make a temporary folder\n";
        return kExitInternal;
    }
    const std::string settings = folder + platform::PathSeparator() + common::kKitSettingsFileName;
    if (!WriteDemoSettings(settings, modemConfig, modem.port())) {
        std::cerr << "kitctl: cannot write " << settings << "\n";
        platform::RemoveFolderTree(folder);
        return kExitInternal;
    }
    std::string pppPassword = platform::GetEnvironmentValue("KITCTL_PPP_PASSWORD");
    if (pppPassword.empty()) pppPassword = "demo-ppp-password";
    const std::string pppUser = "subscriber@tellura";
    const std::string address = "127.0.0.1";

    std::cout << "Tellura kit demo: simulated modem on " << address << ":" << modem.port()
              << ", settings file " << settings << "\n\n";
    int exitCode = kExitOk;
    LoadedLibrary confyr;
    Set_V7K8POWanConfigurationFn configurePo = nullptr;
    GetTelluraInfoFn getInfo = nullptr;
    if (!confyr.Load(LibraryFolder(libDir), "Confyr", &error) ||
        !confyr.Get("Set_V7K8POWanConfiguration", &configurePo, &error) ||
        !confyr.Get("GetTelluraInfo", &getInfo, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        exitCode = kExitLibraryMissing;
    }
    if (exitCode == kExitOk) {
        std::cout << "1. Configuring PPPoA with the PO script for user " << pppUser << "\n";
        const int result =
            configurePo(pppUser.c_str(), pppPassword.c_str(), address.c_str(), settings.c_str());
        std::cout << "   Confyr: " << ConfyrResultText(result) << "\n";
        std::cout << "   Lines the modem received (secrets masked):\n";
        for (const std::string& line : modem.ReceivedLines()) {
            std::cout << "     " << MaskSecrets(line, {pppPassword, modemConfig.password}) << "\n";
        }
        if (result != 0) exitCode = ExitCodeForResult(result);
    }
    if (exitCode == kExitOk) {
        std::cout << "\n2. What the modem now holds\n";
        ShowModemState(modem.state());
        std::cout << "\n3. Wireless settings read back\n";
        char ssid[CONFYR_SSID_CAPACITY] = {0};
        char wepKey[CONFYR_WEP_KEY_CAPACITY] = {0};
        char wpaPassword[CONFYR_WPA_PASSWORD_CAPACITY] = {0};
        const int result = getInfo(address.c_str(), settings.c_str(), ssid, wepKey, wpaPassword);
        std::cout << "   Confyr: " << ConfyrResultText(result) << "\n"
                  << "   SSID          " << ssid << "\n"
                  << "   WEP key 1     " << std::string(std::string(wepKey).size(), '*') << " ("
                  << std::string(wepKey).size() << " characters, masked)\n"
                  << "   WPA password  "
                  << (wpaPassword[0] == '\0' ? "(WPA not enabled)"
                                             : std::string(std::string(wpaPassword).size(), '*'))
                  << "\n";
        if (result != 0) exitCode = ExitCodeForResult(result);
    }
    confyr.Unload();
    if (exitCode == kExitOk) {
        std::cout << "\n4. Monitoring the line, " << cycles << " cycles\n" << std::flush;
        line_watch::MonitorRequest request;
        request.settingsPath = settings;
        request.cycles = cycles;
        request.reconnect = false;  // the demo shows a failure rather than waiting it out
        exitCode = MonitorThroughTallyr(request, libDir);
    }
    modem.Stop();
    platform::RemoveFolderTree(folder);
    std::cout << (exitCode == kExitOk ? "\nDemo complete.\n" : "\nDemo failed.\n");
    return exitCode;
}

}  // namespace kitctl
