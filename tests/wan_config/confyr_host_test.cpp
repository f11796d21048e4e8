// Confyr driven like a host drives it: the library loaded by path, every export called against
// the simulated modem, the lines the modem received and its resulting state compared.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "confyr_host.h"
#include "fake_modem.h"
#include "platform/env_vars.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "sim_control_client.h"
#include "trace_scan.h"

namespace confyr_test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

namespace fs = std::filesystem;

// Distinct secrets, so that the trace scan finds any of them wherever it leaks.
const char kTelnetPassword[] = "TnPass-4Zq";
const char kPppPassword[] = "PppPass-7Qx";
const char kFilePppPassword[] = "FilePpp-3Wk";
// 26 hex digits. The modem shows them in groups of four, the library returns them without blanks,
// and the trace scan therefore looks for both forms.
const char kWepKey[] = "9F8E7D6C5B4A39281706F5E4D3";
const char kWpaPassword[] = "WpaPass-2Xv";

const char kTraceKey[] = "Software\\Taliq\\NodraV7K8";

// The trace switch on, the trace file and (on Linux) the registry store in a folder of the
// test's own; restored afterwards.
class TraceSwitch {
  public:
    // The old values of the two variables are read before they are replaced, and the registry is
    // opened only after that. On Linux the key is therefore created in the fresh store file and
    // not in the one that was in force before.
    TraceSwitch() {
        folder_ = platform::MakeTemporaryFolder();
        savedStore_ = platform::GetEnvironmentValue("TELLURA_REGISTRY");
        savedState_ = platform::GetEnvironmentValue("TELLURA_STATE_DIR");
        platform::SetEnvironmentValue("TELLURA_REGISTRY", folder_ + "/registry.db");
        platform::SetEnvironmentValue("TELLURA_STATE_DIR", folder_);
        platform::RegKey key = 0;
        if (platform::RegCreate(platform::kHkeyLocalMachine, kTraceKey, &key)) {
            std::uint32_t type = 0;
            char data[16] = {};
            std::uint32_t size = sizeof data;
            hadValue_ = platform::RegQuery(key, "TelnetTrace", &type, data, &size);
            // The old bytes are kept with their length and type, so that the destructor can write
            // back the same value whatever its type.
            if (hadValue_) saved_.assign(data, size);
            savedType_ = type;
            // The size 2 counts the digit and its terminating zero.
            on_ = platform::RegSet(key, "TelnetTrace", platform::kRegSz, "1", 2);
            platform::RegClose(key);
        }
        // Asked for only now, with the variables in place, so that it is the path in force while
        // the test runs.
        tracePath_ = platform::WindowsDirectory() + platform::PathSeparator() + "Taliq.log";
    }
    // Undoes the constructor in an order that matters: the registry value first, while
    // TELLURA_REGISTRY still names the test's store, then the variables, and the folder last. With
    // the variables restored first, the change would go to the user's own store on Linux.
    ~TraceSwitch() {
        platform::RegKey key = 0;
        if (platform::RegOpen(platform::kHkeyLocalMachine, kTraceKey, platform::RegAccess::All,
                              &key)) {
            if (hadValue_) {
                platform::RegSet(key, "TelnetTrace", savedType_, saved_.data(),
                                 static_cast<std::uint32_t>(saved_.size()));
            } else {
                // Nothing was stored before, so the value is removed; writing an empty one would
                // leave a trace of the test.
                platform::RegDeleteValue(key, "TelnetTrace");
            }
            platform::RegClose(key);
        }
        platform::SetEnvironmentValue("TELLURA_REGISTRY", savedStore_);
        platform::SetEnvironmentValue("TELLURA_STATE_DIR", savedState_);
        platform::RemoveFolderTree(folder_);
    }
    // False when the key could not be created or the value not written. SetUp stops the test then,
    // because a scan of a trace that was not switched on would prove nothing.
    bool on() const { return on_; }
    const std::string& tracePath() const { return tracePath_; }
    const std::string& folder() const { return folder_; }

  private:
    std::string folder_, savedStore_, savedState_, saved_, tracePath_;
    bool hadValue_ = false;
    bool on_ = false;
    std::uint32_t savedType_ = 0;
};

// Gives every test a loaded library, a trace of its own and a simulated modem on its own port. A
// test writes a settings file, calls an export and compares the result code, the lines the modem
// received and the modem's state; TearDown then looks for secrets in the trace.
class ConfyrHost : public ::testing::Test {
  protected:
    // The steps build on each other: the port file gives the control port, Spawn fills port_,
    // which Settings later writes into the file, and Set prepares the modem with the secrets that
    // the tests expect. A failed ASSERT ends SetUp, and the test body is then not run.
    void SetUp() override {
        ASSERT_TRUE(library_.loaded());
        ASSERT_TRUE(trace_.on());
        modem_sim::SimPorts ports;
        ASSERT_TRUE(modem_sim::SimPortsFromEnvironment(&ports))
            << "the simulated modem's port file is not set (KIT_SIM_PORT_FILE)";
        ASSERT_TRUE(sim_.Connect(ports.controlPort));
        ASSERT_TRUE(sim_.Spawn(&port_)) << sim_.lastError();
        ASSERT_TRUE(sim_.Set("password", kTelnetPassword));
        ASSERT_TRUE(sim_.Set("wep_key", kWepKey));
        ASSERT_TRUE(sim_.Set("wpa_password", kWpaPassword));
        // The record of received lines starts empty, so that Commands finds the login at its head.
        ASSERT_TRUE(sim_.ClearReceived());
        traceSizeBefore_ = TraceSize();
    }

    // Runs after every test of this fixture and of those derived from it, so each export's trace
    // is scanned without the test asking for it. The WEP key is looked for as one word and by its
    // first two groups as the modem shows them. A test that uses other secrets must scan for them
    // itself.
    void TearDown() override {
        EXPECT_THAT(
            SecretsInTrace(trace_.tracePath(), {kTelnetPassword, kPppPassword, kFilePppPassword,
                                                kWepKey, "9F8E 7D6C", kWpaPassword}),
            IsEmpty())
            << "secrets in the trace " << trace_.tracePath();
    }

    // file_size gives the largest value of its type when the file is missing or cannot be read;
    // that counts as 0 here.
    std::uintmax_t TraceSize() {
        std::error_code ignored;
        const std::uintmax_t size = fs::file_size(trace_.tracePath(), ignored);
        return size == static_cast<std::uintmax_t>(-1) ? 0 : size;
    }

    // A settings file for the simulated modem. `routerConfig` is the body of "RouterConfig".
    std::string Settings(const std::string& routerType = "NodraV7K8",
                         const std::string& address = "127.0.0.1",
                         const std::string& routerConfig = DefaultRouterConfig()) {
        return WriteSettings(routerType, address, port_, routerConfig);
    }

    // Writes the same CpeCfg.ini each time and truncates it, so a path returned earlier then leads
    // to the new contents. A test that needs two different files must finish its calls with the
    // first before it writes the second.
    std::string WriteSettings(const std::string& routerType, const std::string& address,
                              std::uint16_t port, const std::string& routerConfig,
                              const std::string& telnet = DefaultTelnet()) {
        const std::string path = trace_.folder() + platform::PathSeparator() + "CpeCfg.ini";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // The stream is binary, so the CRLF ends are written as they stand on both platforms.
        // routerConfig must end with a line end of its own or be empty, because "[Telnet]" follows
        // it directly.
        out << "[RouterType]\r\nName=" << routerType << "\r\n"
            << "[RouterConfig]\r\n"
            << routerConfig << "[Telnet]\r\nIpAddress=" << address << "\r\nPort=" << port << "\r\n"
            << telnet;
        return path;
    }

    // Static because it serves as a default argument, which cannot call a non-static member. VPI 1
    // and VCI 99 appear in no expected command, so a test that compares the lines fails if the
    // file's circuit is sent by mistake.
    static std::string DefaultRouterConfig() {
        return std::string("Protocol=pppoe\r\nEncaps=llc\r\nVPI=1\r\nVCI=99\r\n") +
               "UserLogin=fileuser\r\nUserPassword=" + kFilePppPassword + "\r\n";
    }

    // The login here matches what SetUp gives the modem, and the one that Commands expects at the
    // head of the received lines.
    static std::string DefaultTelnet() {
        return std::string("LoginPattern=Login:\r\nPasswordPattern=Password:\r\n") +
               "Login=admin\r\nPassword=" + kTelnetPassword +
               "\r\nPromptPattern=Nodra>\r\nCmdAcknoledge=OK\r\nEnterKey=13\r\n";
    }

    // No test writes this name, and the folder is new for each test, so the file is certain to be
    // missing.
    std::string Missing() { return trace_.folder() + platform::PathSeparator() + "none.ini"; }

    // What the modem received after the login.
    std::vector<std::string> Commands() {
        // Checks the two login lines and takes them off, so that tests list only the commands. It
        // removes one login only: a test that makes a second call must call ClearReceived in
        // between, or the lines of both sessions are compared together.
        std::vector<std::string> lines = sim_.Received();
        if (lines.size() >= 2 && lines[0] == "admin" && lines[1] == kTelnetPassword) {
            lines.erase(lines.begin(), lines.begin() + 2);
        } else {
            ADD_FAILURE() << "the session did not log in first";
        }
        return lines;
    }

    // Reads the count from the line that starts with "accepted=", nine characters long, so
    // "accepted=3" gives 3. Without such a line the result is -1, so that a test expecting 0
    // sessions does not pass by accident.
    int Sessions() {
        std::vector<std::string> data;
        sim_.Command("SESSIONS", &data);
        for (const std::string& line : data) {
            if (line.rfind("accepted=", 0) == 0) return std::stoi(line.substr(9));
        }
        return -1;
    }

    std::string State(const std::string& key) { return sim_.State()[key]; }
    bool Holds(const std::string& key, const std::string& secret) {
        // The expected secret is handed to the modem for comparison, so a failing test prints true
        // or false and not the password.
        return sim_.Match(key, secret);
    }

    // The order of these members matters: the library is loaded before the trace switch changes
    // the variables, and is unloaded only after the switch has restored them. The control
    // connection is the last of the three objects built and the first to go.
    ConfyrLibrary library_;
    TraceSwitch trace_;
    modem_sim::SimControlClient sim_;
    std::uint16_t port_ = 0;
    std::uintmax_t traceSizeBefore_ = 0;
};

// ---- string objects -------------------------------------------------------------------------

// A string object whose release function belongs to the test, counting what the library drops.
struct CountedString {
    // Must stay the first of the two members, directly before the room, because a longer text
    // continues from one into the other.
    ConfyrStringObject object;
    char room[1024];  // the text runs on from object.text into this room
};
// Global because the release function gets only the string object and has no other place to count.
// Each test step sets it back to 0 first.
int g_released = 0;
// Lowers the count but frees nothing: the storage belongs to the test's stack and is read after
// the call. A string dropped twice would show -1.
void CountRelease(ConfyrStringObject* s) {
    ++g_released;
    --s->references;
}
ConfyrString Counted(CountedString* storage, const char* text) {
    // Clears what an earlier use left, so that the same storage can serve a second call.
    std::memset(storage, 0, sizeof *storage);
    // A text of exactly 1024 characters is refused too, because its terminating zero would no
    // longer fit into the room; 1023 is the longest taken.
    if (std::strlen(text) >= sizeof storage->room) {
        ADD_FAILURE() << "text too long for a counted string";
        text = "";
    }
    storage->object.release = CountRelease;
    storage->object.references = 1;
    // The length is set before the copy, which uses it; the added byte is the terminating zero.
    storage->object.length = std::strlen(text);
    std::memcpy(storage->object.text, text, storage->object.length + 1);
    return &storage->object;
}

TEST_F(ConfyrHost, EveryStringArgumentIsReleasedOnceThroughItsOwnFunction) {
    const std::string path = Settings();
    CountedString user, password, address, file;
    g_released = 0;
    // Four objects go in, each with one reference. Four releases with every checked count at 0
    // mean that each was dropped once and through the function it carried.
    EXPECT_EQ(library_.SetV7K8POWanConfiguration(
                  Counted(&user, "counted"), Counted(&password, kPppPassword),
                  Counted(&address, "127.0.0.1"), Counted(&file, path.c_str())),
              0);
    EXPECT_EQ(g_released, 4);
    EXPECT_EQ(user.object.references, 0);
    EXPECT_EQ(file.object.references, 0);
    EXPECT_EQ(State("pppoa.user"), "counted");

    // Also when the call ends early (result 1), and for the helpers' heap strings: a host that
    // keeps its own reference still holds a live object afterwards.
    g_released = 0;
    const std::string missing = Missing();
    // The same storages are filled again. Two arguments are null, so four objects remain to be
    // counted, although six are passed.
    EXPECT_EQ(library_.SetV7K8NLWanConfiguration(Counted(&user, "u"), Counted(&password, "p"),
                                                 nullptr, nullptr, Counted(&address, "QRT"),
                                                 Counted(&file, missing.c_str())),
              1);
    EXPECT_EQ(g_released, 4);
    ConfyrString kept = ConfyrStringCreate("kept");
    // The copy adds a reference to the same object, which makes two. The library drops one of
    // them, and the test's own must be left: 1, with the text still readable.
    EXPECT_EQ(library_.SetV7K8POWanConfiguration(ConfyrStringCopy(kept), S("p"), S(""), S(missing)),
              1);
    EXPECT_EQ(kept->references, 1);
    EXPECT_STREQ(ConfyrStringText(kept), "kept");
    ConfyrStringRelease(kept);
}

// ---- settings file and model -------------------------------------------------------------

TEST_F(ConfyrHost, MissingSettingsFileGives1FromEveryExportWithoutConnecting) {
    const std::string m = Missing();
    // The buffers start with a known text, so the test can tell "left alone" from "emptied".
    // Result 1 must leave them alone, unlike result 9.
    char ssid[56] = "keep", wep[200] = "keep", wpa[200] = "keep";
    EXPECT_EQ(library_.GetTelluraInfo("127.0.0.1", m.c_str(), ssid, wep, wpa), 1);
    EXPECT_STREQ(ssid, "keep");
    EXPECT_STREQ(wep, "keep");
    EXPECT_STREQ(wpa, "keep");
    // Each call needs new string objects, because the library releases the ones it was given even
    // when it fails.
    EXPECT_EQ(library_.SetWanConfiguration(S(""), S(""), S(""), S(""), S(""), S(""), S(""),
                                           S("127.0.0.1"), S("u"), S("p"), S(""), S(""), S(m), 1),
              1);
    EXPECT_EQ(
        library_.Set_WanConfiguration(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      "127.0.0.1", "u", "p", nullptr, nullptr, m.c_str(), 1),
        1);
    EXPECT_EQ(library_.SetV7K8NLWanConfiguration(S("u"), S("p"), S(""), S(""), S("QRT"), S(m)), 1);
    EXPECT_EQ(library_.Set_V7K8NLWanConfiguration("u", "p", "", "", "QRT", m.c_str()), 1);
    EXPECT_EQ(library_.SetV7K8POWanConfiguration(S("u"), S("p"), S(""), S(m)), 1);
    EXPECT_EQ(library_.Set_V7K8POWanConfiguration("u", "p", "", m.c_str()), 1);
    EXPECT_EQ(library_.SetV7K8StandardWanConfiguration(S("u"), S("p"), S(""), S(m), S(""), S(""), 8,
                                                       35, S(""), S(""), S("")),
              1);
    EXPECT_EQ(library_.Set_V7K8StandardWanConfiguration("u", "p", "", m.c_str(), "", "", 8, 35, "",
                                                        "", ""),
              1);
    // Checked after the nine calls together: one connection from any of them would make it fail.
    EXPECT_EQ(Sessions(), 0);
}

TEST_F(ConfyrHost, UnknownModelGives2WithoutConnecting) {
    // The empty name and the name with a blank inside show that a near match is not enough; both
    // give 2 just like a wholly different model.
    for (const char* name : {"NodraV9", "", "Nodra V7K8"}) {
        SCOPED_TRACE(name);
        const std::string path = Settings(name);
        char ssid[56] = "keep", wep[200] = "keep", wpa[200] = "keep";
        EXPECT_EQ(library_.GetTelluraInfo("127.0.0.1", path.c_str(), ssid, wep, wpa), 2);
        EXPECT_STREQ(ssid, "keep");
        EXPECT_STREQ(wpa, "keep");
        EXPECT_EQ(library_.Set_V7K8POWanConfiguration("u", kPppPassword, "", path.c_str()), 2);
        EXPECT_EQ(
            library_.Set_V7K8NLWanConfiguration("u", kPppPassword, "", "", "QRT", path.c_str()), 2);
        // The address argument is empty, but the file holds a good one, so the generic export
        // passes its address test and ends on the model.
        EXPECT_EQ(library_.Set_WanConfiguration("", "", "", "", "", "", "", "", "", "", "", "",
                                                path.c_str(), 0),
                  2);
    }
    EXPECT_EQ(Sessions(), 0);
}

TEST_F(ConfyrHost, NodraV5K1RefusesOnlyTheGenericExportAfterTheAddressTest) {
    // Written in small letters on purpose: the calls below succeed, so the model's name is
    // compared without regard to case.
    const std::string path = Settings("nodrav5k1");
    // A bad address is found first: 8, then the model: 2.
    EXPECT_EQ(library_.Set_WanConfiguration("", "", "", "", "", "", "", "localhost", "", "", "", "",
                                            path.c_str(), 0),
              8);
    EXPECT_EQ(library_.Set_WanConfiguration("", "", "", "", "", "", "", "127.0.0.1", "", "", "", "",
                                            path.c_str(), 0),
              2);
    EXPECT_EQ(Sessions(), 0);
    // The other exports accept the model: three calls, three sessions. Only the results and the
    // count are compared, since the received lines of the three sessions pile up.
    EXPECT_EQ(library_.Set_V7K8POWanConfiguration("u", kPppPassword, "", path.c_str()), 0);
    EXPECT_EQ(library_.Set_V7K8StandardWanConfiguration("u", kPppPassword, "", path.c_str(), "", "",
                                                        0, 0, "", "", ""),
              0);
    EXPECT_EQ(library_.Set_V7K8NLWanConfiguration("u", kPppPassword, "", "", "QRT", path.c_str()),
              0);
    EXPECT_EQ(Sessions(), 3);
}

TEST_F(ConfyrHost, GenericTestsTheFileAddressWhenTheArgumentIsEmpty) {
    // The empty argument makes the export fall back to the file's address. A host name, the zero
    // address and an empty entry are each refused with 8 before the modem is reached.
    for (const char* address : {"localhost", "0.0.0.0", ""}) {
        SCOPED_TRACE(address);
        const std::string path = Settings("NodraV7K8", address);
        EXPECT_EQ(
            library_.SetWanConfiguration(S(""), S(""), S(""), S(""), S(""), S(""), S(""), S(""),
                                         S("u"), S(kPppPassword), S(""), S(""), S(path), 1),
            8);
    }
    EXPECT_EQ(Sessions(), 0);
}

// ---- generic -------------------------------------------------------------------------------

TEST_F(ConfyrHost, GenericWithAndWithoutSave) {
    const std::string path = Settings("NodraV7K8", "127.0.0.2");  // the argument replaces it
    // The values "pppoa", "vc", "dhcp", "8" and "35" leave no mark on the commands: the lines
    // below are the pppoe ones, with no circuit and no encapsulation. Only the user and the
    // password are taken over.
    EXPECT_EQ(library_.SetWanConfiguration(S("pppoa"), S("vc"), S("dhcp"), S("8"), S("35"), S(""),
                                           S(""), S("127.0.0.1"), S("jean"), S(kPppPassword), S(""),
                                           S(""), S(path), 0x100),
              0);  // only the flag's low byte counts: no save
    EXPECT_THAT(Commands(),
                ElementsAreArray(Lines{"sndcp", "pppoestop 0",
                                       std::string("pppoe 0 -o -user jean -pass ") + kPppPassword,
                                       "pppoestart 0"}));
    EXPECT_EQ(State("pppoe.user"), "jean");
    EXPECT_TRUE(Holds("pppoe.password", kPppPassword));
    EXPECT_EQ(State("pppoe.started"), "1");
    EXPECT_EQ(State("saved"), "0");

    // Without this the first session's lines would still stand before the second login, and
    // Commands would compare both.
    sim_.ClearReceived();
    // The null user and password are replaced by the file's UserLogin and UserPassword. The flag 1
    // adds "exit" and "save" at the end.
    EXPECT_EQ(library_.Set_WanConfiguration(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, "127.0.0.1", nullptr, nullptr, nullptr,
                                            nullptr, path.c_str(), 1),
              0);
    EXPECT_THAT(Commands(), ElementsAreArray(Lines{
                                "sndcp", "pppoestop 0",
                                std::string("pppoe 0 -o -user fileuser -pass ") + kFilePppPassword,
                                "pppoestart 0", "exit", "save"}));
    EXPECT_TRUE(Holds("pppoe.password", kFilePppPassword));
    EXPECT_EQ(State("saved"), "1");
}

TEST_F(ConfyrHost, GenericTelnetLoginReplacesTheFileCredentials) {
    // The modem now accepts only root, while the settings file still says admin, so the call can
    // succeed only with the credentials from the arguments.
    ASSERT_TRUE(sim_.Set("login", "root"));
    ASSERT_TRUE(sim_.Set("password", "RootPw-8Lm"));
    const std::string path = Settings();
    EXPECT_EQ(library_.Set_WanConfiguration("", "", "", "", "", "", "", "127.0.0.1", "u",
                                            kPppPassword, "root", "RootPw-8Lm", path.c_str(), 0),
              0);
    // Read directly, because Commands reports a failure for any login other than admin.
    const std::vector<std::string> lines = sim_.Received();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "root");
    EXPECT_EQ(lines[1], "RootPw-8Lm");
    // TearDown does not know this password, so it is looked for here.
    EXPECT_THAT(SecretsInTrace(trace_.tracePath(), {"RootPw-8Lm"}), IsEmpty());
}

// ---- NL --------------------------------------------------------------------------------------

std::vector<std::string> NlLines(const std::string& isp, const std::string& circuit, bool ull) {
    // Builds the lines expected for one provider. The circuit comes as "8 35", the form the modem
    // commands use. Both variants clear the old connections and circuits first and end with
    // "home", "save" and "reboot"; in between, ull gets a peak of 2800 and the mer commands, the
    // others 377 and a PPPoA line with PAP.
    std::vector<std::string> lines = {
        "home",
        "mirgull " + isp,
        "home",
        "sndcp",
        "pppoastop 0",
        "pppoadel 0",
        "mer disable",
        "mer delete",
        "home",
        "atm",
        "deletevc 8 35",
        "deletevc 0 35",
        "deletevc 8 48",
        "vcadd " + circuit + (ull ? " ubr aal5 -o -peak 2800" : " ubr aal5 -o -peak 377"),
        "home",
        "sndcp"};
    if (ull) {
        lines.push_back("1483mer add mer0 " + circuit + " llc");
        lines.push_back("mer enable");
    } else {
        // Splits the circuit at its blank, because the PPPoA line names the two numbers
        // separately: "0 35" gives "-vpi 0 -vci 35".
        const std::string vpi = circuit.substr(0, circuit.find(' '));
        const std::string vci = circuit.substr(circuit.find(' ') + 1);
        lines.push_back("pppoastop 0");
        lines.push_back("pppoa 0 -o -encap vc -auth PAP -user nl-user -pass " +
                        std::string(kPppPassword) + " -vpi " + vpi + " -vci " + vci +
                        " -nat enable");
        lines.push_back("pppoadefault 0");
    }
    for (const char* line : {"home", "save", "reboot"}) lines.push_back(line);
    return lines;
}

TEST_F(ConfyrHost, NlTable) {
    struct Case {
        const char* isp;
        const char* circuit;
        bool ull;
        bool plain;  // through Set_ rather than the string objects
    };
    // The provider's name decides the circuit and the variant: "ull" takes 8 35 with mer, "Zundix"
    // 0 35, "QRT" 8 48, and an empty name 8 35 with PPPoA. Two rows go through each form of the
    // export, so both are covered without repeating the table.
    const Case cases[] = {
        {"ull", "8 35", true, false},
        {"Zundix", "0 35", false, true},
        {"", "8 35", false, false},
        {"QRT", "8 48", false, true},
    };
    const std::string path = Settings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isp);
        // Each pass opens a new session, and its lines must not be mixed with those of the
        // previous row.
        sim_.ClearReceived();
        // The third argument changes nothing in the lines. The address is given once as an
        // argument and once left empty, which falls back to the same address in the file.
        const int result =
            c.plain ? library_.Set_V7K8NLWanConfiguration("nl-user", kPppPassword, "anything",
                                                          "127.0.0.1", c.isp, path.c_str())
                    : library_.SetV7K8NLWanConfiguration(S("nl-user"), S(kPppPassword),
                                                         S("anything"), S(""), S(c.isp), S(path));
        EXPECT_EQ(result, 0);
        EXPECT_THAT(Commands(), ElementsAreArray(NlLines(c.isp, c.circuit, c.ull)));
        // The state writes a circuit with a slash: the blank at position 1 is replaced, so "8 48"
        // becomes "8/48". This works because the first number has one digit in every row.
        const std::string circuit = std::string(c.circuit).replace(1, 1, "/");
        EXPECT_THAT(State("circuits"), ::testing::HasSubstr(circuit));
        EXPECT_EQ(State("mirgull"), c.isp);
        // The modem's state is compared too, since correct lines alone would not show that the
        // modem accepted them.
        if (c.ull) {
            EXPECT_EQ(State("mer.enabled"), "1");
            EXPECT_EQ(State("mer.vpi") + " " + State("mer.vci"), c.circuit);
        } else {
            EXPECT_EQ(State("pppoa.auth"), "PAP");
            EXPECT_EQ(State("pppoa.user"), "nl-user");
            EXPECT_TRUE(Holds("pppoa.password", kPppPassword));
            EXPECT_EQ(State("pppoa.vpi") + " " + State("pppoa.vci"), c.circuit);
        }
    }
}

// ---- PO ----------------------------------------------------------------------------------

TEST_F(ConfyrHost, PoRebuilds0_35WithChapAndSaves) {
    const std::string path = Settings();
    EXPECT_EQ(
        library_.SetV7K8POWanConfiguration(S("po-user"), S(kPppPassword), S("127.0.0.1"), S(path)),
        0);
    // Unlike the NL export, this one also stops and deletes the PPPoE connection, rebuilds only
    // circuit 0 35, uses CHAP, and saves without a reboot.
    EXPECT_THAT(Commands(), ElementsAreArray(
                                Lines{"home", "sndcp", "pppoastop 0", "pppoadel 0", "pppoestop 0",
                                      "pppoedel 0", "home", "atm", "deletevc 0 35",
                                      "vcadd 0 35 ubr aal5 -o -peak 377", "home", "sndcp",
                                      "pppoa 0 -o -encap vc -auth CHAP -user po-user -pass " +
                                          std::string(kPppPassword) + " -vpi 0 -vci 35 -nat enable",
                                      "pppoadefault 0", "pppoastart 0", "home", "save"}));
    EXPECT_THAT(State("circuits"), ::testing::HasSubstr("0/35:377"));
    EXPECT_EQ(State("pppoa.started"), "1");
    EXPECT_EQ(State("pppoa.auth"), "CHAP");
    EXPECT_EQ(State("saved"), "1");

    // The trace holds the line with the user name in clear and the password as '*'.
    const std::string traced =
        "-user po-user -pass " + std::string(std::strlen(kPppPassword), '*') + " -vpi 0 -vci 35";
    // The password has 11 characters, so the traced line must hold 11 stars between "-pass " and "
    // -vpi".
    bool found = false;
    for (const std::string& text : TraceTexts(trace_.tracePath())) {
        found = found || text.find(traced) != std::string::npos;
    }
    EXPECT_TRUE(found) << "no masked line in " << trace_.tracePath();
}

TEST_F(ConfyrHost, NullPointersBehaveAsEmptyTexts) {
    const std::string path = Settings();
    EXPECT_EQ(library_.Set_V7K8POWanConfiguration(nullptr, nullptr, nullptr, path.c_str()), 0);
    // Kept as the reference for the two calls that follow, which must send the same lines.
    const std::vector<std::string> viaNull = Commands();
    sim_.ClearReceived();
    EXPECT_EQ(library_.SetV7K8POWanConfiguration(S(""), S(""), S(""), S(path)), 0);
    EXPECT_EQ(Commands(), viaNull);
    EXPECT_EQ(viaNull[12],
              "pppoa 0 -o -encap vc -auth CHAP -user  -pass  -vpi 0 -vci 35 -nat enable");

    // A null string object is an empty text too.
    sim_.ClearReceived();
    EXPECT_EQ(library_.SetV7K8POWanConfiguration(nullptr, nullptr, nullptr, S(path)), 0);
    EXPECT_EQ(Commands(), viaNull);
}

// ---- Standard --------------------------------------------------------------------------------

TEST_F(ConfyrHost, StandardProfileIgnoresTheCircuit) {
    const std::string path = Settings();
    // With a profile name given, the modem's own script sets up the connection. No "vcadd" is
    // sent, and neither the user nor the password appears in the lines.
    EXPECT_EQ(library_.SetV7K8StandardWanConfiguration(S("u"), S(kPppPassword), S(""), S(path),
                                                       S("PPPoA"), S("FR_Isp2"), 8, 35, S(""),
                                                       S(""), S("")),
              0);
    EXPECT_THAT(Commands(), ElementsAreArray(Lines{
                                "sndcp", "mer disable", "mer delete", "pppoestop 0", "pppoedel 0",
                                "pppoastop 0", "pppoadel 0", "home", "atm", "deletevc 8 35",
                                "deletevc 0 35", "home", "isp", "set_country_isp FR_Isp2",
                                "set_cnx_type PPPoA", "play_script", "home", "save", "reboot"}));
    EXPECT_EQ(State("country_isp"), "FR_Isp2");
    EXPECT_EQ(State("cnx_type"), "PPPoA");
    // Shows that the script was really played, not only that its two settings were stored.
    EXPECT_EQ(State("isp_script_played"), "1");
}

TEST_F(ConfyrHost, StandardPppoaOnANewCircuitWithEmptyEncaps) {
    // This file has a protocol but no encapsulation and no credentials. The empty protocol
    // argument makes the export take PPPoA from here.
    const std::string path = Settings("NodraV7K8", "127.0.0.1", "Protocol=PPPoA\r\n");
    EXPECT_EQ(library_.Set_V7K8StandardWanConfiguration("std-user", kPppPassword, "", path.c_str(),
                                                        "", "", 8, 36, "", "", ""),
              0);
    // The circuit 8 36 is added first because the PPPoA line refers to it. The empty encapsulation
    // leaves two blanks after "-encap", and the empty authentication argument becomes CHAP.
    EXPECT_THAT(Commands(),
                ElementsAreArray(
                    Lines{"atm", "vcadd 8 36 ubr aal5 -o -peak 377", "home", "sndcp", "pppoastop 0",
                          "pppoa 0 -o -encap  -auth CHAP -user std-user -pass " +
                              std::string(kPppPassword) + " -vpi 8 -vci 36 -nat enable",
                          "pppoadefault 0", "pppoastart 0", "home", "save"}));
    EXPECT_THAT(State("circuits"), ::testing::HasSubstr("8/36:377"));
}

TEST_F(ConfyrHost, StandardPppoeOnANewCircuitWithArguments) {
    const std::string path = Settings();
    // "vc" replaces the file's "llc" and "PAP" the default CHAP, which shows that arguments go
    // before both.
    EXPECT_EQ(library_.SetV7K8StandardWanConfiguration(S("std-user"), S(kPppPassword), S(""),
                                                       S(path), S(""), S(""), 0, 38, S("pppoe"),
                                                       S("vc"), S("PAP")),
              0);
    EXPECT_THAT(Commands(),
                ElementsAreArray(
                    Lines{"atm", "vcadd 0 38 ubr aal5 -o -peak 377", "home", "sndcp", "pppoestop 0",
                          "pppoe 0 -o -encap vc -auth PAP -user std-user -pass " +
                              std::string(kPppPassword) + " -vpi 0 -vci 38 -nat enable",
                          "pppoestart 0", "home", "save"}));
    EXPECT_EQ(State("pppoe.started"), "1");
    EXPECT_EQ(State("pppoe.auth"), "PAP");
    EXPECT_EQ(State("pppoe.vci"), "38");
}

TEST_F(ConfyrHost, StandardExistingCircuitSendsTheFileCredentials) {
    // With 0 and 0 no circuit is added, and the PPPoE line names neither encapsulation,
    // authentication nor circuit. The empty user and password are filled from the file, so this
    // line is the only one that carries credentials.
    const std::string path = Settings();  // the file's VPI 1, VCI 99 are replaced by zeros
    EXPECT_EQ(library_.SetV7K8StandardWanConfiguration(S(""), S(""), S(""), S(path), S(""), S(""),
                                                       0, 0, S(""), S(""), S("")),
              0);
    EXPECT_THAT(Commands(), ElementsAreArray(Lines{
                                "sndcp", "pppoestop 0",
                                "pppoe 0 -o -user fileuser -pass " + std::string(kFilePppPassword),
                                "pppoestart 0", "home", "save"}));
    EXPECT_TRUE(Holds("pppoe.password", kFilePppPassword));
    EXPECT_EQ(State("saved"), "1");
}

// ---- refusals and broken sessions --------------------------------------------------------------

TEST_F(ConfyrHost, LineTooLongIsRefusedBeforeConnecting) {
    const std::string path = Settings();
    // With 80 characters for the user, the PPPoA line comes to 163 characters, well over the 126
    // that still go.
    const std::string longUser(80, 'u');
    EXPECT_EQ(library_.Set_V7K8POWanConfiguration(longUser.c_str(), kPppPassword, "", path.c_str()),
              12);
    // Here the provider's name makes the line too long: "mirgull " has 8 characters, and with 120
    // more it reaches 128.
    EXPECT_EQ(library_.Set_V7K8NLWanConfiguration("u", "p", "", "", std::string(120, 'n').c_str(),
                                                  path.c_str()),
              12);
    // 126 characters still go: "set_country_isp " and a 110-character profile.
    EXPECT_EQ(library_.Set_V7K8StandardWanConfiguration(
                  "", "", "", path.c_str(), "", std::string(111, 'c').c_str(), 0, 0, "", "", ""),
              12);
    // Counted before the call that succeeds, so it proves that the three refused ones did not
    // connect.
    EXPECT_EQ(Sessions(), 0);
    EXPECT_EQ(
        library_.Set_V7K8StandardWanConfiguration("", "", "", path.c_str(), "PPPoE",
                                                  std::string(110, 'c').c_str(), 0, 0, "", "", ""),
        0);
    // The whole name must arrive; a line cut to fit would pass the result check above but fail
    // here.
    EXPECT_EQ(State("country_isp"), std::string(110, 'c'));
}

// A control byte in any text that goes into a line would split it into several modem commands
// ("bob", "save", "reboot ..."): refused with 15 before the modem is touched.
TEST_F(ConfyrHost, ControlBytesInSentTextsAreRefusedWith15) {
    const std::string path = Settings();
    EXPECT_EQ(
        library_.Set_V7K8POWanConfiguration("bob\rsave\rreboot", kPppPassword, "", path.c_str()),
        15);
    EXPECT_EQ(library_.Set_V7K8POWanConfiguration("bob", "pw\nsave", "", path.c_str()), 15);
    // The byte 127 is above the printable characters, not below the blank, and must be refused
    // just the same.
    EXPECT_EQ(library_.Set_V7K8NLWanConfiguration("u", "p", "", "", "QRT\x7f", path.c_str()), 15);
    EXPECT_EQ(library_.Set_V7K8StandardWanConfiguration("", "", "", path.c_str(), "PPPoE\x1b", "fr",
                                                        0, 0, "", "", ""),
              15);
    // The tab is in the encapsulation, which goes into the PPPoA line of a new circuit, so texts
    // other than names and passwords are tested as well.
    EXPECT_EQ(library_.Set_V7K8StandardWanConfiguration("u", "p", "", path.c_str(), "", "", 8, 35,
                                                        "pppoa", "vc\tmux", ""),
              15);
    // The Telnet login is sent before any command, and it too is tested before a connection is
    // made.
    EXPECT_EQ(library_.Set_WanConfiguration("", "", "", "", "", "", "", "", "", "", "admin\r", "x",
                                            path.c_str(), 0),
              15);
    // From the settings file as well: a tab in the stored PPP user name.
    const std::string tabbed =
        Settings("NodraV7K8", "127.0.0.1", "UserLogin=file\tuser\r\nUserPassword=pw\r\n");
    // The user argument is empty on purpose, so that the stored name with the tab is the one to be
    // sent. This call must come before the next file is written, which replaces this one.
    EXPECT_EQ(library_.Set_V7K8StandardWanConfiguration("", "", "", tabbed.c_str(), "", "", 0, 0,
                                                        "", "", ""),
              15);
    char ssid[56] = "old", wep[200] = "old", wpa[200] = "old";
    const std::string badLogin =
        WriteSettings("NodraV7K8", "127.0.0.1", port_, DefaultRouterConfig(),
                      "LoginPattern=Login:\r\nLogin=adm\x01in\r\nPromptPattern=Nodra>\r\n");
    EXPECT_EQ(library_.GetTelluraInfo("127.0.0.1", badLogin.c_str(), ssid, wep, wpa), 15);
    // Result 15 leaves the buffers as they were, since the refusal comes before the query starts.
    EXPECT_STREQ(ssid, "old");
    EXPECT_EQ(Sessions(), 0);
}

// A data byte 255 (code page 1252's y with diaeresis) goes out as IAC IAC: the modem stores the
// password as typed.
TEST_F(ConfyrHost, AByte255InAPasswordReachesTheModemWhole) {
    const std::string path = Settings();
    // Holds one single byte 255 and one pair. On the wire each is doubled, so the pair becomes
    // four bytes and must come out as two again. The letters after the escapes are no hex digits,
    // so they do not become part of them.
    const char password[] = "pa\xffss\xff\xffw";
    EXPECT_EQ(library_.Set_V7K8POWanConfiguration("u", password, "", path.c_str()), 0);
    EXPECT_TRUE(Holds("pppoa.password", password));
    EXPECT_EQ(State("pppoa.user"), "u");
}

// A host address longer than the 19 characters the session keeps is refused, never cut: the cut
// name could reach another host, which would then receive the logins.
TEST_F(ConfyrHost, AnAddressTooLongToKeepIsRefusedWith8) {
    const std::string path = Settings();
    const char* longAddress = "127.0.0.1.localhost.example";
    // The file's address is good, but the argument goes before it, so the call must end here and
    // not fall back to the file.
    EXPECT_EQ(library_.Set_V7K8POWanConfiguration("u", "p", longAddress, path.c_str()), 8);
    EXPECT_EQ(library_.Set_V7K8StandardWanConfiguration("u", "p", longAddress, path.c_str(), "", "",
                                                        0, 0, "", "", ""),
              8);
    char ssid[56] = "old", wep[200] = "old", wpa[200] = "old";
    EXPECT_EQ(library_.GetTelluraInfo(longAddress, path.c_str(), ssid, wep, wpa), 8);
    EXPECT_STREQ(ssid, "old");
    EXPECT_EQ(Sessions(), 0);
    // 19 characters still go (and fail here as no dotted address).
    EXPECT_EQ(library_.Set_V7K8POWanConfiguration("u", "p", "127.000.000.001.000", path.c_str()),
              9);
}

TEST_F(ConfyrHost, NoConnectionGives9AndEmptiesTheInfoBuffers) {
    // A port with nothing behind it: a listener opened and closed again.
    platform::SocketStartup();
    std::uint16_t freePort = 0;
    // Port 0 lets the system choose a free one, which freePort receives. After the close nothing
    // listens there, so a connection is refused.
    const platform::SocketHandle l = platform::TcpListen(platform::LoopbackAddress(), 0, &freePort);
    platform::SocketClose(l);
    platform::SocketCleanup();
    const std::string path =
        WriteSettings("NodraV7K8", "127.0.0.1", freePort, DefaultRouterConfig());
    char ssid[56] = "old", wep[200] = "old", wpa[200] = "old";
    EXPECT_EQ(library_.GetTelluraInfo("127.0.0.1", path.c_str(), ssid, wep, wpa), 9);
    // From this point on the query counts as started: a failed connection empties the three texts,
    // while results 1, 2, 8 and 15 leave them alone.
    EXPECT_STREQ(ssid, "");
    EXPECT_STREQ(wep, "");
    EXPECT_STREQ(wpa, "");
    EXPECT_EQ(library_.Set_V7K8POWanConfiguration("u", kPppPassword, "", path.c_str()), 9);
}

TEST_F(ConfyrHost, DroppedConnectionGives11AndKeepsWhatWasRead) {
    const std::string path = Settings();
    // The query sends "wlan", "status" and "wpa", so the third command is the one on which the
    // connection drops. The network name and the WEP key have been read by then and must be kept;
    // the WPA text stays empty.
    ASSERT_TRUE(sim_.Fault("drop_after_command", "3"));  // on "wpa"
    ASSERT_TRUE(sim_.Set("wpa", "on"));
    char ssid[56] = "old", wep[200] = "old", wpa[200] = "old";
    EXPECT_EQ(library_.GetTelluraInfo("127.0.0.1", path.c_str(), ssid, wep, wpa), 11);
    EXPECT_STREQ(ssid, "Tellura-Home");
    EXPECT_STREQ(wep, kWepKey);
    EXPECT_STREQ(wpa, "");

    ASSERT_TRUE(sim_.Fault("drop_after_command", "2"));
    sim_.ClearReceived();
    EXPECT_EQ(library_.Set_V7K8POWanConfiguration("u", kPppPassword, "", path.c_str()), 11);
    // The command on which the connection drops is still recorded, so two lines are expected, and
    // nothing may follow them.
    EXPECT_THAT(Commands(), ElementsAreArray(Lines{"home", "sndcp"}));
}

// The response timer with its real 10 s: a modem that never asks for the login.
TEST_F(ConfyrHost, SilentModemEndsAfterTheResponseTimeWith11) {
    const std::string path = Settings();
    ASSERT_TRUE(sim_.Fault("no_login"));
    // A steady clock is used because a change of the system time during the wait would falsify the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(library_.Set_V7K8POWanConfiguration("u", kPppPassword, "", path.c_str()), 11);
    const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count() /
                         1000.0;
    // The lower limit leaves half a second for timer inaccuracy, the upper one leaves room for a
    // slow machine. A result well under 10 s would mean the call ended for some other reason.
    EXPECT_GE(seconds, 9.5);
    EXPECT_LE(seconds, 20.0);
    // Without a login prompt not even the user name may be sent. Commands would report a failure
    // here, so the lines are read directly.
    EXPECT_THAT(sim_.Received(), IsEmpty());
}

// ---- information query -------------------------------------------------------------------

TEST_F(ConfyrHost, InfoWithWpaOffStopsAfterTheWirelessStatus) {
    // The file's address differs from the modem's, so the query can succeed only through its
    // argument.
    const std::string path = Settings("NodraV7K8", "127.0.0.2");  // never used by the query
    char ssid[56] = "x", wep[200] = "x", wpa[200] = "x";
    EXPECT_EQ(library_.GetTelluraInfo("127.0.0.1", path.c_str(), ssid, wep, wpa), 0);
    EXPECT_STREQ(ssid, "Tellura-Home");
    EXPECT_STREQ(wep, kWepKey);  // shown in groups of four, returned without blanks
    EXPECT_STREQ(wpa, "");
    const std::vector<std::string> lines = Commands();
    ASSERT_GE(lines.size(), 2u);
    // Only the first two lines are fixed. Whether a third follows depends on how the answer was
    // divided on the way, so it is checked separately.
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 2),
                ElementsAreArray(Lines{"wlan", "status"}));
    // "wpa" only when the prompt came in the chunk with the SSID; never the second "status".
    EXPECT_LE(lines.size(), 3u);
    if (lines.size() == 3) {
        EXPECT_EQ(lines[2], "wpa");
    }
}

TEST_F(ConfyrHost, InfoWithWpaOnReadsThePassword) {
    ASSERT_TRUE(sim_.Set("wpa", "on"));
    // The blank belongs to the network name and must be kept, while the blanks between the groups
    // of the WEP key are taken out.
    ASSERT_TRUE(sim_.Set("ssid", "Cafe Wifi"));
    const std::string path = Settings();
    char ssid[56] = {}, wep[200] = {}, wpa[200] = {};
    EXPECT_EQ(library_.GetTelluraInfo("127.0.0.1", path.c_str(), ssid, wep, wpa), 0);
    EXPECT_STREQ(ssid, "Cafe Wifi");
    EXPECT_STREQ(wep, kWepKey);
    EXPECT_STREQ(wpa, kWpaPassword);
    EXPECT_THAT(Commands(), ElementsAreArray(Lines{"wlan", "status", "wpa", "status"}));
}

// The simulated modem's dripping (one byte a receive) and garbage (telnet commands, control
// and NUL bytes before every answer) change nothing in what is read.
TEST_F(ConfyrHost, InfoReadsTheSameThroughDrippedAndGarbledAnswers) {
    ASSERT_TRUE(sim_.Set("wpa", "on"));
    const std::string path = Settings();
    for (const char* fault : {"drip", "garbage"}) {
        SCOPED_TRACE(fault);
        // Only the drip takes a value; the garbage is simply switched on.
        ASSERT_TRUE(std::string(fault) == "drip" ? sim_.Fault("drip", "2") : sim_.Fault(fault));
        char ssid[56] = {}, wep[200] = {}, wpa[200] = {};
        EXPECT_EQ(library_.GetTelluraInfo("127.0.0.1", path.c_str(), ssid, wep, wpa), 0);
        EXPECT_STREQ(ssid, "Tellura-Home");
        EXPECT_STREQ(wep, kWepKey);
        EXPECT_STREQ(wpa, kWpaPassword);
        // Switched off again so that the next pass tests one fault alone.
        ASSERT_TRUE(sim_.Fault(fault, "off"));
    }
}

TEST_F(ConfyrHost, InfoAlwaysUsesItsAddressArgument) {
    const std::string path = Settings();  // the file holds the right address
    char ssid[56] = "x", wep[200] = "x", wpa[200] = "x";
    // The empty address gives 9 although the file has a good one: this export has no fallback to
    // the file. A null pointer, for the address or for a buffer, is told apart from it by 13.
    EXPECT_EQ(library_.GetTelluraInfo("", path.c_str(), ssid, wep, wpa), 9);
    EXPECT_EQ(Sessions(), 0);
    EXPECT_EQ(library_.GetTelluraInfo(nullptr, path.c_str(), ssid, wep, wpa), 13);
    EXPECT_EQ(library_.GetTelluraInfo("127.0.0.1", path.c_str(), nullptr, wep, wpa), 13);
}

// Answers cut into chosen chunks by a scripted peer (no login, prompt "> ").
class ChunkedAnswers : public ConfyrHost {
  protected:
    // The port is that of the scripted peer, not port_. The Telnet section has no login patterns,
    // so no login is sent, and the tests compare the peer's lines directly and not through
    // Commands.
    std::string ScriptedSettings(std::uint16_t port) {
        return WriteSettings("NodraV7K8", "127.0.0.1", port, "",
                             "PromptPattern=>\r\nEnterKey=13\r\n");
    }
};

// The wireless status answer reaches the library however TCP cuts it: one line per send, a
// value or a marker split across receives, CR NUL line ends. The result is always the modem's
// real settings.
TEST_F(ChunkedAnswers, AnswersCutAnywhereGiveTheModemsRealSettings) {
    using M = kit_test::ScriptedModem;
    struct Case {
        const char* name;
        std::vector<std::string> statusAnswer;  // one send each, 150 ms apart
        std::vector<std::string> passwordAnswer;
    };
    // Built with a length because a zero byte inside a plain literal would end the text when it is
    // turned into a string.
    const std::string nul(1, '\0');
    // The second case cuts where a careless reader would go wrong: inside the name, inside a group
    // of the key, inside "Enabled" and "Password", and between the carriage return and the line
    // feed.
    const Case cases[] = {
        {"one line per send",
         {"status\r\n", "SSID is HomeNet\r\n", "WEP key 1: AAAA BBBB CCCC\r\n",
          "WPA is Enabled\r\n", "> "},
         {"status\r\n", "Password : Zq-wpa-77\r\n", "> "}},
        {"values and markers split across receives",
         {"status\r\nSSID is Home", "Net\r\nWEP key 1: AAAA BB", "BB CCCC\r\nWPA is En",
          "abled\r\n> "},
         {"status\r\nPassw", "ord : ", "Zq-wpa", "-77\r", "\n> "}},
        {"CR NUL line ends",
         {"status\r" + nul + "SSID is HomeNet\r" + nul + "WEP key 1: AAAA BBBB CCCC\r" + nul +
          "WPA is Enabled\r" + nul + "> "},
         {"status\r" + nul + "Password : Zq-wpa-77\r" + nul + "> "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer follows the session in step: prompt, "wlan", prompt, "status", then the pieces
        // of the answer. After that it reads "wpa", sends a prompt, reads the second "status" and
        // sends the password in pieces.
        std::vector<kit_test::ScriptedModem::Step> steps = {M::Send("> "), M::ReadLine(),
                                                            M::Send("> "), M::ReadLine()};
        for (const std::string& piece : c.statusAnswer) {
            steps.push_back(M::Send(piece));
            // Without the pause the pieces could be joined on the way and arrive in one receive,
            // and the test would no longer check the cuts.
            steps.push_back(M::Pause(150));
        }
        steps.push_back(M::ReadLine());
        steps.push_back(M::Send("> "));
        steps.push_back(M::ReadLine());
        for (const std::string& piece : c.passwordAnswer) {
            steps.push_back(M::Send(piece));
            steps.push_back(M::Pause(150));
        }
        kit_test::ScriptedModem modem(steps);
        const std::string path = ScriptedSettings(modem.port());
        char ssid[56] = {}, wep[200] = {}, wpa[200] = {};
        EXPECT_EQ(library_.GetTelluraInfo("127.0.0.1", path.c_str(), ssid, wep, wpa), 0);
        EXPECT_STREQ(ssid, "HomeNet");
        EXPECT_STREQ(wep, "AAAABBBBCCCC");
        EXPECT_STREQ(wpa, "Zq-wpa-77");
        EXPECT_THAT(modem.Lines(), ElementsAreArray(Lines{"wlan", "status", "wpa", "status"}));
        // The values may reach the trace in pieces, so the scan looks for fragments; the whole
        // password would not be found if it were logged as "Zq-wpa" and "-77".
        EXPECT_THAT(SecretsInTrace(trace_.tracePath(), {"AAAA", "BBBB", "CCCC", "Zq-wpa", "-77"}),
                    IsEmpty());
    }
}

// WPA off is decided on the whole answer: the session still ends at its prompt, before "wpa".
TEST_F(ChunkedAnswers, WpaOffEndsTheQueryAtTheAnswersPrompt) {
    using M = kit_test::ScriptedModem;
    // The pause separates the key from the WPA line. At that moment the query has a name and a key
    // but cannot know yet whether WPA is on, and it must wait for the rest.
    kit_test::ScriptedModem modem({M::Send("> "), M::ReadLine(), M::Send("\r\n> "), M::ReadLine(),
                                   M::Send("SSID is Split\r\nWEP key 1: 1111 2222\r\n"),
                                   M::Pause(300), M::Send("WPA is Disabled\r\n> ")});
    const std::string path = ScriptedSettings(modem.port());
    char ssid[56] = {}, wep[200] = {}, wpa[200] = "x";
    EXPECT_EQ(library_.GetTelluraInfo("127.0.0.1", path.c_str(), ssid, wep, wpa), 0);
    EXPECT_STREQ(ssid, "Split");
    EXPECT_STREQ(wep, "11112222");
    // The buffer started with "x", so the empty text was written by the query.
    EXPECT_STREQ(wpa, "");
    EXPECT_THAT(modem.Lines(), ElementsAreArray(Lines{"wlan", "status"}));
    EXPECT_THAT(SecretsInTrace(trace_.tracePath(), {"1111 2222", "11112222"}), IsEmpty());
}

TEST_F(ChunkedAnswers, AChunkOf1024BytesIsParsedWhole) {
    using M = kit_test::ScriptedModem;
    std::string chunk = "\r\n";
    // The filling is computed so that the name ends on the last byte: 2 for the line end, 1009
    // dots and 13 for "SSID is 1024!" make 1024. If the last byte were lost, the name would come
    // back as "1024" without the "!".
    chunk += std::string(1024 - chunk.size() - 13, '.');
    chunk += "SSID is 1024!";
    ASSERT_EQ(chunk.size(), 1024u);
    // The pauses keep the chunk apart from the prompt before it and from the line end after it, so
    // that it can arrive as one full receive.
    kit_test::ScriptedModem modem({M::Send("> "), M::ReadLine(), M::Send("> "), M::ReadLine(),
                                   M::Pause(200), M::Send(chunk), M::Pause(300),
                                   M::Send("\r\n> ")});
    const std::string path = ScriptedSettings(modem.port());
    char ssid[56] = {}, wep[200] = "x", wpa[200] = "x";
    EXPECT_EQ(library_.GetTelluraInfo("127.0.0.1", path.c_str(), ssid, wep, wpa), 0);
    EXPECT_STREQ(ssid, "1024!");
    EXPECT_STREQ(wep, "");
}

TEST_F(ChunkedAnswers, NoSsidEverGivesEmptyTextsAndResult0) {
    using M = kit_test::ScriptedModem;
    // The answer names no network, yet the query goes on to ask for the WPA password. The password
    // that the peer then shows must not be returned.
    kit_test::ScriptedModem modem({M::Send("> "), M::ReadLine(), M::Send("> "), M::ReadLine(),
                                   M::Send("nothing here\r\n> "), M::ReadLine(), M::Send("> "),
                                   M::ReadLine(), M::Send("Password : NotRead-1\r\n> ")});
    const std::string path = ScriptedSettings(modem.port());
    char ssid[56] = "x", wep[200] = "x", wpa[200] = "x";
    EXPECT_EQ(library_.GetTelluraInfo("127.0.0.1", path.c_str(), ssid, wep, wpa), 0);
    EXPECT_STREQ(ssid, "");
    EXPECT_STREQ(wep, "");
    EXPECT_STREQ(wpa, "");
    EXPECT_THAT(modem.Lines(), ElementsAreArray(Lines{"wlan", "status", "wpa", "status"}));
    // Although the password is not returned, it did cross the connection, so it must be masked in
    // the trace like the others.
    EXPECT_THAT(SecretsInTrace(trace_.tracePath(), {"NotRead-1"}), IsEmpty());
}

}  // namespace
}  // namespace confyr_test
