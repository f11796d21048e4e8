// The simulated modem: a telnet service on 127.0.0.1 that answers the kit's commands from state.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace modem_sim {

// One ATM virtual circuit, as "vcadd" leaves it.
struct AtmCircuit {
    int vpi = 0;
    int vci = 0;
    std::string category = "ubr";  // service category
    std::string adaptation = "aal5";
    int peak = 0;  // peak cell rate given with -peak
};

// PPPoA or PPPoE profile 0.
struct PppProfile {
    bool configured = false;  // false after "pppoadel 0"/"pppoedel 0" or before the first setup
    std::string encap;        // -encap value (may be empty)
    std::string auth;         // -auth value
    std::string user;
    std::string password;  // held, never printed by the modem
    int vpi = 0;
    int vci = 0;
    bool nat = false;
    bool started = false;       // "pppoastart 0" / "pppoestart 0"
    bool defaultRoute = false;  // "pppoadefault 0"
    int restarts = 0;           // times the profile was started
    int retrySeconds = 30;      // second restart-time value shown in the list
};

// RFC 1483 MER interface.
struct MerInterface {
    bool configured = false;
    bool enabled = false;
    std::string name;  // "mer0"
    int vpi = 0;
    int vci = 0;
    std::string encap;  // "llc"
};

// Everything the commands change and the reports show.
struct ModemState {
    std::vector<AtmCircuit> circuits{AtmCircuit{8, 35, "ubr", "aal5", 377}};
    PppProfile pppoa;
    PppProfile pppoe;
    MerInterface mer;
    std::string mirgull;           // ISP name given to "mirgull"
    std::string countryIsp;        // "set_country_isp"
    std::string connectionType;    // "set_cnx_type"
    bool ispScriptPlayed = false;  // "play_script"
    bool saved = true;             // no change since the last "save"
    int saveCount = 0;
    int rebootCount = 0;
    // Wireless.
    std::string ssid = "Tellura-Home";
    std::string wepKey1 = "0123456789abcdef0123456789";  // shown in groups of four
    bool wpaEnabled = false;
    std::string wpaPassword = "tellura-wpa-secret";
    // ADSL line.
    bool adslUp = true;
    std::string adslMode = "G.DMT";
    int upstreamKbps = 1024;
    int downstreamKbps = 8128;
    std::string attenuation = "32.5";
    int hecCount = 0;
    int crcCount = 3;
};

// Misbehaviour, switchable while the simulator runs. All off by default.
struct Faults {
    bool noLogin = false;             // never shows the login (or password) text
    long silenceAfterBytes = -1;      // >= 0: sends nothing more once a session has sent this many
    int silenceAfterCommand = 0;      // > 0: answers nothing from this command on (1 = first)
    int dropAfterCommand = 0;         // > 0: closes the connection on receiving this command
    int dripDelayMs = 0;              // > 0: every byte sent alone, this many ms apart
    bool garbage = false;             // stray bytes and telnet sequences before every output
    std::size_t oversizedReport = 0;  // > 0: the "mon" report padded to this many bytes
    bool refuseConnections = false;   // the telnet port stops listening
};

// One telnet negotiation answer received from a client. For SB, `data` holds the bytes
// between IAC SB option and IAC SE, without the option.
struct NegotiationAnswer {
    std::uint8_t command = 0;  // 251 WILL, 252 WONT, 253 DO, 254 DONT, 250 SB
    std::uint8_t option = 0;
    std::string data;
    bool operator==(const NegotiationAnswer& other) const {
        return command == other.command && option == other.option && data == other.data;
    }
};

// The simulator's own waits; tests may shorten them.
struct SimulatorWaits {
    std::chrono::milliseconds acceptPoll{50};  // how often the listeners look at stop and refuse
    std::chrono::milliseconds settle{5000};    // longest wait of Reset for dropped sessions to
                                               // end, and of the refuse fault for the port
};

// How the simulator presents itself. Texts are sent exactly as given (no line end added to
// the login, password and prompt texts; the acknowledgement and error texts are followed by
// CR LF).
struct SimulatorConfig {
    std::uint16_t port = 0;  // telnet port on 127.0.0.1; 0: a free one
    int controlPort = -1;    // -1: no control port; 0: a free one
    std::string banner = "\r\nTaliq Nodra V7K8 ADSL modem-router\r\n\r\n";
    std::string loginText = "Login: ";        // empty: no user name asked
    std::string passwordText = "Password: ";  // empty: no password asked
    std::string login = "admin";
    std::string password = "admin";
    std::string prompt = "Nodra> ";
    std::string ackText = "OK";  // empty: no acknowledgement
    std::string loginErrorText = "Login incorrect";
    bool dropOnBadLogin = false;  // false: error text and a new login prompt
    int maxLoginAttempts = 3;     // then the connection is dropped
    int pageLines = 20;           // lines per page before "--- MORE ---"; 0: no paging
    bool negotiate = true;        // sends DefaultNegotiation() on connect
    SimulatorWaits waits;
    ModemState initialState;
};

// The option requests sent on connect: WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO TERMINAL-TYPE,
// SB TERMINAL-TYPE SEND, and DO NAWS (31), which the kit's client refuses.
std::string DefaultNegotiation();

// Settings by name, shared by the settings file, the command line and the control port's SET.
// Text values take C escapes (\r \n \t \\ \xHH). False with a message for an unknown key or a
// bad value.
bool ApplySetting(SimulatorConfig& config, const std::string& key, const std::string& value,
                  std::string* error);

// FAULT name [args]: no_login, silence_after_bytes N, silence_after_command K,
// drop_after_command K, drip MS, garbage, oversized_report [BYTES], refuse; a trailing "off"
// switches a fault off; "clear" switches all off.
bool ApplyFault(Faults& faults, const std::string& name, const std::string& args,
                std::string* error);
// One fault as the command line and the control port both write it: "drip=20", "drip 20",
// "oversized_report", "drip off". Splits it into the name and the arguments ApplyFault takes.
void SplitFault(const std::string& text, std::string* name, std::string* args);

// The state as sorted key=value pairs (passwords only as their length), as STATE shows it.
std::map<std::string, std::string> DescribeState(const ModemState& state);

// Reads an INI-style file ("key = value" lines, optional [sections] ignored, ';'/'#' comments;
// a value in double quotes keeps its blanks) into `config`.
bool LoadSettingsFile(const std::string& path, SimulatorConfig& config, std::string* error);

class ModemSimulator {
  public:
    explicit ModemSimulator(SimulatorConfig config = {});
    ~ModemSimulator();
    ModemSimulator(const ModemSimulator&) = delete;
    ModemSimulator& operator=(const ModemSimulator&) = delete;

    // Listens on 127.0.0.1 (and opens the control port when configured). False when a port
    // cannot be bound.
    bool Start();
    // Ends every session and closes the ports; waits for all threads.
    void Stop();

    std::uint16_t port() const;
    std::uint16_t control_port() const;  // 0 when none

    // Back to the configured settings and state, no faults, records cleared, sessions dropped.
    void Reset();

    // Settings for sessions that start from now on.
    bool Set(const std::string& key, const std::string& value, std::string* error = nullptr);
    SimulatorConfig config() const;

    void SetFaults(const Faults& faults);
    Faults faults() const;
    bool Fault(const std::string& name, const std::string& args = "", std::string* error = nullptr);

    ModemState state() const;
    void SetState(const ModemState& state);

    // Every line received (after telnet decoding, without its line end), in order, across
    // sessions; the login and password lines included.
    std::vector<std::string> ReceivedLines() const;
    void ClearReceived();  // also clears the negotiation record
    // Waits until at least `count` lines have been received.
    bool WaitForLines(std::size_t count, std::chrono::milliseconds timeout) const;

    std::vector<NegotiationAnswer> NegotiationAnswers() const;

    int sessionsAccepted() const;  // connections accepted since start or reset
    int activeSessions() const;

    // SHUTDOWN on the control port: the program waits for it and then ends.
    void RequestShutdown();
    bool WaitForShutdownRequest(std::chrono::milliseconds timeout) const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace modem_sim
