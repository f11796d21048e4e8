// The modem_sim program: the simulated modem on 127.0.0.1, for scripts, demos and people.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "modem_simulator.h"
#include "platform/sim_process.h"

namespace {

// Turns the command line into a simulator configuration and a list of faults, runs one simulator
// with them and waits for a reason to end. Options are handled strictly in order, and a bad one
// ends the program before anything listens. Once the simulator has started, the faults are set,
// and only then are the ports announced on stdout and in the port file. The main thread then just
// polls for an end, while the simulator's own threads do the serving.
const char kUsage[] =
    "usage: modem_sim [options]\n"
    "\n"
    "A simulated Taliq Nodra V7K8 telnet service on 127.0.0.1 (never another address).\n"
    "\n"
    "  --config FILE        read settings from an INI-style file (key = value lines)\n"
    "  --port N             telnet port (default 0: a free one)\n"
    "  --control-port N     control port (default 0: a free one; -1: none)\n"
    "  --port-file FILE     write port=, control_port= and pid= lines to FILE once listening\n"
    "  --set KEY=VALUE      any setting, for example --set prompt=\"Nodra> \" --set wpa=on\n"
    "  --fault NAME[=ARGS]  start with a fault, for example --fault drip=20\n"
    "  --max-lifetime SEC   end after SEC seconds even if nobody asks (default 0: never)\n"
    "  --help               this text\n"
    "\n"
    "Settings: banner login_text password_text login password prompt ack login_error\n"
    "  drop_on_bad_login max_login_attempts page_lines negotiate ssid wep_key wpa wpa_password\n"
    "  adsl adsl_mode upstream downstream attenuation hec crc circuits mirgull country_isp\n"
    "  cnx_type pppoa.<field> pppoe.<field> (configured started user password encap auth vpi vci\n"
    "  nat default restarts retry). Text values take C escapes: \\r \\n \\t \\\\ \\xHH.\n"
    "Faults: no_login silence_after_bytes=N silence_after_command=K drop_after_command=K\n"
    "  drip=MS garbage oversized_report[=BYTES] refuse.\n"
    "\n"
    "Try it: telnet 127.0.0.1 <port>, log in as admin / admin, type help.\n"
    "The control port takes one request a line: PING RESET SET FAULT RECEIVED CLEAR\n"
    "NEGOTIATION STATE MATCH SESSIONS SPAWN SHUTDOWN QUIT HELP.\n";

bool SplitPair(const std::string& text, std::string* key, std::string* value) {
    // Splits at the first '=' only, so prompt=a=b gives the value a=b; without any '=' the whole
    // text is the key and the value is empty. The key is taken first because the caller passes one
    // string as both text and value.
    const auto eq = text.find('=');
    *key = text.substr(0, eq);
    *value = eq == std::string::npos ? "" : text.substr(eq + 1);
    return !key->empty();
}

}  // namespace

// Exit status: 0 after the help text or a normal end, 1 when listening or writing the port file
// fails, 2 for a bad command line or settings file.
int main(int argc, char** argv) {
    modem_sim::SimulatorConfig config;
    // Start opens a control port for any value from 0 up, so there is one unless the options set a
    // negative value.
    config.controlPort = 0;
    std::string portFile;
    long maxLifetime = 0;
    std::vector<std::pair<std::string, std::string>> faults;
    std::string error;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the option's value from the next argument and moves i past it, so the loop does
        // not read the value as an option.
        auto next = [&](std::string* out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "modem_sim: %s needs a value\n", arg.c_str());
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string value, key;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--config") {
            if (!next(&value)) return 2;
            if (!modem_sim::LoadSettingsFile(value, config, &error)) {
                std::fprintf(stderr, "modem_sim: %s\n", error.c_str());
                return 2;
            }
        } else if (arg == "--port" || arg == "--control-port") {
            if (!next(&value)) return 2;
            if (!modem_sim::ApplySetting(config, arg.substr(2), value, &error)) {
                std::fprintf(stderr, "modem_sim: %s\n", error.c_str());
                return 2;
            }
        } else if (arg == "--port-file") {
            if (!next(&portFile)) return 2;
        } else if (arg == "--set") {
            if (!next(&value)) return 2;
            if (!SplitPair(value, &key, &value) ||
                !modem_sim::ApplySetting(config, key, value, &error)) {
                std::fprintf(stderr, "modem_sim: --set %s: %s\n", key.c_str(), error.c_str());
                return 2;
            }
        } else if (arg == "--fault") {
            if (!next(&value)) return 2;
            modem_sim::SplitFault(value, &key, &value);
            // Tried on a scratch object, so that a bad name or argument is reported now; the fault
            // itself can only be set once the simulator exists.
            modem_sim::Faults check;
            if (!modem_sim::ApplyFault(check, key, value, &error)) {
                std::fprintf(stderr, "modem_sim: --fault: %s\n", error.c_str());
                return 2;
            }
            faults.emplace_back(key, value);
        } else if (arg == "--max-lifetime") {
            if (!next(&value)) return 2;
            // Text that is no number gives 0, which means no limit.
            maxLifetime = std::strtol(value.c_str(), nullptr, 10);
        } else {
            std::fprintf(stderr, "modem_sim: unknown argument %s (see --help)\n", arg.c_str());
            return 2;
        }
    }

    platform::WatchTerminationRequests();
    modem_sim::ModemSimulator sim(config);
    if (!sim.Start()) {
        std::fprintf(stderr, "modem_sim: cannot listen on 127.0.0.1 port %u\n",
                     static_cast<unsigned>(config.port));
        return 1;
    }
    // Set before the ports are announced, so that a client that waits for the announcement meets
    // the faults from its first connection.
    for (const auto& f : faults) sim.Fault(f.first, f.second);

    std::printf("modem_sim listening on 127.0.0.1 port %u, control port %u\n",
                static_cast<unsigned>(sim.port()), static_cast<unsigned>(sim.control_port()));
    // Output to a pipe is buffered in full; without the flush, a parent process waiting for this
    // line would not see it.
    std::fflush(stdout);
    if (!portFile.empty()) {
        // Written whole under another name first, so that a reader never sees half a file.
        const std::string temporary = portFile + ".tmp";
        {
            // The inner block closes the file before the rename below; Windows does not rename a
            // file that is still open this way.
            std::ofstream out(temporary, std::ios::trunc);
            out << "port=" << sim.port() << "\ncontrol_port=" << sim.control_port()
                << "\npid=" << platform::CurrentProcessId() << "\n";
            if (!out) {
                std::fprintf(stderr, "modem_sim: cannot write %s\n", temporary.c_str());
                return 1;
            }
        }
        // On Windows rename fails if the target exists, so an old file goes first. The result is
        // ignored, since usually there is no old file.
        std::remove(portFile.c_str());
        if (std::rename(temporary.c_str(), portFile.c_str()) != 0) {
            std::fprintf(stderr, "modem_sim: cannot write %s\n", portFile.c_str());
            return 1;
        }
    }

    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        // This wait also paces the loop: a termination request or the end of the lifetime is
        // noticed within about half a second.
        if (sim.WaitForShutdownRequest(std::chrono::milliseconds(500))) break;
        if (platform::TerminationRequested()) break;
        if (maxLifetime > 0 &&
            std::chrono::steady_clock::now() - started > std::chrono::seconds(maxLifetime)) {
            std::fprintf(stderr, "modem_sim: lifetime of %ld s reached\n", maxLifetime);
            break;
        }
    }
    sim.Stop();
    // Removed only after Stop has returned, so while the simulator still serves, the file stays in
    // place.
    if (!portFile.empty()) std::remove(portFile.c_str());
    return 0;
}
