// Preparing an adapter for the modem: the saved settings, the address commands, the registry
// fallback and the cable prompts, through a recording process runner and scripted prompts.
#include "detection/prepare_adapter.h"

#include <gtest/gtest.h>

#include <chrono>

#include "scene.h"

namespace detection_test {
namespace {

using detection::AdapterPreparation;
using detection::DetectionWaits;
using detection::IP_hlp;

// PrepareAdapter is handed this key and saves the adapter's old settings under it, so the tests
// look here for what was kept and under the adapter's own key for what was changed.
const std::string kKeyPath = "Software\\Taliq\\NodraV7K8\\CpeCnf";
// Appended to kTcpInterfaces, this gives the registry key of a newer-family adapter.
const std::string kGuid = "{6E1D2A4B-0000-4C3D-9E8F-0123456789AB}";

// Wires the inventory and the preparation to one Pc. The family lambda holds the Pc by reference,
// so the Pc must be declared before this object and outlive it.
struct Preparation {
    explicit Preparation(Pc& pc, DetectionWaits waits = DetectionWaits())
        : waits_(waits),
          inventory(pc.tables, pc.registry, [&pc] { return pc.host.ClassifyFamily(); }),
          preparation(inventory, pc.registry, pc.host, waits_, "Taliq Nodra V7K8 - Configuration") {
    }
    // Must stay ahead of preparation: members are initialised in declaration order, and
    // preparation's constructor is given both this and inventory.
    DetectionWaits waits_;
    IP_hlp inventory;
    AdapterPreparation preparation;
};

// Keeps the order in which the host recorded the runs, so comparing the result checks sequence and
// count as well as wording.
std::vector<std::string> CommandLines(const FakeHost& host) {
    std::vector<std::string> lines;
    for (const auto& run : host.runs) lines.push_back(run.commandLine);
    return lines;
}

// The older family is switched by zeroing its address, mask and gateway in the registry. The
// return value is 1 here, where successful newer-family preparations give 0.
TEST(PrepareOlderFamily, SavesTheFixedSettingsAndRewritesTheRegistryOnly) {
    Pc pc;
    pc.AddOlderAdapter(2, "192.168.1.10", "255.255.255.0", "192.168.1.1");
    Preparation p(pc);
    EXPECT_EQ(p.preparation.PrepareAdapter("2", kKeyPath), 1);

    EXPECT_EQ(pc.registry.Get(kKeyPath, "TcpKey")->Text(), kOlderTcpKey);
    // One byte more than the text, because the terminating zero is stored too.
    EXPECT_EQ(pc.registry.Get(kKeyPath, "TcpKey")->data.size(), kOlderTcpKey.size() + 1);
    EXPECT_EQ(pc.registry.Get(kKeyPath, "StaticIPAddress")->Text(), "192.168.1.10");
    EXPECT_EQ(pc.registry.Get(kKeyPath, "StaticIPAddress")->data.size(), 13u);
    EXPECT_EQ(pc.registry.Get(kKeyPath, "StaticIPMask")->Text(), "255.255.255.0");
    EXPECT_EQ(pc.registry.Get(kKeyPath, "StaticGateway")->Text(), "192.168.1.1");
    EXPECT_EQ(pc.registry.Get(kKeyPath, "StaticGateway")->type, platform::kRegSz);
    // The DHCP flag is saved for the newer family only; the fixed-address test further down finds
    // it.
    EXPECT_EQ(pc.registry.Get(kKeyPath, "DhcpEnable"), nullptr);
    EXPECT_EQ(pc.registry.Get(kOlderTcpKey, "IPAddress")->Text(), "0.0.0.0");
    EXPECT_EQ(pc.registry.Get(kOlderTcpKey, "IPMask")->Text(), "0.0.0.0");
    // An empty string and a second terminator, unlike the address and mask, which become the text
    // 0.0.0.0.
    EXPECT_EQ(pc.registry.Get(kOlderTcpKey, "DefaultGateway")->data,
              (std::vector<unsigned char>{0, 0}));
    EXPECT_TRUE(pc.host.runs.empty());
    EXPECT_TRUE(pc.host.prompts.empty());
}

TEST(PrepareOlderFamily, AZeroAddressIsNotSavedAndAnUnknownIndexWritesNothing) {
    Pc pc;
    pc.AddOlderAdapter(2, "0.0.0.0", "0.0.0.0", "");
    Preparation p(pc);
    EXPECT_EQ(p.preparation.PrepareAdapter("2", kKeyPath), 1);
    EXPECT_NE(pc.registry.Get(kKeyPath, "TcpKey"), nullptr);
    EXPECT_EQ(pc.registry.Get(kKeyPath, "StaticIPAddress"), nullptr);
    EXPECT_EQ(pc.registry.Get(kKeyPath, "StaticIPMask"), nullptr);
    EXPECT_EQ(pc.registry.Get(kKeyPath, "StaticGateway"), nullptr);

    Pc other;
    other.AddOlderAdapter(2, "192.168.1.10", "255.255.255.0", "192.168.1.1");
    Preparation q(other);
    // Counted after the adapter has been set up, so only PrepareAdapter can change the number.
    const int writes = other.registry.writes;
    EXPECT_EQ(q.preparation.PrepareAdapter("7", kKeyPath), 1);
    EXPECT_EQ(other.registry.writes, writes);
}

// The last argument of AddNewerAdapter is 1 for a DHCP adapter and 0 for a fixed address. A DHCP
// adapter is moved to a static address and back to make it renew its lease; as it ends where it
// began, no settings are saved.
TEST(PrepareNewerFamily, DhcpAdapterGetsTwoHiddenRunsWithPausesAndNothingWritten) {
    Pc pc;
    pc.AddNewerAdapter(5, kGuid, "pci\\ven_8086", "Local Area Connection", "10.0.0.2", "10.0.0.138",
                       1);
    Preparation p(pc);
    const int writes = pc.registry.writes;
    // The index is read leniently: the leading blank, the plus sign and the trailing words are
    // skipped over, and adapter 5 is chosen.
    EXPECT_EQ(p.preparation.PrepareAdapter(" +5 and more", kKeyPath), 0);
    // The order matters: with the dhcp run last the adapter is left on DHCP, while the reverse
    // order would leave it on the static address.
    EXPECT_EQ(CommandLines(pc.host),
              (std::vector<std::string>{
                  "netsh.exe interface ip set address \"Local Area Connection\" static "
                  "10.0.0.138 255.255.255.0",
                  "netsh.exe interface ip set address \"Local Area Connection\" dhcp"}));
    // The program is named by its full path; the argument vector keeps the name whole.
    EXPECT_EQ(pc.host.runs[1].program, pc.host.toolPath);
    // The connection name is one element without quotes; only the command line needs quotes to
    // hold its blanks together.
    EXPECT_EQ(pc.host.runs[1].arguments,
              (std::vector<std::string>{"netsh.exe", "interface", "ip", "set", "address",
                                        "Local Area Connection", "dhcp"}));
    EXPECT_EQ(pc.host.pauses, (std::vector<long long>{2000, 2000}));
    EXPECT_EQ(pc.registry.writes, writes);
    EXPECT_TRUE(pc.host.prompts.empty());
}

// The quotes must stay even around nothing: without them "dhcp" would move into the place of the
// connection name.
TEST(PrepareNewerFamily, MissingConnectionNameGivesAnEmptyPairOfQuotes) {
    Pc pc;
    pc.AddNewerAdapter(5, kGuid, "pci\\ven_8086", "", "10.0.0.2", "10.0.0.138", 1);
    Preparation p(pc);
    EXPECT_EQ(p.preparation.PrepareAdapter("5", kKeyPath), 0);
    // Stops the test here if a run is absent, since the next line indexes the second one.
    ASSERT_EQ(pc.host.runs.size(), 2u);
    EXPECT_EQ(pc.host.runs[1].commandLine, "netsh.exe interface ip set address \"\" dhcp");
}

// An adapter with a fixed address has its settings saved first, then needs a single switch to
// DHCP, without the static step or the pauses of the DHCP case.
TEST(PrepareNewerFamily, FixedAddressWithTheToolSavesSettingsAndRunsOnce) {
    Pc pc;
    pc.AddNewerAdapter(5, kGuid, "pci\\ven_8086", "LAN", "192.168.1.10", "192.168.1.1", 0);
    // The adapter's key holds the gateway as a multi-string list, whereas the saved copy checked
    // below is a plain string.
    pc.registry.SetMulti(kTcpInterfaces + kGuid, "DefaultGateway", {"192.168.1.1"});
    Preparation p(pc);
    EXPECT_EQ(p.preparation.PrepareAdapter("5", kKeyPath), 0);

    EXPECT_EQ(pc.registry.Get(kKeyPath, "TcpKey")->Text(), kTcpInterfaces + kGuid);
    EXPECT_EQ(pc.registry.Get(kKeyPath, "TcpKey")->data.size(),
              (kTcpInterfaces + kGuid).size() + 1);
    const FakeRegistry::Value* dhcp = pc.registry.Get(kKeyPath, "DhcpEnable");
    ASSERT_NE(dhcp, nullptr);
    EXPECT_EQ(dhcp->type, platform::kRegDword);
    EXPECT_EQ(dhcp->data, (std::vector<unsigned char>{0, 0, 0, 0}));
    const FakeRegistry::Value* gateway = pc.registry.Get(kKeyPath, "StaticGateway");
    ASSERT_NE(gateway, nullptr);
    EXPECT_EQ(gateway->type, platform::kRegSz);
    // Stored without its terminating zero, as the host program reads it.
    const std::string stored = "192.168.1.1";
    // Eleven characters give exactly eleven bytes, while TcpKey above is saved with its zero.
    EXPECT_EQ(gateway->data, std::vector<unsigned char>(stored.begin(), stored.end()));
    EXPECT_EQ(CommandLines(pc.host),
              (std::vector<std::string>{"netsh.exe interface ip set address \"LAN\" dhcp"}));
    EXPECT_TRUE(pc.host.pauses.empty());
    EXPECT_TRUE(pc.host.prompts.empty());
    // The tool made the switch, so the registry fallback must not have touched the adapter's key.
    EXPECT_EQ(pc.registry.Get(kTcpInterfaces + kGuid, "EnableDHCP"), nullptr);
}

// With no tool, DHCP is turned on in the adapter's own key. The adapter has no address, which
// counts as an unplugged cable, so one prompt is enough and the unplug and replug stages are
// skipped.
TEST(PrepareNewerFamily, WithoutTheToolTheRegistryFallbackAsksToPlugTheCableIn) {
    Pc pc;
    pc.AddNewerAdapter(5, kGuid, "pci\\ven_8086", "LAN", "0.0.0.0", "", 0);
    pc.registry.SetMulti(kTcpInterfaces + kGuid, "DefaultGateway", {"192.168.1.1"});
    pc.host.tool = platform::AddressTool::None;
    pc.host.languageOffset = 0;
    Preparation p(pc);
    EXPECT_EQ(p.preparation.PrepareAdapter("5", kKeyPath), 0);
    EXPECT_TRUE(pc.host.runs.empty());
    // The DWORD value 1, low byte first.
    EXPECT_EQ(pc.registry.Get(kTcpInterfaces + kGuid, "EnableDHCP")->data,
              (std::vector<unsigned char>{1, 0, 0, 0}));
    EXPECT_EQ(pc.registry.Get(kTcpInterfaces + kGuid, "DefaultGateway")->data,
              (std::vector<unsigned char>{0, 0}));
    // The text number is a group's base plus the language offset: 111 + 0 here.
    EXPECT_EQ(pc.host.prompts, (std::vector<std::string>{"text 111"}));
    EXPECT_EQ(pc.host.captions, (std::vector<std::string>{"Taliq Nodra V7K8 - Configuration"}));
}

// The host records the attempt even though the process does not start, hence one run. The fallback
// then completes the switch and the result is still 0.
TEST(PrepareNewerFamily, AToolThatCannotStartAlsoFallsBack) {
    Pc pc;
    pc.AddNewerAdapter(5, kGuid, "pci\\ven_8086", "LAN", "", "", 0);
    pc.host.processStarts = false;
    Preparation p(pc);
    EXPECT_EQ(p.preparation.PrepareAdapter("5", kKeyPath), 0);
    EXPECT_EQ(pc.host.runs.size(), 1u);
    EXPECT_NE(pc.registry.Get(kTcpInterfaces + kGuid, "EnableDHCP"), nullptr);
    EXPECT_EQ(pc.host.prompts.size(), 1u);
}

TEST(PrepareNewerFamily, AConnectionNameWithADoubleQuoteIsNeverRun) {
    Pc pc;
    // The quote inside the name would close the quoted argument early and turn the rest into
    // separate arguments. The name is refused before a run is attempted, so not even a failed one
    // is recorded.
    pc.AddNewerAdapter(5, kGuid, "pci\\ven_8086", "LAN\" & del x & \"", "", "", 0);
    Preparation p(pc);
    EXPECT_EQ(p.preparation.PrepareAdapter("5", kKeyPath), 0);
    EXPECT_TRUE(pc.host.runs.empty());
    // Refused like a tool that cannot start: the registry fallback takes over.
    EXPECT_NE(pc.registry.Get(kTcpInterfaces + kGuid, "EnableDHCP"), nullptr);
    EXPECT_EQ(pc.host.prompts.size(), 1u);

    // Nothing renews the lease of a DHCP adapter whose name cannot be passed.
    Pc dhcp;
    dhcp.AddNewerAdapter(5, kGuid, "pci\\ven_8086", "A\"B", "10.0.0.2", "10.0.0.138", 1);
    Preparation q(dhcp);
    // A fixed-address adapter still returns 0 through the fallback; here the caller is told that
    // the switch failed.
    EXPECT_EQ(q.preparation.PrepareAdapter("5", kKeyPath), detection::kSwitchFailed);
    EXPECT_TRUE(dhcp.host.runs.empty());
}

// An empty name passes, which the empty pair of quotes above relies on, and so do bytes beyond
// ASCII such as \xE9. A double quote, a line break or a length of 256 is refused.
TEST(ConnectionNames, OnlyNamesThatQuoteSafelyPass) {
    EXPECT_TRUE(detection::IsQuotableConnectionName("Local Area Connection 2"));
    EXPECT_TRUE(detection::IsQuotableConnectionName(""));
    EXPECT_TRUE(detection::IsQuotableConnectionName("Connexion au r\xE9seau local"));
    EXPECT_FALSE(detection::IsQuotableConnectionName("LAN\""));
    EXPECT_FALSE(detection::IsQuotableConnectionName("LAN\r\nx"));
    EXPECT_FALSE(detection::IsQuotableConnectionName(std::string(256, 'a')));
}

TEST(AddressCommands, NetworkManagerGetsTheSameSwitchesAsArguments) {
    platform::HiddenCommand command;
    ASSERT_TRUE(detection::BuildAddressCommand(platform::AddressTool::Nmcli, "/usr/bin/nmcli",
                                               "eth0", detection::AddressMode::Dhcp, &command));
    EXPECT_EQ(command.program, "/usr/bin/nmcli");
    // The empty values clear any address and gateway left from a manual setting; changing the
    // method alone would leave them in the profile.
    EXPECT_EQ(command.arguments,
              (std::vector<std::string>{"nmcli", "device", "modify", "eth0", "ipv4.method", "auto",
                                        "ipv4.addresses", "", "ipv4.gateway", ""}));
    ASSERT_TRUE(detection::BuildAddressCommand(platform::AddressTool::Nmcli, "/usr/bin/nmcli",
                                               "eth0", detection::AddressMode::ModemSubnet,
                                               &command));
    EXPECT_EQ(command.commandLine,
              "nmcli device modify eth0 ipv4.method manual ipv4.addresses 10.0.0.138/24");
    // Unlike netsh, which is run with empty quotes, this tool gets no command at all without a
    // device name.
    EXPECT_FALSE(detection::BuildAddressCommand(platform::AddressTool::Nmcli, "/usr/bin/nmcli", "",
                                                detection::AddressMode::Dhcp, &command));
    EXPECT_FALSE(detection::BuildAddressCommand(platform::AddressTool::None, "", "eth0",
                                                detection::AddressMode::Dhcp, &command));
}

// The address never goes away, so each stage uses up its three showings. The default language
// offset is 1, giving 121 + 1 and 131 + 1.
TEST(CableStages, UserWhoNeverUnplugsSeesThreeUnplugThenThreeReplugPrompts) {
    Pc pc;
    pc.AddNewerAdapter(5, kGuid, "pci\\ven_8086", "LAN", "192.168.1.10", "192.168.1.1", 0);
    pc.host.tool = platform::AddressTool::None;
    Preparation p(pc);
    EXPECT_EQ(p.preparation.PrepareAdapter("5", kKeyPath), 0);
    EXPECT_EQ(pc.host.prompts, (std::vector<std::string>{"text 122", "text 122", "text 122",
                                                         "text 132", "text 132", "text 132"}));
    // One hundred looks, 100 ms apart, after each showing: ten seconds between prompts.
    EXPECT_EQ(pc.host.pauses.size(), 600u);
    EXPECT_EQ(pc.host.pauses.front(), 100);
}

TEST(CableStages, UnplugStageEndsAtTheFirstLookWithoutAnAddress) {
    Pc pc;
    pc.AddNewerAdapter(5, kGuid, "pci\\ven_8086", "LAN", "192.168.1.10", "192.168.1.1", 0);
    pc.host.tool = platform::AddressTool::None;
    // The user pulls the cable out after the second unplug prompt.
    pc.host.onPrompt = [&pc](int shown) {
        // The argument counts prompts from one. Changing the table here lets the very next look
        // see the address gone.
        if (shown == 2) pc.SetAddress(5, "0.0.0.0", "");
    };
    Preparation p(pc);
    EXPECT_EQ(p.preparation.PrepareAdapter("5", kKeyPath), 0);
    EXPECT_EQ(pc.host.prompts, (std::vector<std::string>{"text 122", "text 122", "text 132"}));
    // 100 looks after the first unplug prompt, one after the second, and one after the replug
    // prompt.
    EXPECT_EQ(pc.host.pauses.size(), 100u + 1u + 1u);
}

TEST(CableStages, PromptsFollowTheUsersLanguage) {
    struct Case {
        int offset;
        std::vector<std::string> expected;
    };
    // Spanish, Portuguese and Polish users get their own (English-worded) texts, not the
    // launcher's built-in Polish table.
    const Case cases[] = {{2, {"text 123", "text 133"}},
                          {3, {"text 124", "text 134"}},
                          {6, {"text 127", "text 137"}},
                          {7, {"text 128", "text 138"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Pc pc;
        pc.AddNewerAdapter(5, kGuid, "pci\\ven_8086", "LAN", "192.168.1.10", "192.168.1.1", 0);
        pc.host.tool = platform::AddressTool::None;
        pc.host.languageOffset = c.offset;
        // Clearing the address at every prompt ends each stage at its first look, so each list
        // holds one text per stage: offset 2 gives 121 + 2 and 131 + 2.
        pc.host.onPrompt = [&pc](int) { pc.SetAddress(5, "", ""); };
        Preparation p(pc);
        EXPECT_EQ(p.preparation.PrepareAdapter("5", kKeyPath), 0);
        EXPECT_EQ(pc.host.prompts, c.expected);
    }
}

// Counted from one, the seventh character is O, L, S or Y for the machine, classes, users and
// dyn-data roots. It is U for both CURRENT_USER and CURRENT_CONFIG, so telling those two apart
// takes more than that character.
TEST(RegistryPaths, RootComesFromTheSeventhCharacter) {
    struct Case {
        std::string path;
        // Where the value is planted, not always what the path names: the HKEY_DYN_DATA row plants
        // it under the local machine to show that an unknown root is not read from there.
        platform::RegKey root;
        bool readable;
    };
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE\\A\\B\\Name", platform::kHkeyLocalMachine, true},
        {"HKEY_CLASSES_ROOT\\A\\B\\Name", platform::kHkeyClassesRoot, true},
        {"HKEY_USERS\\A\\B\\Name", platform::kHkeyUsers, true},
        {"HKEY_CURRENT_USER\\A\\B\\Name", platform::kHkeyCurrentUser, true},
        {"HKEY_CURRENT_CONFIG\\A\\B\\Name", platform::kHkeyCurrentConfig, true},
        {"HKEY_DYN_DATA\\A\\B\\Name", platform::kHkeyLocalMachine, false},
        {"HKEY_LOCAL_MACHINE\\A\\B\\Missing", platform::kHkeyLocalMachine, false},
        {"HKEY_LOCAL_MACHINE", platform::kHkeyLocalMachine, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh registry for each row, so a value planted by an earlier one cannot be found.
        FakeRegistry registry;
        // The root's number is part of the text, so reading from the wrong root cannot pass by
        // chance.
        const std::string text = "value of " + std::to_string(c.root);
        // The last part of the path is the value's name and the parts between form the key. The
        // zero stored with the text must not appear in the string read back.
        registry.SetRaw(c.root, "A\\B", "Name", platform::kRegSz, text.c_str(), text.size() + 1);
        EXPECT_EQ(detection::ReadRegistryPath(registry, c.path), c.readable ? text : "");
    }
}

}  // namespace
}  // namespace detection_test
