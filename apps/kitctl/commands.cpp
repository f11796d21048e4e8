// kitctl's subcommands: adapters, detect, wan, wifi, monitor, report, sim and trace.
#include "commands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "common/kit_names.h"
#include "common/registry_helper.h"
#include "kit_libraries.h"
#include "line_watch/alarms.h"
#include "line_watch/modem_text.h"
#include "line_watch/status_view.h"
#include "messages.h"
#include "modem_session/session_dialogue.h"
#include "modem_session/session_runner.h"
#include "modem_session/session_settings.h"
#include "modem_session/telnet_codec.h"
#include "modem_simulator.h"
#include "options.h"
#include "own_output.h"
#include "platform/console.h"
#include "platform/env_vars.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "settings_file.h"
#include "text_table.h"

namespace kitctl {

namespace {

// Runs kitctl subcommands from the parsing of their words to their exit code. A command checks its
// options first, then the settings file, then turns to the library and the secrets, so that a
// mistake is reported before the modem is contacted. The helpers print their own complaint and
// return -1 or true to go on. A LoadedLibrary has to outlive the function pointers looked up in
// it. When a Confyr call fails, SessionStage may open a second session, watched by LoginStageHook,
// to tell how far the login came.
const OptionSpec kLibDir{"lib-dir", "DIR", "folder of the kit's libraries (default: kitctl's own)"};
const OptionSpec kHelp{"help", "", "show this help"};
const OptionSpec kSettings{"settings", "FILE", "the kit's settings file (required)"};
const OptionSpec kAddress{"address", "ADDR",
                          "the modem's address (default: IpAddress of the settings file)"};

// Parses the words of a subcommand; prints the help for --help and the error for bad words.
// Returns -1 to go on, else the exit code.
int ParseOrHelp(const Args& args, const std::vector<OptionSpec>& accepted, const std::string& usage,
                const std::string& description, Options* options) {
    std::string error;
    // Bad words win over --help: the help is printed only when the whole line has parsed.
    if (!options->Parse(args, accepted, &error)) {
        std::cerr << "kitctl: " << error << "\n"
                  << "try: kitctl " << usage << " --help\n";
        return kExitUsage;
    }
    if (options->Has("help")) {
        std::cout << FormatHelp("kitctl " + usage, description, accepted);
        return kExitOk;
    }
    // Help ends with kExitOk and must stop the caller too, so going on needs a value that is no
    // exit code. Callers test for `>= 0`.
    return -1;
}

// A secret from the environment variable `variable`, else from a prompt without echo (or a
// line on standard input). False, saying what to do, when neither gives one, or when it is
// empty and `emptyAllowed` is false: an empty secret is sent only when asked for explicitly.
bool ReadSecret(const char* variable, const char* prompt, const char* what, const char* emptyOption,
                bool emptyAllowed, std::string* secret) {
    *secret = platform::GetEnvironmentValue(variable);
    // A variable that is set but empty counts as unset. An empty secret can therefore come only
    // from the prompt, never from the environment.
    if (!secret->empty()) return true;
    if (!platform::ReadSecretLine(prompt, secret)) {
        std::cerr << "kitctl: no " << what << " given: set $" << variable
                  << " or type it at the prompt";
        // emptyOption is null where the command has no option for an empty secret; the hint is
        // then left out.
        if (emptyOption != nullptr) std::cerr << " (" << emptyOption << " sends an empty one)";
        std::cerr << "; nothing was done\n";
        return false;
    }
    // The prompt was answered, but with nothing. Callers that let an empty value stand for the
    // settings file's pass emptyAllowed and get true here.
    if (secret->empty() && !emptyAllowed) {
        std::cerr << "kitctl: the " << what << " is empty; nothing was done";
        if (emptyOption != nullptr) std::cerr << " (" << emptyOption << " sends an empty one)";
        std::cerr << "\n";
        return false;
    }
    return true;
}

// The settings file must be readable before any library is bothered with it.
bool RequireSettings(const Options& options, std::string* path) {
    *path = options.Get("settings");
    if (path->empty()) {
        std::cerr << "kitctl: --settings FILE is required\n";
        return false;
    }
    // Opening the file is the whole test. Nothing is read, and the stream closes when the function
    // returns.
    std::ifstream probe(*path);
    if (!probe) {
        std::cerr << "kitctl: cannot read the settings file " << *path << "\n";
        return false;
    }
    return true;
}

// The settings file must hold what a session needs; each missing key is named.
bool RequireSessionSettings(const Options& options, const std::string& path, bool needsModel) {
    // The two flags tell MissingSettings what the command line already supplies. The login goes by
    // two names, --login for monitor and --telnet-login for wan, and either one counts.
    const std::string missing = MissingSettings(
        path, !options.Get("address").empty(),
        !options.Get("login").empty() || !options.Get("telnet-login").empty(), needsModel);
    if (missing.empty()) return true;
    std::cerr << "kitctl: the settings file " << path << " lacks " << missing
              << "; nothing was done (`kitctl settings --example` shows every key)\n";
    return false;
}

// Where a session goes: the address (the command line's, else the file's) and the file's port,
// for messages that name what was tried.
std::string SessionTarget(const std::string& settingsPath, const std::string& address) {
    // Room for 19 characters and the terminating zero.
    char fileAddress[20] = {0};
    platform::ReadProfileString("Telnet", "IpAddress", "", fileAddress, sizeof fileAddress,
                                settingsPath.c_str());
    // A missing Port key gives 23, the standard telnet port. The mask keeps the low 16 bits, so
    // 65559 becomes 23 and a negative number still shows as a port.
    const int port = static_cast<int>(
        platform::ReadProfileInt("Telnet", "Port", 23, settingsPath.c_str()) & 0xffff);
    return (address.empty() ? std::string(fileAddress) : address) + ":" + std::to_string(port);
}

// Follows the login of a check session as its dialogue does (the same telnet reading, the same
// pattern matching) to tell how far it came. The script is empty: at the first prompt after the
// login the session ends, so the modem is sent the login and the password, never a command.
class LoginStageHook : public modem_session::ReceiveHook {
  public:
    // Sets the starting stage from the patterns. An empty pattern means that the modem is not
    // expected to ask for that item, so its stage is skipped: with an empty LoginPattern and a
    // password pattern, the hook starts at Password; with both empty, it starts at Prompt.
    explicit LoginStageHook(const modem_session::SessionSettings& settings) {
        login_.Reset(settings.LoginPattern);
        password_.Reset(settings.PasswordPattern);
        reach_.loginAsked = !login_.empty();
        reach_.passwordAsked = !password_.empty();
        stage_ = reach_.loginAsked ? Stage::Login
                                   : (reach_.passwordAsked ? Stage::Password : Stage::Prompt);
    }
    // Only observes: it replays the received bytes through its own telnet reader and leaves the
    // ending of the session to OnPrompt, so it returns false for every chunk.
    bool AfterChunk(const unsigned char* chunk, std::size_t size) override {
        for (std::size_t i = 0; i < size; ++i) {
            // The framer and the matchers keep their state between calls, so a telnet sequence or
            // a prompt text split over two chunks is still recognised.
            const modem_session::TelnetEvent event = framer_.Feed(chunk[i]);
            // Telnet's own command bytes must not reach the matchers, or they could break up a
            // prompt text that is otherwise complete.
            if (event.kind == modem_session::TelnetEvent::Kind::Data) Step(event.byte);
        }
        return false;
    }
    bool OnPrompt() override {
        // Recorded whatever stage_ says, because the dialogue itself reports the prompt.
        reach_.promptSeen = true;
        return true;  // nothing more is sent: the session ends here
    }
    // Returns a copy with the connection filled in. The hook cannot tell a refused connection from
    // a silent modem, as it sees bytes only, so the caller supplies that from the session's
    // result.
    SessionReach Reach(bool connected) const {
        SessionReach reach = reach_;
        reach.connected = connected;
        return reach;
    }

  private:
    enum class Stage { Login, Password, Prompt };
    // Advances at most one stage per byte. Only the matcher of the current stage is fed, so
    // password text that arrives before the login prompt is not counted.
    void Step(unsigned char byte) {
        if (stage_ == Stage::Login && login_.Step(byte)) {
            // Inferred from the match: the hook sends nothing, it relies on the dialogue answering
            // at the same pattern.
            reach_.loginSent = true;
            // With no password pattern the login is followed directly by the prompt.
            stage_ = reach_.passwordAsked ? Stage::Password : Stage::Prompt;
        } else if (stage_ == Stage::Password && password_.Step(byte)) {
            reach_.passwordSent = true;
            stage_ = Stage::Prompt;
        }
    }
    modem_session::TelnetFramer framer_;
    // One matcher for each question, fed in turn and never both with the same byte.
    modem_session::PatternMatcher login_, password_;
    // Replaced by the constructor; Prompt is the stage in which Step ignores its input.
    Stage stage_ = Stage::Prompt;
    // The record so far. Its `connected` member is settled only in the copy that Reach hands out.
    SessionReach reach_;
};

// The login a library session used: the settings file's, with the address and the telnet
// login the command line gave in its place.
struct SessionLogin {
    std::string settingsPath;
    std::string address;         // empty: the file's
    std::string telnetLogin;     // empty: the file's Login and Password
    std::string telnetPassword;  // with telnetLogin only
};

// What a failed library session says about where it stopped. Result 9: not connected. Result
// 11: one check session on the same login, with the system's waits, that sends no command and
// traces nothing, tells the last stage reached; the secrets go to the modem only.
std::string SessionStage(int result, const SessionLogin& login) {
    // No second session is needed here: the result itself already names the stage.
    if (result == CONFYR_NO_CONNECTION) {
        return "; last stage reached: not connected (no telnet service answered there)";
    }
    // Other results get no addition, and no further connection is made for them.
    if (result != CONFYR_SESSION_ENDED) return "";
    modem_session::ModemSession session;
    // Starts from the file's values; the command line's are then laid over them, so that the check
    // logs in as the failed call did.
    modem_session::ReadSessionSettings(login.settingsPath.c_str(), &session.settings);
    if (!login.address.empty()) {
        // One byte of the field is kept for the terminating zero. An address that does not fit is
        // not tried in a shortened form, since that would check another host.
        if (login.address.size() > sizeof session.settings.IpAddress - 1) return "";
        modem_session::CopyHostValue(session.settings.IpAddress, login.address.c_str());
    }
    // Login and password are replaced together. A telnet login with an empty password must not be
    // paired with the file's password.
    if (!login.telnetLogin.empty()) {
        modem_session::CopyHostValue(session.settings.Login, login.telnetLogin.c_str());
        modem_session::CopyHostValue(session.settings.Password, login.telnetPassword.c_str());
    }
    // Built only after the overrides, though it reads just the two patterns; it must outlive the
    // run below, which holds a pointer to it.
    LoginStageHook hook(session.settings);
    // Blocks until the check session is over, so a failed command can take noticeably longer to
    // report than the failure itself.
    const int checked = modem_session::RunCommandScript(session, &hook);
    // These three outcomes mean that the session was really attempted, so the hook's record says
    // something. With another outcome it would still show the starting state and mislead the
    // reader.
    if (checked != modem_session::kSessionComplete && checked != modem_session::kSessionBrokenOff &&
        checked != modem_session::kSessionNoConnection) {
        return "";  // the check could not run; the result's words stand alone
    }
    // The failed call had connected, but the check may not: the modem can be gone by now, and the
    // text then says so through `connected`.
    return "; last stage reached (a second session that sent no command): " +
           SessionReachText(hook.Reach(checked != modem_session::kSessionNoConnection));
}

// Reads one key of [RouterConfig]. A missing key gives an empty string, which RunWan treats like
// an empty value. The buffer bounds the result to 63 characters, enough for the test for emptiness
// that it serves.
std::string RouterConfigValue(const std::string& settingsPath, const char* key) {
    char value[64] = {0};
    platform::ReadProfileString("RouterConfig", key, "", value, sizeof value, settingsPath.c_str());
    return value;
}

// The file's modem address, or an empty string without the key. RunWifi passes it to the library
// and prints it, so both name the same host.
std::string SettingsAddress(const std::string& settingsPath) {
    char address[20] = {0};
    platform::ReadProfileString("Telnet", "IpAddress", "", address, sizeof address,
                                settingsPath.c_str());
    return address;
}

// Loads `baseName` from the folder that --lib-dir names (once per object) and looks up the
// export `name` (null: only loads). -1 when all is there, else the exit code of a missing
// library, after saying what is missing.
template <typename Fn>
int LoadExport(LoadedLibrary& library, const Options& options, const char* baseName,
               const char* name, Fn* out) {
    std::string error;
    // An object that is already loaded skips the folder and the name, so one LoadedLibrary serves
    // several lookups; RunWan loads Confyr first and picks its export later.
    if (!library.Loaded() &&
        !library.Load(LibraryFolder(options.Get("lib-dir")), baseName, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitLibraryMissing;
    }
    // A library without the export is reported with the same exit code as a missing library: for
    // the command it is equally unusable.
    if (name != nullptr && !library.Get(name, out, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitLibraryMissing;
    }
    return -1;
}
int LoadLibrary(LoadedLibrary& library, const Options& options, const char* baseName) {
    // Gives the template a function type to work with. As the name is null, the lookup is skipped
    // and the pointer stays null.
    void (*none)() = nullptr;
    return LoadExport(library, options, baseName, nullptr, &none);
}

// One star per byte, so "abc" becomes "***". An empty secret reads "(none)" instead, as a blank
// field could be taken for a hidden value.
std::string Masked(const std::string& secret) {
    return secret.empty() ? "(none)" : std::string(secret.size(), '*');
}

}  // namespace

// Whether `id` names an adapter that Sensat can watch: a device identifier of the adapter list,
// its older form without '#' and the address where exactly one adapter carries it, or a
// "{...}" instance identifier of Windows (which the list does not show; Sensat looks it up).
// An identifier longer than Sensat takes names none.
bool AdapterIdentifierKnown(LoadedLibrary& sensat, const Options& options, const std::string& id) {
    // Checked before the library is asked, so neither an empty nor an overlong identifier costs a
    // load.
    if (id.empty() || id.size() > SENSAT_MAX_DEVICE_ID) return false;
    // Accepted unseen, because a search of the list could only fail for this form.
    if (id.front() == '{') return true;
    GetEthCardListFn getEthCardList = nullptr;
    // RunDetect has already loaded the library into this object, so in its case only the export is
    // looked up.
    if (LoadExport(sensat, options, "Sensat", "GetEthCardList", &getEthCardList) >= 0) {
        return true;  // no list to look in: Sensat answers for itself
    }
    // The three sets of buffers stay owned here while the entries point into them. They are
    // zero-filled, so an entry the library does not fill reads as an empty string, which cannot
    // equal `id`, itself not empty.
    std::vector<std::vector<char>> names(SENSAT_MAX_ETH_CARDS,
                                         std::vector<char>(SENSAT_DISPLAY_NAME_SIZE, '\0'));
    std::vector<std::vector<char>> indexes(SENSAT_MAX_ETH_CARDS,
                                           std::vector<char>(SENSAT_INDEX_SIZE, '\0'));
    std::vector<std::vector<char>> ids(SENSAT_MAX_ETH_CARDS,
                                       std::vector<char>(SENSAT_DEVICE_ID_SIZE, '\0'));
    std::vector<EthCardEntry> entries(SENSAT_MAX_ETH_CARDS);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = EthCardEntry{names[i].data(), indexes[i].data(), ids[i].data()};
    }
    const int count = getEthCardList(entries.data());
    int olderForm = 0;
    // A zero or negative count skips the loop and the identifier is then unknown; a count above
    // the array's size is cut to it.
    for (int i = 0; i < count && i < SENSAT_MAX_ETH_CARDS; ++i) {
        const std::string listed = ids[i].data();
        // An exact match settles the question at once, even if older forms were counted before it.
        if (listed == id) return true;
        // Compares only what stands before '#'. For a listed "abc#1", the identifier "abc" matches
        // and "ab" does not, since the whole prefix has to be equal. Without a '#', find gives
        // npos and the whole text is compared, which has already failed above.
        if (listed.compare(0, listed.find('#'), id) == 0) ++olderForm;
    }
    // Two adapters with the same older form leave open which one is meant, so 2 is refused just as
    // 0 is.
    return olderForm == 1;
}

// Lends Sensat zeroed buffers through an array of pointer entries, then prints what came back as a
// table. No adapter at all is an answer, not a failure, and ends with kExitOk.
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
    const int missing = LoadExport(sensat, options, "Sensat", "GetEthCardList", &getEthCardList);
    if (missing >= 0) return missing;
    struct Buffers {
        char displayName[SENSAT_DISPLAY_NAME_SIZE];
        char index[SENSAT_INDEX_SIZE];
        char deviceId[SENSAT_DEVICE_ID_SIZE];
    };
    // Sized once and not changed afterwards: a reallocation would leave the pointers in `entries`
    // dangling.
    std::vector<Buffers> buffers(SENSAT_MAX_ETH_CARDS);
    std::vector<EthCardEntry> entries(SENSAT_MAX_ETH_CARDS);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Ensures that a field which is not filled in prints as an empty cell.
        std::memset(&buffers[i], 0, sizeof buffers[i]);
        entries[i] = EthCardEntry{buffers[i].displayName, buffers[i].index, buffers[i].deviceId};
    }
    const int count = getEthCardList(entries.data());
    if (count <= 0) {
        std::cout << "No Ethernet adapter found.\n";
        return kExitOk;
    }
    std::vector<std::vector<std::string>> rows;
    // Both limits matter: `count` ends the valid entries, and the constant guards the arrays
    // against a larger count.
    for (int i = 0; i < count && i < SENSAT_MAX_ETH_CARDS; ++i) {
        rows.push_back({line_watch::modem_text::ForTerminal(buffers[i].index),
                        line_watch::modem_text::ForTerminal(buffers[i].deviceId),
                        line_watch::modem_text::ForTerminal(buffers[i].displayName)});
    }
    std::cout << TextTable({"INDEX", "DEVICE ID", "ADAPTER"}, rows);
    return kExitOk;
}

// Starts Sensat's blocking call on a worker thread so that this thread can show a countdown and
// react to Ctrl-C. The three ways to choose an adapter all end in one call that differs only in
// which of its two arguments is null.
int RunDetect(const Args& args) {
    const std::vector<OptionSpec> accepted{
        {"index", "N",
         "watch the adapter of this index (from `kitctl adapters`); it is first "
         "switched to DHCP and its old settings are saved"},
        {"saved", "", "watch the adapter saved by an earlier detection"},
        {"id", "ID", "watch the adapter with this identifier ({GUID} or device id)"},
        {"sub-key", "KEY",
         std::string("registry key below Software for the saved choice (default ") +
             common::kKitRegistrySubKey + ")"},
        kLibDir,
        kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "detect (--index N | --saved | --id ID)",
        "Finds the modem's address (Sensat): waits up to 120 s until the adapter holds an\n"
        "address and a gateway from the modem's DHCP service, and prints the gateway.",
        &options);
    if (early >= 0) return early;
    // Each Has adds 0 or 1, so the sum is 1 only for a single choice: `--index 2 --saved` gives 2
    // and is refused, as is no choice at all.
    const int modes = options.Has("index") + options.Has("saved") + options.Has("id");
    if (modes != 1) {
        std::cerr << "kitctl: give exactly one of --index N, --saved or --id ID\n";
        return kExitUsage;
    }
    LoadedLibrary library;
    SensatFn sensat = nullptr;
    const int missing = LoadExport(library, options, "Sensat", "Sensat", &sensat);
    if (missing >= 0) return missing;
    const std::string subKey = options.Get("sub-key", common::kKitRegistrySubKey);
    // The index travels as text in the same argument as an identifier. With --saved the string is
    // empty, but it is not passed on.
    std::string deviceId = options.Has("index") ? options.Get("index") : options.Get("id");
    // Only an identifier is checked beforehand, so that a mistyped one ends at once and not after
    // a long wait.
    if (options.Has("id") && !AdapterIdentifierKnown(library, options, deviceId)) {
        std::cerr << "kitctl: no adapter has the identifier \""
                  << line_watch::modem_text::ForTerminal(
                         deviceId.size() > 80 ? deviceId.substr(0, 80) + "..." : deviceId)
                  << "\" (`kitctl adapters` lists them); nothing was watched\n";
        return kExitUsage;
    }
    // The null arguments tell Sensat the mode. `--index 2` passes the key and "2", `--saved`
    // passes the key and null, and `--id X` passes null and "X". The pointers refer to the strings
    // above, which must not change while the worker runs.
    const char* subKeyArgument = options.Has("id") ? nullptr : subKey.c_str();
    const char* deviceArgument = options.Has("saved") ? nullptr : deviceId.c_str();

    // Installed before the worker starts, so that a Ctrl-C during the wait is seen by the loop
    // below and not left to the default handling.
    platform::InstallInterruptHandler();
    char address[SENSAT_ADDRESS_SIZE] = {0};
    // The one variable both threads touch while the worker runs. `result` and `address` are plain
    // data and may be read only after the worker is done.
    std::atomic<bool> done{false};
    int result = -1;
    // Captures locals by reference, so this function may not return normally before the join.
    std::thread worker([&] {
        result = sensat(subKeyArgument, deviceArgument, address);
        // Stored last, with release order: whoever then loads true with acquire order also sees
        // the finished result and address.
        done.store(true, std::memory_order_release);
    });
    const auto start = std::chrono::steady_clock::now();
    const bool live = platform::StdoutIsTerminal();
    // No countdown value is negative, so the first pass counts as a change.
    int lastShown = -1;
    while (!done.load(std::memory_order_acquire)) {
        if (platform::InterruptRequested()) {
            // Sensat cannot be called off; leave its worker to the process's end.
            std::cerr << "\nkitctl: interrupted\n";
            // Joining would block until Sensat returns. The thread is let go, and the process has
            // to end before this stack frame does, because the worker still writes into it.
            worker.detach();
            // _Exit does not flush the standard streams, so pending output is written here.
            std::cout.flush();
            // Skips destructors and exit handlers on purpose: unloading the library or unwinding
            // these locals would pull them from under the running worker.
            std::_Exit(kExitInterrupted);
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        // Held at 0 once 120 s have passed. The countdown is display only; the loop ends when
        // Sensat returns, not when the number reaches 0.
        const int left = static_cast<int>(120 - elapsed) < 0 ? 0 : static_cast<int>(120 - elapsed);
        // Prints a value once, although the loop polls ten times a second. A terminal gets each
        // new second; redirected output gets only multiples of ten, such as 120, 110 and 100, so
        // that a log stays short.
        if (left != lastShown && (live || left % 10 == 0)) {
            // On a terminal \r goes back to the start of the line, and the width of 3 pads "99" so
            // that it covers the "100" before it. In a log each value has its own line.
            PrintOwn(live ? "\rWaiting for the modem's address: %3d s left "
                          : "Waiting for the modem's address: %d s left\n",
                     left);
            std::cout.flush();
            lastShown = left;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The worker is past its last store, so this returns promptly. It is still required:
    // destroying a joinable std::thread terminates the program.
    worker.join();
    // Leaves the countdown's line, which was kept open for rewriting.
    if (live) PrintOwn("\n");
    if (result == SENSAT_OK) {
        PrintOwn("Modem address: %s\n", address);
        return kExitOk;
    }
    std::cerr << "kitctl: " << SensatResultText(result) << "\n";
    return ExitCodeForResult(result);
}

// Refuses whatever does not fit the chosen configuration, makes sure that a user and a password
// can be had where they are needed, and then calls the one Confyr export for that configuration.
// The order is deliberate: the library is loaded before a password is asked, so nobody types one
// in vain.
int RunWan(const Args& args) {
    const std::string usage = "wan (generic|nl|po|standard) --settings FILE [options]";
    const std::vector<OptionSpec> accepted{
        kSettings,
        {"address", "ADDR", "the modem's address (default: the settings file's)"},
        {"user", "NAME", "PPP user name (required; --user \"\" configures an empty one)"},
        {"empty-password", "", "send an empty PPP password (else one is required)"},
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
        "password (generic with --telnet-login) from $KITCTL_TELNET_PASSWORD or a prompt.\n"
        "Without either, or with an empty one, nothing is done (--empty-password sends an\n"
        "empty PPP password). An option that the configuration does not use is refused.",
        &options);
    if (early >= 0) return early;
    // Exactly one word is taken; a second could be a value whose option was forgotten.
    if (options.positional().size() != 1) {
        std::cerr << "kitctl: say which configuration: generic, nl, po or standard\n";
        return kExitUsage;
    }
    const std::string kind = options.positional()[0];
    if (kind != "generic" && kind != "nl" && kind != "po" && kind != "standard") {
        std::cerr << "kitctl: unknown configuration \"" << kind
                  << "\" (generic, nl, po or standard)\n";
        return kExitUsage;
    }
    // The options each configuration uses beside --settings, --address, --user and the
    // password; any other is refused rather than ignored.
    const std::map<std::string, std::vector<std::string>> own{
        {"generic",
         {"save", "telnet-login", "protocol", "encaps", "ip-provisioning", "ip-address", "ip-mask",
          "vpi", "vci"}},
        {"nl", {"isp", "empty-password"}},
        {"po", {"empty-password"}},
        {"standard", {"protocol", "encaps", "vpi", "vci", "connection-type", "profile", "auth"}}};
    for (const OptionSpec& option : accepted) {
        // `kind` was checked against the same four names that are the map's keys, so `at` finds
        // its entry.
        const std::vector<std::string>& mine = own.at(kind);
        // Tells whether some configuration claims the option. The common ones, such as --user,
        // appear in none of the lists and pass. `--isp` with po is claimed by nl but absent from
        // po's list, so it is refused.
        bool specific = false;
        for (const auto& entry : own) {
            for (const std::string& name : entry.second) specific = specific || name == option.name;
        }
        if (specific && options.Has(option.name) &&
            std::find(mine.begin(), mine.end(), option.name) == mine.end()) {
            std::cerr << "kitctl: --" << option.name << " does not apply to `wan " << kind
                      << "`; nothing was done\n";
            return kExitUsage;
        }
    }
    // PO and NL send the user and the password straight to the modem: both must be given.
    // Generic and standard take the settings file's UserLogin and UserPassword ([RouterConfig])
    // for what is not given; generic needs one or the other.
    const bool straight = kind == "po" || kind == "nl";
    // Tests for presence, not for content, so that `--user ""` can deliberately configure an empty
    // name.
    if (straight && !options.Has("user")) {
        std::cerr << "kitctl: --user NAME is required (--user \"\" configures an empty one)\n";
        return kExitUsage;
    }
    std::string error;
    int vpi = 0;
    int vci = 0;
    // Checked here for generic as well, although it later passes the numbers on as text, so a
    // malformed number is refused before any file or library is used.
    if (!options.GetInt("vpi", 0, &vpi, &error) || !options.GetInt("vci", 0, &vci, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitUsage;
    }
    std::string settings;
    if (!RequireSettings(options, &settings)) return kExitNoInput;
    // Unlike wifi and monitor, wan passes true for needsModel.
    if (!RequireSessionSettings(options, settings, true)) return kExitNoInput;

    LoadedLibrary confyr;
    // Only loads; which export is needed depends on the configuration and is looked up in its
    // branch below.
    int missing = LoadLibrary(confyr, options, "Confyr");
    if (missing >= 0) return missing;
    const std::string user = options.Get("user");
    const std::string address = options.Get("address");
    const bool emptyPassword = options.Has("empty-password");
    // Only nl and po get here with --empty-password, as the check above refuses it for the others.
    // A password in the environment as well leaves the intention unclear, so neither one wins.
    if (emptyPassword && !platform::GetEnvironmentValue("KITCTL_PPP_PASSWORD").empty()) {
        std::cerr << "kitctl: --empty-password and $KITCTL_PPP_PASSWORD contradict each other; "
                     "nothing was done\n";
        return kExitUsage;
    }
    std::string pppPassword;
    if (straight) {
        // With --empty-password the prompt is skipped altogether and pppPassword stays empty;
        // otherwise an empty answer is refused.
        if (!emptyPassword && !ReadSecret("KITCTL_PPP_PASSWORD", "PPP password: ", "PPP password",
                                          "--empty-password", false, &pppPassword)) {
            return kExitUsage;
        }
    } else {
        // An empty argument stands for the file's value here; say so when neither is there.
        const bool haveSecret = ReadSecret("KITCTL_PPP_PASSWORD", "PPP password: ", "PPP password",
                                           nullptr, true, &pppPassword);
        if (kind == "generic") {
            // The file's values are read only to see whether they are there. The call below still
            // gets the command line's, empty or not, together with the file's path.
            const std::string fileUser = RouterConfigValue(settings, "UserLogin");
            const std::string filePassword = RouterConfigValue(settings, "UserPassword");
            // An omitted --user and `--user ""` look alike here, and both need UserLogin in the
            // file.
            if (user.empty() && fileUser.empty()) {
                std::cerr << "kitctl: no PPP user: give --user NAME, or UserLogin in the "
                             "settings file's [RouterConfig]; nothing was done\n";
                return kExitUsage;
            }
            // Covers a prompt without an answer and an empty one alike; either is acceptable as
            // long as the file has UserPassword.
            if ((!haveSecret || pppPassword.empty()) && filePassword.empty()) {
                std::cerr << "kitctl: no PPP password: set $KITCTL_PPP_PASSWORD, type it at the "
                             "prompt, or give UserPassword in the settings file's "
                             "[RouterConfig]; nothing was done\n";
                return kExitUsage;
            }
        }
    }
    // Kept for SessionStage, which must log in exactly as the library did. Only generic adds a
    // telnet login; the others use the file's.
    SessionLogin sessionLogin{settings, address, "", ""};
    int result = -1;
    if (kind == "generic") {
        Set_WanConfigurationFn call = nullptr;
        missing = LoadExport(confyr, options, "Confyr", "Set_WanConfiguration", &call);
        if (missing >= 0) return missing;
        const std::string telnetLogin = options.Get("telnet-login");
        std::string telnetPassword;
        // The telnet password is asked only together with a login of its own. An empty one is
        // allowed, since a login can have no password.
        if (!telnetLogin.empty() &&
            !ReadSecret("KITCTL_TELNET_PASSWORD", "Telnet password: ", "telnet password", nullptr,
                        true, &telnetPassword)) {
            return kExitUsage;
        }
        // This export takes VPI and VCI as text, so an omitted option arrives as an empty string
        // and stays distinct from "0". The standard export below takes the parsed integers, where
        // an omitted one is 0.
        result = call(options.Get("protocol").c_str(), options.Get("encaps").c_str(),
                      options.Get("ip-provisioning").c_str(), options.Get("vpi").c_str(),
                      options.Get("vci").c_str(), options.Get("ip-address").c_str(),
                      options.Get("ip-mask").c_str(), address.c_str(), user.c_str(),
                      pppPassword.c_str(), telnetLogin.c_str(), telnetPassword.c_str(),
                      settings.c_str(), options.Has("save") ? 1 : 0);
        // Repeats the login just used, so that a failure is traced with the same one.
        sessionLogin.telnetLogin = telnetLogin;
        sessionLogin.telnetPassword = telnetPassword;
    } else if (kind == "nl") {
        Set_V7K8NLWanConfigurationFn call = nullptr;
        missing = LoadExport(confyr, options, "Confyr", "Set_V7K8NLWanConfiguration", &call);
        if (missing >= 0) return missing;
        result = call(user.c_str(), pppPassword.c_str(), "", address.c_str(),
                      options.Get("isp").c_str(), settings.c_str());
    } else if (kind == "po") {
        Set_V7K8POWanConfigurationFn call = nullptr;
        missing = LoadExport(confyr, options, "Confyr", "Set_V7K8POWanConfiguration", &call);
        if (missing >= 0) return missing;
        result = call(user.c_str(), pppPassword.c_str(), address.c_str(), settings.c_str());
    } else {
        Set_V7K8StandardWanConfigurationFn call = nullptr;
        missing = LoadExport(confyr, options, "Confyr", "Set_V7K8StandardWanConfiguration", &call);
        if (missing >= 0) return missing;
        result = call(user.c_str(), pppPassword.c_str(), address.c_str(), settings.c_str(),
                      options.Get("connection-type").c_str(), options.Get("profile").c_str(), vpi,
                      vci, options.Get("protocol").c_str(), options.Get("encaps").c_str(),
                      options.Get("auth").c_str());
    }
    // Confyr's success is 0; what follows handles any other result.
    if (result == 0) {
        std::cout << "WAN configuration (" << kind << "): " << ConfyrResultText(result) << "\n";
        return kExitOk;
    }
    // Names the target first, then Confyr's words, then the stage. SessionStage may contact the
    // modem again while this message is being put together, so part of the output can wait on it.
    std::cerr << "kitctl: WAN configuration (" << kind << ") of the modem at "
              << SessionTarget(settings, address) << " failed: " << ConfyrResultText(result)
              << SessionStage(result, sessionLogin) << "\n";
    return ExitCodeForResult(result);
}

// Reads the settings through one Confyr call into local buffers and prints them, masked by
// default. No password is asked for: the session uses the settings file's login.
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
    if (!RequireSessionSettings(options, settings, false)) return kExitNoInput;
    // Settled here and not left to the library, because the heading of the output names the
    // address too.
    const std::string address =
        options.Has("address") ? options.Get("address") : SettingsAddress(settings);
    LoadedLibrary confyr;
    GetTelluraInfoFn getInfo = nullptr;
    const int missing = LoadExport(confyr, options, "Confyr", "GetTelluraInfo", &getInfo);
    if (missing >= 0) return missing;
    // The buffers take their sizes from the library's header and must keep them, as the call is
    // given no lengths. Starting as zeros, they read as empty when nothing is written.
    char ssid[CONFYR_SSID_CAPACITY] = {0};
    char wepKey[CONFYR_WEP_KEY_CAPACITY] = {0};
    char wpaPassword[CONFYR_WPA_PASSWORD_CAPACITY] = {0};
    const int result = getInfo(address.c_str(), settings.c_str(), ssid, wepKey, wpaPassword);
    if (result != 0) {
        // The empty login fields make SessionStage use the file's, as the failed call did.
        std::cerr << "kitctl: reading the wireless settings of the modem at "
                  << SessionTarget(settings, address) << " failed: " << ConfyrResultText(result)
                  << SessionStage(result, SessionLogin{settings, address, "", ""}) << "\n";
        return ExitCodeForResult(result);
    }
    const bool reveal = options.Has("reveal");
    std::cout << "Wireless settings of the modem at " << address << "\n"
              << "  SSID           "
              << (ssid[0] != '\0' ? line_watch::modem_text::ForTerminal(ssid) : "(none)") << "\n"
              << "  WEP key 1      "
              << (reveal ? line_watch::modem_text::ForTerminal(wepKey) : Masked(wepKey)) << "\n"
              << "  WPA password   "
              << (wpaPassword[0] == '\0' ? std::string("(WPA not enabled)")
                  : reveal               ? line_watch::modem_text::ForTerminal(wpaPassword)
                                         : Masked(wpaPassword))
              << "\n";
    return kExitOk;
}

// Collects the options into one MonitorRequest and hands it to MonitorThroughTallyr. Options that
// can be judged alone are checked before the settings file, and the password is asked last, when
// nothing else here can still fail.
int RunMonitor(const Args& args) {
    const std::vector<OptionSpec> accepted{
        kSettings,
        kAddress,
        {"login", "NAME",
         "telnet login name instead of the file's (its password is asked, or "
         "taken from $KITCTL_TELNET_PASSWORD)"},
        {"once", "",
         "one attempt: show the first complete cycle, or end with the result of the failed "
         "connection"},
        {"cycles", "N", "stop after N monitoring cycles (0, the default: until Ctrl-C)"},
        {"json", "", "print one JSON object per cycle (and per event) instead of the table"},
        {"csv", "FILE", "append one row per cycle, with a time stamp, to FILE"},
        {"history", "FILE",
         "append one JSON line per cycle and per event to FILE (for `kitctl report`)"},
        {"no-reconnect", "", "end when the session to the modem ends, with its result code"},
        {"alarm", "EXPR",
         "raise an alarm while EXPR holds, e.g. crc_per_min>50, downstream<2000, "
         "attenuation>55, outage>60s (may be given several times)"},
        {"on-alarm", "PROGRAM",
         "run PROGRAM (no shell) for every alarm raised or cleared: arguments raised|cleared "
         "and the expression; KITCTL_ALARM, KITCTL_ALARM_STATE, KITCTL_ALARM_VALUE, "
         "KITCTL_ALARM_TIME, KITCTL_ALARM_TEXT in its environment; it runs in a group of its "
         "own, ended with it, and its output goes to standard error"},
        {"rate-tolerance", "PCT", "rate changes beyond PCT percent are events (default 5)"},
        {"listen", "[ADDR:]PORT",
         "serve /metrics for Prometheus on PORT of the loopback address, or of ADDR (a dotted "
         "address or localhost); a port in use ends kitctl with 69"},
        {"metrics-file", "FILE",
         "rewrite FILE with the metrics after every cycle (for a textfile collector)"},
        {"interval", "MS", "no longer used: output follows the modem's cycles"},
        kLibDir,
        kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "monitor --settings FILE [options]",
        "Watches the ADSL line and the PPP connections (Tallyr): one table, row or JSON object\n"
        "per completed monitoring cycle, with the error increases per cycle and per minute,\n"
        "and events for resyncs, rate and PPP changes, counter resets, outages and alarms.\n"
        "When the session to the modem ends, monitoring starts again after 1 s, doubling up to\n"
        "30 s, until Ctrl-C or --cycles. Ctrl-C ends within a second.",
        &options);
    if (early >= 0) return early;
    line_watch::MonitorRequest request;
    std::string error;
    // The value is dropped, but it is still parsed so that a malformed --interval is refused like
    // other bad numbers.
    int ignoredInterval = 0;
    if (!options.GetInt("cycles", 0, &request.cycles, &error) ||
        !options.GetInt("interval", 0, &ignoredInterval, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitUsage;
    }
    // 0 is a valid count and means without end, so only negative numbers are refused.
    if (request.cycles < 0) {
        std::cerr << "kitctl: --cycles cannot be negative\n";
        return kExitUsage;
    }
    // Older command lines keep working: the note goes to standard error and leaves JSON or table
    // output on standard output untouched.
    if (options.Has("interval")) {
        std::cerr << "kitctl: note: --interval is no longer used; output follows the modem's "
                     "cycles\n";
    }
    if (options.Has("rate-tolerance")) {
        const std::string text = options.Get("rate-tolerance");
        char* end = nullptr;
        request.rateTolerancePercent = std::strtod(text.c_str(), &end);
        // Three cases need care: for empty text strtod stops at the terminator and would seem to
        // succeed, "5%" leaves a rest at `end`, and NaN fails every comparison, which is why the
        // test is written as not `>= 0`.
        if (text.empty() || *end != '\0' || !(request.rateTolerancePercent >= 0)) {
            std::cerr << "kitctl: --rate-tolerance takes a percentage, not \"" << text << "\"\n";
            return kExitUsage;
        }
    }
    // The first expression that does not parse ends the command, so monitoring never starts with
    // only some of its alarms.
    for (const std::string& alarm : options.GetAll("alarm")) {
        line_watch::AlarmCondition condition;
        if (!line_watch::ParseAlarm(alarm, &condition, &error)) {
            std::cerr << "kitctl: " << error << "\n";
            return kExitUsage;
        }
        request.alarms.push_back(condition);
    }
    request.onAlarm = options.Get("on-alarm");
    // Looked at now, since otherwise a wrong path would show only when the first alarm is raised.
    if (options.Has("on-alarm") && !platform::FileExists(request.onAlarm)) {
        std::cerr << "kitctl: the alarm program " << request.onAlarm
                  << " does not exist (give its path; it is not looked up)\n";
        return kExitNoInput;
    }
    request.listen = options.Get("listen");
    request.metricsFile = options.Get("metrics-file");
    request.historyPath = options.Get("history");
    request.reconnect = !options.Has("no-reconnect");
    // One attempt: a health check ends with the connection's result instead of retrying.
    if (options.Has("once")) {
        // Set after --cycles and --no-reconnect were read, so --once overrides both: `--cycles 5
        // --once` runs one cycle.
        request.cycles = 1;
        request.reconnect = false;
    }
    if (!RequireSettings(options, &request.settingsPath)) return kExitNoInput;
    // The model is not demanded here, and an address or login on the command line excuses the file
    // from holding one.
    if (!RequireSessionSettings(options, request.settingsPath, false)) return kExitNoInput;
    request.address = options.Get("address");
    request.login = options.Get("login");
    // Without --login nothing is asked, and the request goes on with no login and no password of
    // its own.
    if (!request.login.empty()) {
        if (!ReadSecret("KITCTL_TELNET_PASSWORD", "Telnet password: ", "telnet password", nullptr,
                        true, &request.password)) {
            return kExitUsage;
        }
        // Sets an empty password that was given apart from one that was not, which the string
        // alone cannot show.
        request.passwordGiven = true;
    }
    request.json = options.Has("json");
    request.csvPath = options.Get("csv");
    return MonitorThroughTallyr(request, options.Get("lib-dir"));
}

// Binds Tallyr's exports into the table of calls that line_watch::Monitor works with, so the
// monitor does not need to know about loading. Apart from RunMonitor's options it needs just the
// folder, hence no Options here.
int MonitorThroughTallyr(const line_watch::MonitorRequest& request, const std::string& libDir) {
    // Must stay in scope until Monitor returns, because the pointers in `tallyr` lead into this
    // library.
    LoadedLibrary library;
    TallyrApi api;
    line_watch::TallyrCalls tallyr;
    std::string error;
    // The chain stops at the first failure, so nothing is looked up in a library that did not
    // load, and `error` describes the step that failed. The cycle export is fetched separately,
    // straight into the table.
    if (!library.Load(LibraryFolder(libDir), "Tallyr", &error) || !api.Bind(library, &error) ||
        !library.Get("GetCpeStatusCycle", &tallyr.getCpeStatusCycle, &error)) {
        std::cerr << "kitctl: " << error << "\n";
        return kExitLibraryMissing;
    }
    tallyr.setTelnetParam = api.setTelnetParam;
    tallyr.startMonitoring = api.startMonitoring;
    tallyr.stopMonitoring = api.stopMonitoring;
    // The request is const, so a copy takes the program's name.
    line_watch::MonitorRequest named = request;
    named.program = "kitctl";
    return line_watch::Monitor(named, tallyr);
}

// Checks the words and leaves the reading, summing and plotting to Report. It needs neither
// library nor settings file, so a history can be examined without the modem.
int RunReport(const Args& args) {
    const std::vector<OptionSpec> accepted{
        {"svg", "OUT", "also draw the history as an SVG plot into OUT"}, kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "report FILE [--svg OUT]",
        "Sums up a history written by `kitctl monitor --history FILE`: the time covered, the\n"
        "line's up share, resyncs, outages, the rates and the attenuation (min/mean/max) and\n"
        "the errors per hour. --svg draws rates, attenuation and errors over time.",
        &options);
    if (early >= 0) return early;
    if (options.positional().size() != 1) {
        std::cerr << "kitctl: name one history file\n";
        return kExitUsage;
    }
    // An empty name has to be refused here: Report gets an empty string when --svg is absent, so
    // the two could not be told apart later.
    if (options.Has("svg") && options.Get("svg").empty()) {
        std::cerr << "kitctl: --svg needs a file name\n";
        return kExitUsage;
    }
    return Report(options.positional()[0], options.Get("svg"));
}

// Either prints a sample file or checks an existing one. Standard output carries nothing but the
// sample in the first case, so that it can be redirected into a file.
int RunSettings(const Args& args) {
    const std::vector<OptionSpec> accepted{
        {"example", "", "print a complete settings file, every key with a comment"},
        {"check", "FILE", "name every key FILE lacks for a session"},
        {"address", "ADDR", "--example: the modem's address to write (IpAddress)"},
        {"port", "N", "--example: the modem's telnet port to write (Port)"},
        kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "settings (--example [--address ADDR] [--port N] | --check FILE)",
        "The kit's settings file, which wan, wifi and monitor read (--settings FILE): an INI\n"
        "file with the sections [RouterType], [RouterConfig] and [Telnet]. --example prints one\n"
        "to start from (kitctl settings --example > CpeCfgV7K8.ini); --check names what a\n"
        "session would miss.",
        &options);
    if (early >= 0) return early;
    // Equal answers mean both or neither, and either way the choice is not clear.
    if (options.Has("example") == options.Has("check")) {
        std::cerr << "kitctl: give one of --example or --check FILE\n";
        return kExitUsage;
    }
    if (options.Has("example")) {
        std::string error;
        int port = 0;
        // The default of 23 passes the range check, so only a port that was given can fail. Unlike
        // in sim, 0 is refused: a modem cannot be reached at "any free port".
        if (!options.GetInt("port", 23, &port, &error) || port < 1 || port > 65535) {
            std::cerr << "kitctl: --port takes a port from 1 to 65535\n";
            return kExitUsage;
        }
        const std::string address = options.Get("address");
        // Line breaks and quotation marks are refused because the text goes into a line of the
        // generated file, where they could end the value early or begin another line.
        if (address.size() > 18 || address.find_first_of("\r\n\"") != std::string::npos) {
            std::cerr << "kitctl: --address takes a dotted address or host name of at most 18 "
                         "characters\n";
            return kExitUsage;
        }
        // An omitted port is passed as an empty string, not as the 23 used for the check above.
        std::cout << ExampleSettingsFile(address, options.Has("port") ? std::to_string(port) : "");
        return kExitOk;
    }
    const std::string path = options.Get("check");
    std::ifstream probe(path);
    if (!probe) {
        std::cerr << "kitctl: cannot read the settings file " << path << "\n";
        return kExitNoInput;
    }
    // The strict form of the check: nothing is assumed to come from the command line, and the
    // model is demanded as well. A file that passes therefore also meets what wifi and monitor ask
    // for.
    const std::string missing = MissingSettings(path, false, false, true);
    if (!missing.empty()) {
        // The missing keys are the answer that was asked for, so they go to standard output; the
        // exit code still tells a script that the file will not do.
        std::cout << path << " lacks " << missing << "\n";
        return kExitNoInput;
    }
    std::cout << path << " holds every key a session needs\n";
    return kExitOk;
}

// Builds the configuration from the file and the options, starts the simulator and then only
// waits. It ends on Ctrl-C or on a shutdown request that the simulator reports, with kExitOk
// either way.
int RunSim(const Args& args) {
    const std::vector<OptionSpec> accepted{
        {"port", "N", "telnet port on 127.0.0.1 (default: a free one)"},
        {"control-port", "N", "control port on 127.0.0.1 (default: a free one)"},
        {"config", "FILE", "simulator settings file (key = value lines)"},
        {"set", "KEY=VALUE",
         "one simulator setting, e.g. password=secret (may be given several times)"},
        {"port-file", "FILE", "write port=, control_port= lines here once listening"},
        kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "sim [options]",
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
    // 0 is allowed and is the default; it asks for a free port.
    if (!options.GetInt("port", 0, &port, &error) ||
        !options.GetInt("control-port", 0, &controlPort, &error) || port < 0 || port > 65535 ||
        controlPort < 0 || controlPort > 65535) {
        // GetInt fills `error` only for text that is no number; for a number out of range it is
        // still empty and the general sentence is used.
        std::cerr << "kitctl: " << (error.empty() ? "ports lie from 0 to 65535" : error) << "\n";
        return kExitUsage;
    }
    // The range check above has to come first, or the cast would turn 65537 into 1.
    config.port = static_cast<std::uint16_t>(port);
    config.controlPort = controlPort;
    // Applied on top of what the settings file loaded, so single values can be changed without
    // editing the file.
    for (const std::string& setting : options.GetAll("set")) {
        // Splits at the first '=' only, so a value may contain more of them: "password=a=b" sets
        // password to "a=b".
        const std::size_t equals = setting.find('=');
        if (equals == std::string::npos ||
            !modem_sim::ApplySetting(config, setting.substr(0, equals), setting.substr(equals + 1),
                                     &error)) {
            std::cerr << "kitctl: bad --set " << setting << ": " << error << "\n";
            return kExitUsage;
        }
    }
    // Takes the finished configuration; the settings have to be complete before this line.
    modem_sim::ModemSimulator simulator(config);
    if (!simulator.Start()) {
        std::cerr << "kitctl: the simulated modem cannot listen on port " << port << "\n";
        return kExitInternal;
    }
    platform::InstallInterruptHandler();
    // Asks the simulator for its ports instead of printing the requested ones, which may have been
    // 0. The flush lets a program reading through a pipe see the line at once.
    std::cout << "Simulated modem listening on 127.0.0.1:" << simulator.port() << " (control port "
              << simulator.control_port() << "); Ctrl-C ends it.\n"
              << std::flush;
    // Written only after Start has succeeded, so the numbers in it are those really in use.
    if (options.Has("port-file")) {
        std::ofstream file(options.Get("port-file"));
        file << "port=" << simulator.port() << "\ncontrol_port=" << simulator.control_port()
             << "\n";
    }
    // The wait is also the loop's pause: it returns after at most about 200 ms without a request,
    // so Ctrl-C is noticed within that time and the body can stay empty.
    while (!platform::InterruptRequested() &&
           !simulator.WaitForShutdownRequest(std::chrono::milliseconds(200))) {
    }
    simulator.Stop();
    return kExitOk;
}

// Writes the switch if asked to and then, for all three actions, reads it back and shows it. What
// is printed after `on` or `off` is thus what the registry holds, not what was requested.
int RunTrace(const Args& args) {
    const std::vector<OptionSpec> accepted{kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "trace (on|off|status)",
        "Switches the telnet trace log of Confyr and Tallyr on or off (the registry value\n"
        "TelnetTrace under HKEY_LOCAL_MACHINE\\" +
            std::string(common::kKitRegistryKey) +
            ") and tells where the\nlog is written. Passwords and keys appear in the log as '*'.",
        &options);
    if (early >= 0) return early;
    // A bare `kitctl trace` changes nothing: it is taken as status.
    const std::string action = options.positional().empty() ? "status" : options.positional()[0];
    const char* key = common::kKitRegistryKey;
    if (action == "on" || action == "off") {
        const char* value = action == "on" ? "1" : "0";
        // The size of 2 counts the digit and its terminating zero, which belongs to the data of a
        // REG_SZ value.
        if (!common::RegistryHelper::WriteValue(platform::kHkeyLocalMachine, key, "TelnetTrace",
                                                value, 2, platform::kRegSz)) {
            if (platform::WindowsDirectory().empty()) {
                // Linux without a home folder: HOME unset and none in the password database.
                std::cerr << "kitctl: cannot write TelnetTrace: this account has no home folder "
                             "for the kit's registry store (set HOME, or TELLURA_REGISTRY)\n";
            } else {
                std::cerr << "kitctl: cannot write TelnetTrace (is the registry writable?)\n";
            }
            return kExitInternal;
        }
    } else if (action != "status") {
        std::cerr << "kitctl: say on, off or status\n";
        return kExitUsage;
    }
    // Starts as zeros, so when there is no value to read the first character is not '1' and the
    // trace shows as off.
    char data[256] = {0};
    // One byte less than the buffer is offered, so a value that fills it still ends in a zero.
    std::uint32_t size = sizeof data - 1;
    common::RegistryHelper::ReadValue(platform::kHkeyLocalMachine, key, "TelnetTrace", data, &size,
                                      nullptr);
    // Only the first character counts, and anything but '1' is shown as off. The log's path is
    // printed in both states, so that an earlier log can still be found.
    std::cout << "Telnet trace: " << (data[0] == '1' ? "on" : "off") << "\n"
              << "Trace log: " << platform::WindowsDirectory() << platform::PathSeparator()
              << common::kTraceLogName << "\n";
    return kExitOk;
}

}  // namespace kitctl
