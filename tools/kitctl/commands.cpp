// kitctl's subcommands: adapters, detect, wan, wifi, monitor and sim.
#include "commands.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "common/registry_helper.h"
#include "kit_libraries.h"
#include "messages.h"
#include "modem_simulator.h"
#include "options.h"
#include "platform/console.h"
#include "platform/env_vars.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "status_view.h"

namespace kitctl {

namespace {

// The option specifications that several subcommands share stand here once, so that the words and
// help text agree; each subcommand puts the ones it accepts into its own list.
const OptionSpec kLibDir{"lib-dir", "DIR", "folder of the kit's libraries (default: kitctl's own)"};
const OptionSpec kHelp{"help", "", "show this help"};
const OptionSpec kSettings{"settings", "FILE", "the kit's settings file (required)"};
// For wifi the default is looked up here through SettingsAddress; monitor passes a null address to
// Tallyr instead. wan has a specification of its own.
const OptionSpec kAddress{"address", "ADDR",
                          "the modem's address (default: IpAddress of the settings file)"};

// Parses the words of a subcommand; prints the help for --help and the error for bad words.
// Returns -1 to go on, else the exit code.
int ParseOrHelp(const Args& args, const std::vector<OptionSpec>& accepted, const std::string& usage,
                const std::string& description, Options* options) {
    std::string error;
    // Parsing comes before the look at --help, so --help beside a word that Parse refuses still
    // gives the error and kExitUsage.
    if (!options->Parse(args, accepted, &error)) {
        std::cerr << "kitctl: " << error << "\n"
                  << "try: kitctl " << usage << " --help\n";
        return kExitUsage;
    }
    if (options->Has("help")) {
        std::cout << FormatHelp("kitctl " + usage, description, accepted);
        return kExitOk;
    }
    // Callers go on only when the result is below zero, so the exit codes returned above must not
    // be negative.
    return -1;
}

// A secret from the environment variable `variable`, else from a prompt without echo.
std::string ReadSecret(const char* variable, const char* prompt) {
    // An empty variable counts as unset and leads to the prompt.
    const std::string fromEnvironment = platform::GetEnvironmentValue(variable);
    if (!fromEnvironment.empty()) return fromEnvironment;
    std::string line;
    // A prompt that fails gives the same empty text as an empty entry; callers cannot tell the two
    // apart and go on with it.
    if (!platform::ReadSecretLine(prompt, &line)) return "";
    return line;
}

// The settings file must be readable before any library is bothered with it.
bool RequireSettings(const Options& options, std::string* path) {
    *path = options.Get("settings");
    if (path->empty()) {
        std::cerr << "kitctl: --settings FILE is required\n";
        return false;
    }
    // Opening the file is the whole test; nothing is read from it, and the stream closes on
    // return. The libraries get the path, not this stream.
    std::ifstream probe(*path);
    if (!probe) {
        std::cerr << "kitctl: cannot read the settings file " << *path << "\n";
        return false;
    }
    return true;
}

// Returns an empty text when the key is absent, through the empty default. A dotted address takes
// at most 15 characters and a zero, so 20 bytes hold it.
std::string SettingsAddress(const std::string& settingsPath) {
    char address[20] = {0};
    platform::ReadProfileString("Telnet", "IpAddress", "", address, sizeof address,
                                settingsPath.c_str());
    return address;
}

// Gives one star per byte, so the length stays visible: "abcde" prints as "*****".
std::string Masked(const std::string& secret) {
    return secret.empty() ? "(none)" : std::string(secret.size(), '*');
}

}  // namespace

// Loads Sensat, lends it one set of text buffers per possible adapter, and prints the sets it
// reports as filled. Finding no adapter is a normal outcome with kExitOk.
int RunAdapters(const Args& args) {
    const std::vector<OptionSpec> accepted{kLibDir, kHelp};
    Options options;
    const int early = ParseOrHelp(args, accepted, "adapters",
                                  "Lists the PC's Ethernet adapters (Sensat's GetEthCardList).\n"
                                  "The index column is what `kitctl detect --index` takes.",
                                  &options);
    if (early >= 0) return early;
    LoadedLibrary sensat;
    GetEthCardListFn getEthCardList = nullptr;
    std::string error;
    // The lookup runs only after a successful load, so `error` tells of the first step that
    // failed.
    if (!sensat.Load(LibraryFolder(options.Get("lib-dir")), "Sensat", &error) ||
        !sensat.Get("GetEthCardList", &getEthCardList, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitLibraryMissing;
    }
    // EthCardEntry only points at its three texts; the memory behind them belongs to this
    // function.
    struct Buffers {
        char displayName[SENSAT_DISPLAY_NAME_SIZE];
        char index[SENSAT_INDEX_SIZE];
        char deviceId[SENSAT_DEVICE_ID_SIZE];
    };
    // Both vectors get their full size at once and never grow, because the entries keep pointers
    // into `buffers` that a reallocation would leave dangling.
    std::vector<Buffers> buffers(SENSAT_MAX_ETH_CARDS);
    std::vector<EthCardEntry> entries(SENSAT_MAX_ETH_CARDS);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Zeroed first, so that a text the library does not fill prints as empty.
        std::memset(&buffers[i], 0, sizeof buffers[i]);
        entries[i] = EthCardEntry{buffers[i].displayName, buffers[i].index, buffers[i].deviceId};
    }
    const int count = getEthCardList(entries.data());
    if (count <= 0) {
        std::cout << "No Ethernet adapter found.\n";
        return kExitOk;
    }
    std::printf("%-8s %-40s %s\n", "INDEX", "DEVICE ID", "ADAPTER");
    // The second bound keeps the loop inside the vectors, should the count be larger than the
    // number of entries lent.
    for (int i = 0; i < count && i < SENSAT_MAX_ETH_CARDS; ++i) {
        std::printf("%-8s %-40s %s\n", buffers[i].index, buffers[i].deviceId,
                    buffers[i].displayName);
    }
    return kExitOk;
}

// Runs the blocking Sensat call on a worker thread while this thread shows the countdown and
// watches for Ctrl-C. The two share `result`, `address` and the flag `done`.
int RunDetect(const Args& args) {
    const std::vector<OptionSpec> accepted{
        {"index", "N",
         "watch the adapter of this index (from `kitctl adapters`); it is first "
         "switched to DHCP and its old settings are saved"},
        {"saved", "", "watch the adapter saved by an earlier detection"},
        {"id", "ID", "watch the adapter with this identifier ({GUID} or device id)"},
        {"sub-key", "KEY",
         "registry key below Software for the saved choice (default "
         "Taliq\\NodraV7K8)"},
        kLibDir,
        kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "detect (--index N | --saved | --id ID)",
        "Finds the modem's address (Sensat): waits up to 120 s until the adapter holds an\n"
        "address and a gateway from the modem's DHCP service, and prints the gateway.",
        &options);
    if (early >= 0) return early;
    // Adds up the modes given: --index 2 with --saved makes 2, none at all makes 0, and both are
    // refused, since the mode decides which arguments below are null.
    const int modes = options.Has("index") + options.Has("saved") + options.Has("id");
    if (modes != 1) {
        std::cerr << "kitctl: give exactly one of --index N, --saved or --id ID\n";
        return kExitUsage;
    }
    LoadedLibrary library;
    SensatFn sensat = nullptr;
    std::string error;
    if (!library.Load(LibraryFolder(options.Get("lib-dir")), "Sensat", &error) ||
        !library.Get("Sensat", &sensat, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitLibraryMissing;
    }
    const std::string subKey = options.Get("sub-key", "Taliq\\NodraV7K8");
    // The mode travels as a pair of pointers, sub-key and device. --index 2 gives the sub-key and
    // "2", --saved gives the sub-key and null, --id gives null and the identifier. With --saved
    // `deviceId` is empty and not passed on.
    std::string deviceId = options.Has("index") ? options.Get("index") : options.Get("id");
    const char* subKeyArgument = options.Has("id") ? nullptr : subKey.c_str();
    const char* deviceArgument = options.Has("saved") ? nullptr : deviceId.c_str();

    // Installed before the worker starts, so that a Ctrl-C during the wait is seen by the loop
    // below.
    platform::InstallInterruptHandler();
    char address[SENSAT_ADDRESS_SIZE] = {0};
    std::atomic<bool> done{false};
    int result = -1;
    // The worker writes `result` and `address` first and sets `done` last. The release store pairs
    // with the acquire load in the loop, so once `done` reads true both are complete and may be
    // read here.
    std::thread worker([&] {
        result = sensat(subKeyArgument, deviceArgument, address);
        done.store(true, std::memory_order_release);
    });
    const auto start = std::chrono::steady_clock::now();
    const bool live = platform::StdoutIsTerminal();
    int lastShown = -1;
    while (!done.load(std::memory_order_acquire)) {
        if (platform::InterruptRequested()) {
            // Sensat cannot be called off; leave its worker to the process's end.
            std::cerr << "\nkitctl: interrupted\n";
            // The worker still uses this function's locals, so the function must not return while
            // it runs, and destroying a joinable thread would call std::terminate. Hence the
            // detach and _Exit, which runs no destructors and need not flush stdio; stdout is
            // therefore flushed by hand.
            worker.detach();
            std::fflush(stdout);
            std::_Exit(kExitInterrupted);
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        // Display only: after 37 s it shows 83, and past 120 s it stays at 0. The loop itself ends
        // on `done` or Ctrl-C, not on this count.
        const int left = static_cast<int>(120 - elapsed) < 0 ? 0 : static_cast<int>(120 - elapsed);
        // The loop turns about ten times a second, so `lastShown` keeps a number from being
        // printed twice. Away from a terminal only multiples of ten are printed: 120, 110, 100 and
        // so on.
        if (left != lastShown && (live || left % 10 == 0)) {
            // On a terminal the carriage return rewrites the same line, and the fixed width of %3d
            // lets " 99" cover "100" completely.
            std::printf(live ? "\rWaiting for the modem's address: %3d s left "
                             : "Waiting for the modem's address: %d s left\n",
                        left);
            std::fflush(stdout);
            lastShown = left;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The thread has to be joined before its object is destroyed; with `done` set it has nothing
    // left to do, so this does not hold things up.
    worker.join();
    // Ends the line that the countdown kept rewriting.
    if (live) std::printf("\n");
    if (result == SENSAT_OK) {
        std::printf("Modem address: %s\n", address);
        return kExitOk;
    }
    std::cerr << "kitctl: " << SensatResultText(result) << "\n";
    return ExitCodeForResult(result);
}

// Checks everything that can be checked without the user first (words, numbers, settings file,
// library), then asks for the passwords and makes the one Confyr call that belongs to the chosen
// kind. The call's result becomes the exit code.
int RunWan(const Args& args) {
    const std::string usage = "wan (generic|nl|po|standard) --settings FILE [options]";
    const std::vector<OptionSpec> accepted{
        kSettings,
        {"address", "ADDR", "the modem's address (default: the settings file's)"},
        {"user", "NAME", "PPP user name"},
        {"isp", "NAME", "nl: the ISP's name"},
        {"save", "", "generic: save the configuration on the modem"},
        {"telnet-login", "NAME",
         "generic: telnet login name to use instead of the file's (its password is asked)"},
        {"protocol", "P", "generic/standard: protocol (standard: pppoa or pppoe)"},
        {"encaps", "E", "generic/standard: encapsulation"},
        {"ip-provisioning", "P", "generic: IP provisioning"},
        {"ip-address", "A", "generic: IP address"},
        {"ip-mask", "M", "generic: IP mask"},
        {"vpi", "N", "generic/standard: VPI"},
        {"vci", "N", "generic/standard: VCI"},
        {"connection-type", "T", "standard: connection type"},
        {"profile", "NAME", "standard: a country/ISP profile of the modem to apply"},
        {"auth", "A", "standard: authentication (default CHAP)"},
        kLibDir,
        kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, usage,
        "Configures the modem's Internet connection through Confyr.\n"
        "  generic   sets the PPPoE user name and password and restarts PPPoE\n"
        "  nl        sets up the named ISP's circuit and connection, saves and reboots\n"
        "  po        sets up circuit 0/35 with PPPoA and CHAP, starts it and saves\n"
        "  standard  applies a country/ISP profile, or sets up PPPoE/PPPoA, and saves\n"
        "The PPP password comes from $KITCTL_PPP_PASSWORD or a prompt without echo; the telnet\n"
        "password (generic with --telnet-login) from $KITCTL_TELNET_PASSWORD or a prompt.",
        &options);
    if (early >= 0) return early;
    if (options.positional().size() != 1) {
        std::cerr << "kitctl: say which configuration: generic, nl, po or standard\n";
        return kExitUsage;
    }
    const std::string kind = options.positional()[0];
    // The kind is settled here, so the last else branch below can only mean "standard".
    if (kind != "generic" && kind != "nl" && kind != "po" && kind != "standard") {
        std::cerr << "kitctl: unknown configuration \"" << kind
                  << "\" (generic, nl, po or standard)\n";
        return kExitUsage;
    }
    std::string error;
    int vpi = 0;
    int vci = 0;
    // Both numbers are parsed for every kind, so a bad --vpi ends the run even where it is not
    // used. Only standard passes the integers on; generic passes the words as typed, which are
    // empty when the option is absent.
    if (!options.GetInt("vpi", 0, &vpi, &error) || !options.GetInt("vci", 0, &vci, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitUsage;
    }
    std::string settings;
    // Comes before the password prompt, so that nobody types a password for a run that cannot
    // start.
    if (!RequireSettings(options, &settings)) return kExitNoInput;

    LoadedLibrary confyr;
    if (!confyr.Load(LibraryFolder(options.Get("lib-dir")), "Confyr", &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitLibraryMissing;
    }
    const std::string user = options.Get("user");
    const std::string address = options.Get("address");
    // Asked for every kind, after the library has loaded but before the kind's function is looked
    // up in it.
    const std::string pppPassword = ReadSecret("KITCTL_PPP_PASSWORD", "PPP password: ");
    int result = -1;
    if (kind == "generic") {
        Set_WanConfigurationFn call = nullptr;
        if (!confyr.Get("Set_WanConfiguration", &call, &error)) {
            std::cerr << "kitctl: " << error << "\n";
            return kExitLibraryMissing;
        }
        const std::string telnetLogin = options.Get("telnet-login");
        // The second secret is asked only along with a login name; without one, both go to Confyr
        // as empty texts.
        const std::string telnetPassword =
            telnetLogin.empty() ? "" : ReadSecret("KITCTL_TELNET_PASSWORD", "Telnet password: ");
        // Temporary strings behind these c_str() pointers live until the end of the full
        // expression, which covers the call. Storing such a pointer in a variable beforehand could
        // leave it dangling.
        result = call(options.Get("protocol").c_str(), options.Get("encaps").c_str(),
                      options.Get("ip-provisioning").c_str(), options.Get("vpi").c_str(),
                      options.Get("vci").c_str(), options.Get("ip-address").c_str(),
                      options.Get("ip-mask").c_str(), address.c_str(), user.c_str(),
                      pppPassword.c_str(), telnetLogin.c_str(), telnetPassword.c_str(),
                      settings.c_str(), options.Has("save") ? 1 : 0);
    } else if (kind == "nl") {
        Set_V7K8NLWanConfigurationFn call = nullptr;
        if (!confyr.Get("Set_V7K8NLWanConfiguration", &call, &error)) {
            std::cerr << "kitctl: " << error << "\n";
            return kExitLibraryMissing;
        }
        // The third text is passed empty; no option of kitctl feeds it.
        result = call(user.c_str(), pppPassword.c_str(), "", address.c_str(),
                      options.Get("isp").c_str(), settings.c_str());
    } else if (kind == "po") {
        Set_V7K8POWanConfigurationFn call = nullptr;
        if (!confyr.Get("Set_V7K8POWanConfiguration", &call, &error)) {
            std::cerr << "kitctl: " << error << "\n";
            return kExitLibraryMissing;
        }
        // Only the user name, the password, the address and the settings file reach this call;
        // other options given with po are parsed and not passed on.
        result = call(user.c_str(), pppPassword.c_str(), address.c_str(), settings.c_str());
    } else {
        Set_V7K8StandardWanConfigurationFn call = nullptr;
        if (!confyr.Get("Set_V7K8StandardWanConfiguration", &call, &error)) {
            std::cerr << "kitctl: " << error << "\n";
            return kExitLibraryMissing;
        }
        // `vpi` and `vci` are 0 here when their options were not given, and the texts are empty.
        result = call(user.c_str(), pppPassword.c_str(), address.c_str(), settings.c_str(),
                      options.Get("connection-type").c_str(), options.Get("profile").c_str(), vpi,
                      vci, options.Get("protocol").c_str(), options.Get("encaps").c_str(),
                      options.Get("auth").c_str());
    }
    // Success goes to stdout and failure to stderr, so a script can keep the two apart.
    if (result == 0) {
        std::cout << "WAN configuration (" << kind << "): " << ConfyrResultText(result) << "\n";
        return kExitOk;
    }
    std::cerr << "kitctl: WAN configuration (" << kind << ") failed: " << ConfyrResultText(result)
              << "\n";
    return ExitCodeForResult(result);
}

// Confyr fills three buffers of this function with the SSID and the two secrets, which are printed
// only after the call has succeeded.
int RunWifi(const Args& args) {
    const std::vector<OptionSpec> accepted{
        kSettings,
        kAddress,
        {"reveal", "", "print the WEP key and WPA password in clear"},
        kLibDir,
        kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "wifi --settings FILE [--address ADDR] [--reveal]",
        "Reads the modem's wireless settings back (Confyr's GetTelluraInfo): SSID, WEP key 1\n"
        "and WPA password. The key and the password are shown masked unless --reveal is given.",
        &options);
    if (early >= 0) return early;
    std::string settings;
    if (!RequireSettings(options, &settings)) return kExitNoInput;
    // Resolved here, not left to the library, because the report's heading also names the address.
    const std::string address =
        options.Has("address") ? options.Get("address") : SettingsAddress(settings);
    LoadedLibrary confyr;
    GetTelluraInfoFn getInfo = nullptr;
    std::string error;
    if (!confyr.Load(LibraryFolder(options.Get("lib-dir")), "Confyr", &error) ||
        !confyr.Get("GetTelluraInfo", &getInfo, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitLibraryMissing;
    }
    // The sizes come from Confyr's header and are not passed in the call, so these arrays must
    // keep those capacities.
    char ssid[CONFYR_SSID_CAPACITY] = {0};
    char wepKey[CONFYR_WEP_KEY_CAPACITY] = {0};
    char wpaPassword[CONFYR_WPA_PASSWORD_CAPACITY] = {0};
    const int result = getInfo(address.c_str(), settings.c_str(), ssid, wepKey, wpaPassword);
    if (result != 0) {
        std::cerr << "kitctl: reading the wireless settings failed: " << ConfyrResultText(result)
                  << "\n";
        return ExitCodeForResult(result);
    }
    const bool reveal = options.Has("reveal");
    // The WPA password is tested for empty first, so "(WPA not enabled)" appears with and without
    // --reveal; only a password that exists is shown or masked.
    std::cout << "Wireless settings of the modem at " << address << "\n"
              << "  SSID           " << (ssid[0] != '\0' ? ssid : "(none)") << "\n"
              << "  WEP key 1      " << (reveal ? std::string(wepKey) : Masked(wepKey)) << "\n"
              << "  WPA password   "
              << (wpaPassword[0] == '\0' ? std::string("(WPA not enabled)")
                  : reveal               ? std::string(wpaPassword)
                                         : Masked(wpaPassword))
              << "\n";
    return kExitOk;
}

// Sets Tallyr's parameters, starts its monitoring, then polls the status until Ctrl-C, an error or
// the requested number of refreshes. After a successful start the loop is left only by break, so
// that stopMonitoring is reached.
int Monitor(const MonitorRequest& request) {
    LoadedLibrary tallyr;
    TallyrApi api;
    std::string error;
    if (!tallyr.Load(LibraryFolder(request.libDir), "Tallyr", &error) ||
        !api.Bind(tallyr, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitLibraryMissing;
    }
    // Null stands for "not given". The password hangs on `passwordGiven` and not on its text, so
    // an empty password that was entered is passed as an empty text, distinct from null.
    const int set = api.setTelnetParam(request.settingsPath.c_str(),
                                       request.address.empty() ? nullptr : request.address.c_str(),
                                       request.login.empty() ? nullptr : request.login.c_str(),
                                       request.passwordGiven ? request.password.c_str() : nullptr);
    // Only a missing settings file ends the run here. An invalid address gets a note, and with
    // other results the run goes on to startMonitoring, whose own result is checked.
    if (set == TALLYR_NO_SETTINGS_FILE) {
        std::cerr << "kitctl: " << TallyrResultText(set) << ": " << request.settingsPath << "\n";
        return ExitCodeForResult(set);
    }
    if (set == TALLYR_ADDRESS_INVALID) {
        std::cerr << "kitctl: note: the modem address is not a dotted address; it is looked up "
                     "as a host name\n";
    }
    std::ofstream csv;
    if (!request.csvPath.empty()) {
        std::ifstream existing(request.csvPath);
        // A missing or empty file gets the header line, while a file with rows is just continued.
        // The look must come before the open below, because opening for append creates the file.
        const bool fresh = !existing || existing.peek() == std::ifstream::traits_type::eof();
        csv.open(request.csvPath, std::ios::app);
        if (!csv) {
            std::cerr << "kitctl: cannot write " << request.csvPath << "\n";
            return kExitNoInput;
        }
        if (fresh) csv << StatusCsvHeader() << "\n";
    }
    // Installed before monitoring starts, so that Ctrl-C leads through the loop to stopMonitoring
    // and does not cut the process off.
    platform::InstallInterruptHandler();
    const int started = api.startMonitoring();
    if (started != 0) {
        std::cerr << "kitctl: monitoring did not start: " << TallyrResultText(started) << "\n";
        return ExitCodeForResult(started);
    }
    // JSON output never gets the screen-clearing codes, not even on a terminal, so each line stays
    // parseable.
    const bool live = platform::StdoutIsTerminal() && !request.json;
    int shown = 0;
    int exitCode = kExitOk;
    // Due at once, so the first filled status is shown without waiting for an interval.
    auto nextShow = std::chrono::steady_clock::now();
    bool announced = false;
    for (;;) {
        if (platform::InterruptRequested()) {
            exitCode = kExitInterrupted;
            break;
        }
        MonitorStatus status{};
        const int result = api.getCpeStatus(&status);
        if (result != 0) {
            std::cerr << "kitctl: " << TallyrResultText(result) << "\n";
            exitCode = ExitCodeForResult(result);
            break;
        }
        // Right after the start the status can still be blank. One state text that is not empty,
        // of the ADSL line or either PPP connection, is enough to count as filled; until then
        // nothing is shown or counted.
        const bool filled = status.adslState[0] != '\0' || status.pppoaState[0] != '\0' ||
                            status.pppoeState[0] != '\0';
        if (!filled && !announced && !request.json) {
            std::cout << "Connected; waiting for the first monitoring cycle...\n" << std::flush;
            announced = true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (filled && now >= nextShow) {
            ++shown;
            const std::string stamp = UtcTimeStamp();
            if (request.json) {
                std::cout << StatusJson(status, shown, stamp) << "\n";
            } else {
                // Moves the cursor home and clears the screen, so that the table appears to update
                // in place.
                if (live) std::cout << "\x1b[H\x1b[2J";
                std::cout << StatusTable(status, shown, stamp);
                if (live) std::cout << "(Ctrl-C ends monitoring)\n";
            }
            std::cout << std::flush;
            if (csv.is_open()) csv << StatusCsvRow(status, stamp) << "\n" << std::flush;
            // Counted from this refresh and not from the previous due time, so a delay is not made
            // up by a burst. Shown at 10.2 s with an interval of 3000, the next one is due from
            // 13.2 s, at the first poll after that.
            nextShow = now + std::chrono::milliseconds(request.intervalMs);
            // Zero cycles means no limit. Leaving here skips the sleep, so --once ends right after
            // its one status.
            if (request.cycles > 0 && shown >= request.cycles) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A thread that does not end in time is only reported; the exit code still tells how the loop
    // ended.
    const unsigned char stopped = api.stopMonitoring();
    if (stopped != 0) std::cerr << "kitctl: the monitoring thread did not end in time\n";
    if (exitCode == kExitInterrupted) std::cerr << "kitctl: monitoring stopped\n";
    return exitCode;
}

// Turns the words into a MonitorRequest and leaves the work to Monitor. An address or login that
// was not given stays empty there, which Monitor passes on as null.
int RunMonitor(const Args& args) {
    const std::vector<OptionSpec> accepted{
        kSettings,
        kAddress,
        {"login", "NAME",
         "telnet login name instead of the file's (its password is asked, or "
         "taken from $KITCTL_TELNET_PASSWORD)"},
        {"once", "", "show the first complete status and stop"},
        {"cycles", "N", "stop after N refreshes"},
        {"interval", "MS", "refresh period in milliseconds (default 3000, one cycle)"},
        {"json", "", "print one JSON object per refresh instead of the table"},
        {"csv", "FILE", "append one row per refresh, with a time stamp, to FILE"},
        kLibDir,
        kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "monitor --settings FILE [options]",
        "Monitors the ADSL line and the PPP connections (Tallyr) and shows the status every\n"
        "cycle until Ctrl-C.",
        &options);
    if (early >= 0) return early;
    MonitorRequest request;
    std::string error;
    if (!options.GetInt("cycles", 0, &request.cycles, &error) ||
        !options.GetInt("interval", 3000, &request.intervalMs, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitUsage;
    }
    // Zero is allowed for both: --cycles 0 runs without limit, and --interval 0 refreshes at every
    // poll, about every 100 ms.
    if (request.cycles < 0 || request.intervalMs < 0) {
        std::cerr << "kitctl: --cycles and --interval cannot be negative\n";
        return kExitUsage;
    }
    // Set after --cycles was read, so --once wins: with --cycles 5 --once one status is shown.
    if (options.Has("once")) request.cycles = 1;
    if (!RequireSettings(options, &request.settingsPath)) return kExitNoInput;
    request.libDir = options.Get("lib-dir");
    request.address = options.Get("address");
    request.login = options.Get("login");
    if (!request.login.empty()) {
        request.password = ReadSecret("KITCTL_TELNET_PASSWORD", "Telnet password: ");
        // Set even when the secret came back empty, so that Tallyr gets the empty text and not
        // null.
        request.passwordGiven = true;
    }
    request.json = options.Has("json");
    request.csvPath = options.Get("csv");
    return Monitor(request);
}

// Builds the configuration in a fixed order: the settings file, then the two port options, then
// each --set as given. Then it starts the simulator and waits for Ctrl-C or a shutdown request.
int RunSim(const Args& args) {
    const std::vector<OptionSpec> accepted{
        {"port", "N", "telnet port on 127.0.0.1 (default: a free one)"},
        {"control-port", "N", "control port on 127.0.0.1 (default: a free one)"},
        {"config", "FILE", "simulator settings file (key = value lines)"},
        {"set", "KEY=VALUE", "one simulator setting, e.g. password=secret"},
        {"port-file", "FILE", "write port=, control_port= lines here once listening"},
        kHelp};
    // --set may come several times: collect them before the generic parser keeps the last.
    std::vector<std::string> settings;
    Args rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Takes the following word as the value, whatever it looks like. A --set at the very end
        // has none and goes to the parser with the other words.
        if (args[i] == "--set" && i + 1 < args.size()) {
            settings.push_back(args[++i]);
        } else if (args[i].rfind("--set=", 0) == 0) {
            // Six is the length of "--set=", so "--set=password=secret" leaves "password=secret".
            settings.push_back(args[i].substr(6));
        } else {
            rest.push_back(args[i]);
        }
    }
    Options options;
    const int early = ParseOrHelp(
        rest, accepted, "sim [options]",
        "Runs the simulated modem on loopback until Ctrl-C: a telnet service that answers the\n"
        "kit's commands (try it with `telnet 127.0.0.1 PORT`), and a control port for tests.",
        &options);
    if (early >= 0) return early;
    modem_sim::SimulatorConfig config;
    std::string error;
    if (options.Has("config") &&
        !modem_sim::LoadSettingsFile(options.Get("config"), config, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitNoInput;
    }
    int port = 0;
    int controlPort = 0;
    // The range check makes the cast to 16 bits below exact; 65536 would otherwise become 0, the
    // value that asks for a free port.
    if (!options.GetInt("port", 0, &port, &error) ||
        !options.GetInt("control-port", 0, &controlPort, &error) || port < 0 || port > 65535 ||
        controlPort < 0 || controlPort > 65535) {
        // An empty `error` means both numbers parsed and only the range was wrong.
        std::cerr << "kitctl: " << (error.empty() ? "ports lie from 0 to 65535" : error) << "\n";
        return kExitUsage;
    }
    config.port = static_cast<std::uint16_t>(port);
    config.controlPort = controlPort;
    for (const std::string& setting : settings) {
        // Splits at the first equals sign, so a value may contain others: "password=a=b" gives the
        // key "password" and the value "a=b".
        const std::size_t equals = setting.find('=');
        if (equals == std::string::npos ||
            !modem_sim::ApplySetting(config, setting.substr(0, equals), setting.substr(equals + 1),
                                     &error)) {
            std::cerr << "kitctl: bad --set " << setting << ": " << error << "\n";
            return kExitUsage;
        }
    }
    modem_sim::ModemSimulator simulator(config);
    if (!simulator.Start()) {
        std::cerr << "kitctl: the simulated modem cannot listen on port " << port << "\n";
        return kExitInternal;
    }
    platform::InstallInterruptHandler();
    std::cout << "Simulated modem listening on 127.0.0.1:" << simulator.port() << " (control port "
              << simulator.control_port() << "); Ctrl-C ends it.\n"
              << std::flush;
    // Written only after Start has succeeded, and with the simulator's own port numbers, because a
    // requested port of 0 is replaced by a free one.
    if (options.Has("port-file")) {
        std::ofstream file(options.Get("port-file"));
        file << "port=" << simulator.port() << "\ncontrol_port=" << simulator.control_port()
             << "\n";
    }
    // The wait of up to 200 ms also paces the loop, so the body is empty, and Ctrl-C is noticed
    // within about that time.
    while (!platform::InterruptRequested() &&
           !simulator.WaitForShutdownRequest(std::chrono::milliseconds(200))) {
    }
    simulator.Stop();
    return kExitOk;
}

// After on or off the function goes on to the same report that status gives, reading the value
// back from the registry instead of repeating the request.
int RunTrace(const Args& args) {
    const std::vector<OptionSpec> accepted{kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "trace (on|off|status)",
        "Switches the telnet trace log of Confyr and Tallyr on or off (the registry value\n"
        "TelnetTrace under HKEY_LOCAL_MACHINE\\Software\\Taliq\\NodraV7K8) and tells where the\n"
        "log is written. Passwords and keys appear in the log as '*'.",
        &options);
    if (early >= 0) return early;
    const std::string action = options.positional().empty() ? "status" : options.positional()[0];
    const char* key = "Software\\Taliq\\NodraV7K8";
    if (action == "on" || action == "off") {
        const char* value = action == "on" ? "1" : "0";
        // The size 2 counts the digit and its terminating zero.
        if (!common::RegistryHelper::WriteValue(platform::kHkeyLocalMachine, key, "TelnetTrace",
                                                value, 2, platform::kRegSz)) {
            std::cerr << "kitctl: cannot write TelnetTrace (is the registry writable?)\n";
            return kExitInternal;
        }
    } else if (action != "status") {
        std::cerr << "kitctl: say on, off or status\n";
        return kExitUsage;
    }
    char data[256] = {0};
    // One byte less than the array, so the last byte stays zero and the text stays terminated. The
    // call's result is not looked at: if nothing is read, data[0] remains zero and the trace is
    // reported as off.
    std::uint32_t size = sizeof data - 1;
    common::RegistryHelper::ReadValue(platform::kHkeyLocalMachine, key, "TelnetTrace", data, &size,
                                      nullptr);
    std::cout << "Telnet trace: " << (data[0] == '1' ? "on" : "off") << "\n"
              << "Trace log: " << platform::WindowsDirectory() << platform::PathSeparator()
              << "Taliq.log\n";
    return kExitOk;
}

}  // namespace kitctl
