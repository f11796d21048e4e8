// Locate and GetEthCardList of the detection object over fake tables, registry and host.
#include "detection/modem_locator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "scene.h"

namespace detection_test {
namespace {

using detection::CModemLocator;
using detection::DetectionWaits;
using std::chrono::milliseconds;

// Locate builds this path itself: "Software\\" goes in front of the sub key and "\\CpeCnf" behind
// it. The tests pass only the middle part, "Taliq\\NodraV7K8", and compare with the whole.
const std::string kKeyPath = "Software\\Taliq\\NodraV7K8\\CpeCnf";
const std::string kGuidA = "{AAAAAAAA-0000-0000-0000-000000000001}";
const std::string kGuidB = "{BBBBBBBB-0000-0000-0000-000000000002}";

// Shortens just the overall limit and the poll interval; the other waits keep their defaults. A
// case that must time out costs 300 ms, with room for about 60 polls of 5 ms.
DetectionWaits ShortWaits() {
    DetectionWaits waits;
    waits.detection = milliseconds(300);
    waits.poll = milliseconds(5);
    return waits;
}

struct Address {
    char text[16];
    Address() { std::memset(text, 'X', sizeof text); }
    // Checks all 16 bytes, so even an empty string written on a failure path shows up, because its
    // terminator replaces the first 'X'.
    bool Untouched() const {
        for (char c : text) {
            if (c != 'X') return false;
        }
        return true;
    }
};

// Two usable adapters are present, so the saved index has to choose: taking the first one would
// give 192.168.1.1.
TEST(Locate, IndexModeWatchesTheSavedIndexAndWritesItBack) {
    Pc pc;
    pc.AddNewerAdapter(2, kGuidA, "pci\\a", "A", "192.168.1.5", "192.168.1.1", 1);
    pc.AddNewerAdapter(3, kGuidB, "pci\\b", "B", "10.0.0.2", "10.0.0.138", 1);
    pc.registry.SetText(kKeyPath, "DeviceId", "3");
    CModemLocator locator(pc.tables, pc.registry, pc.host, ShortWaits());
    Address address;
    // Counted after SetText, so the difference of one checked below is Locate's own write,
    // whatever the setup contributed.
    const int writes = pc.registry.writes;
    EXPECT_EQ(locator.Locate("Taliq\\NodraV7K8", nullptr, address.text), SENSAT_OK);
    EXPECT_STREQ(address.text, "10.0.0.138");
    EXPECT_STREQ(locator.Address(), "10.0.0.138");
    EXPECT_EQ(locator.KeyPath(), kKeyPath);
    // No preparation: no command, no prompt; the saved value written again, with terminator.
    EXPECT_TRUE(pc.host.runs.empty());
    EXPECT_TRUE(pc.host.prompts.empty());
    EXPECT_EQ(pc.registry.writes, writes + 1);
    EXPECT_EQ(pc.registry.Get(kKeyPath, "DeviceId")->data, (std::vector<unsigned char>{'3', 0}));
}

// The adapter is complete and ready, so the result can come only from the missing DeviceId value
// and not from an empty machine.
TEST(Locate, IndexModeWithoutAnySavedIndexStartsNoWorker) {
    Pc pc;
    pc.AddNewerAdapter(3, kGuidB, "pci\\b", "B", "10.0.0.2", "10.0.0.138", 1);
    CModemLocator locator(pc.tables, pc.registry, pc.host, ShortWaits());
    Address address;
    EXPECT_EQ(locator.Locate("Taliq\\NodraV7K8", nullptr, address.text), SENSAT_NO_DEVICE);
    EXPECT_EQ(pc.host.workerStarts, 0);
    EXPECT_TRUE(address.Untouched());
    // The key itself has been created.
    EXPECT_TRUE(pc.registry.KeyExists(platform::kHkeyLocalMachine, kKeyPath.c_str()));
}

// A null sub key selects identifier mode. The second argument is then matched against the
// adapter's instance id or device id instead of being read as an index.
TEST(Locate, IdentifierModeFindsTheAdapterByInstanceIdOrDeviceId) {
    struct Case {
        const char* identifier;
        const char* gateway;
    };
    const Case cases[] = {
        {"{bbbbbbbb-0000-0000-0000-000000000002}", "10.0.0.138"},
        {"PCI\\A", "192.168.1.1"},
        {"pci\\shared", "172.16.0.1"},  // two adapters share it: the first in interface order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        Pc pc;
        pc.AddNewerAdapter(2, kGuidA, "pci\\a", "A", "192.168.1.5", "192.168.1.1", 1);
        pc.AddNewerAdapter(9, "{C}", "pci\\shared", "C", "172.16.0.5", "172.16.0.1", 1);
        pc.AddNewerAdapter(3, kGuidB, "pci\\b", "B", "10.0.0.2", "10.0.0.138", 1);
        pc.AddNewerAdapter(4, "{D}", "pci\\shared", "D", "172.17.0.5", "172.17.0.1", 1);
        CModemLocator locator(pc.tables, pc.registry, pc.host, ShortWaits());
        Address address;
        EXPECT_EQ(locator.Locate(nullptr, c.identifier, address.text), SENSAT_OK);
        EXPECT_STREQ(address.text, c.gateway);
        // Identifier mode has no key to save under, so finding an adapter must leave the registry
        // as it was.
        EXPECT_EQ(pc.registry.writes, 0);
    }
}

TEST(Locate, AddressTestDecidesWhenTheAdapterIsReady) {
    struct Case {
        const char* title;
        std::string ip;
        std::string gateway;
        int result;
    };
    const Case cases[] = {
        {"link-local address and gateway pass", "169.254.7.9", "169.254.7.1", SENSAT_OK},
        {"zero address is not done", "0.0.0.0", "10.0.0.138", SENSAT_TIMED_OUT},
        {"empty address is not done", "", "10.0.0.138", SENSAT_TIMED_OUT},
        {"an address without gateway times out", "10.0.0.2", "", SENSAT_TIMED_OUT},
        {"a gateway that is not dotted text", "10.0.0.2", "1.2.3.x", SENSAT_TIMED_OUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Pc pc;
        pc.AddNewerAdapter(3, kGuidB, "pci\\b", "B", c.ip, c.gateway, 1);
        CModemLocator locator(pc.tables, pc.registry, pc.host, ShortWaits());
        Address address;
        EXPECT_EQ(locator.Locate(nullptr, kGuidB.c_str(), address.text), c.result);
        if (c.result == SENSAT_OK) {
            EXPECT_EQ(std::string(address.text), c.gateway);
        } else {
            // A failed call must not leave half a result behind, such as the malformed "1.2.3.x".
            EXPECT_TRUE(address.Untouched());
        }
    }
}

TEST(Locate, WorkerKeepsLookingUntilTheModemHandsOutAnAddress) {
    Pc pc;
    pc.AddNewerAdapter(3, kGuidB, "pci\\b", "B", "0.0.0.0", "", 1);
    DetectionWaits waits = ShortWaits();
    // Far above the 100 ms after which the address appears, so a slow machine does not turn this
    // into a time-out. The test still ends early, because success ends the wait.
    waits.detection = milliseconds(5000);
    CModemLocator locator(pc.tables, pc.registry, pc.host, waits);
    std::thread modem([&pc] {
        std::this_thread::sleep_for(milliseconds(100));
        pc.SetAddress(3, "10.0.0.2", "10.0.0.138");
    });
    Address address;
    EXPECT_EQ(locator.Locate(nullptr, "pci\\b", address.text), SENSAT_OK);
    // Join before pc is inspected or destroyed, since the thread holds a reference to it. The
    // check before this is an EXPECT for the same reason: leaving the test with the thread still
    // joinable would terminate the process.
    modem.join();
    EXPECT_STREQ(address.text, "10.0.0.138");
    // More than one read shows that the address was picked up by a repeated look and not by the
    // first one.
    EXPECT_GT(pc.tables.reads, 1);
}

TEST(Locate, AnotherDetectionsTimeOutDoesNotEndThisOne) {
    // Two detections at once: the first gives up quickly; the second must still see its
    // adapter's address arrive, which a shared stop signal would have prevented.
    Pc quick;
    quick.AddNewerAdapter(3, kGuidB, "pci\\b", "B", "", "", 1);
    Pc patient;
    patient.AddNewerAdapter(3, kGuidB, "pci\\b", "B", "", "", 1);
    DetectionWaits quickWaits = ShortWaits();
    // The two limits are far apart, 50 ms against 5000 ms, so the first detection ends while the
    // second still has nearly all its time left.
    quickWaits.detection = milliseconds(50);
    DetectionWaits patientWaits = ShortWaits();
    patientWaits.detection = milliseconds(5000);
    CModemLocator first(quick.tables, quick.registry, quick.host, quickWaits);
    CModemLocator second(patient.tables, patient.registry, patient.host, patientWaits);

    Address secondAddress;
    int secondResult = -1;
    std::thread watcher(
        [&] { secondResult = second.Locate(nullptr, "pci\\b", secondAddress.text); });
    Address firstAddress;
    // Blocks until the first detection has given up. The second adapter gets its address only
    // after that, so the watcher can succeed only if its worker outlives the other's time-out.
    EXPECT_EQ(first.Locate(nullptr, "pci\\b", firstAddress.text), SENSAT_TIMED_OUT);
    patient.SetAddress(3, "10.0.0.2", "10.0.0.138");
    // The join also makes the watcher's writes to secondResult and secondAddress visible here;
    // neither may be read before it.
    watcher.join();
    EXPECT_EQ(secondResult, SENSAT_OK);
    EXPECT_STREQ(secondAddress.text, "10.0.0.138");
}

// A sub key together with a device id is the preparing mode: the adapter is switched by commands,
// the id is saved under the key and the worker then watches the adapter.
TEST(Locate, IndexModeWithADeviceIdPreparesSavesAndWatches) {
    Pc pc;
    pc.AddNewerAdapter(3, kGuidB, "pci\\b", "LAN", "10.0.0.2", "10.0.0.138", 1);
    CModemLocator locator(pc.tables, pc.registry, pc.host, ShortWaits());
    Address address;
    EXPECT_EQ(locator.Locate("Taliq\\NodraV7K8", "3", address.text), SENSAT_OK);
    EXPECT_STREQ(address.text, "10.0.0.138");
    // Preparing takes two commands, in contrast to the mode with only a saved index, which runs
    // none.
    EXPECT_EQ(pc.host.runs.size(), 2u);
    EXPECT_EQ(pc.registry.Get(kKeyPath, "DeviceId")->Text(), "3");

    // No adapter with that index: saved anyway, result 1, no worker.
    Pc none;
    CModemLocator other(none.tables, none.registry, none.host, ShortWaits());
    Address untouched;
    EXPECT_EQ(other.Locate("Taliq\\NodraV7K8", "7", untouched.text), SENSAT_PREPARED);
    EXPECT_EQ(none.registry.Get(kKeyPath, "DeviceId")->Text(), "7");
    EXPECT_EQ(none.host.workerStarts, 0);
    EXPECT_TRUE(untouched.Untouched());
}

// A Linux adapter: kernel tables, settings kept by NetworkManager.
void AddKernelAdapter(Pc& pc, std::uint32_t index, const std::string& name, const std::string& ip,
                      const std::string& gateway, std::uint32_t dhcp, long long stamp) {
    // Besides adding an adapter, this turns the whole Pc into a Linux machine and selects nmcli. A
    // test that wants another tool must set it after this call.
    pc.tables.source = platform::AdapterDataSource::Kernel;
    pc.host.family = 0;
    pc.host.tool = platform::AddressTool::Nmcli;
    pc.host.toolPath = "/usr/bin/nmcli";
    // The device entry is keyed by the interface name, and the interface and the adapter row below
    // carry the same index. Keep these in step, or the three records no longer describe one
    // adapter.
    pc.tables.devices[name] = {true, "pci:v00008086d0000100E", "{" + name + "}"};
    pc.tables.interfaces.push_back(WideInterface(index, name));
    platform::AdapterRow row;
    row.index = index;
    row.description = name;
    row.ipAddress = ip;
    row.gateway = gateway;
    row.dhcpEnabled = dhcp;
    row.addressStamp = stamp;
    pc.tables.adapters.push_back(row);
}

// What a switch to DHCP must have done before the gateway counts as the modem's address.
TEST(Locate, AGatewayCountsOnlyAfterASwitchThatWasMadeAndANewLease) {
    // kNewLease and kEndlessLease act on whichever command runs, kLeaseOnlyAfterDhcpStep waits for
    // the DHCP command, and kOldLeaseRenewed leaves address, gateway and stamp as they were.
    enum Effect { kNothing, kNewLease, kEndlessLease, kLeaseOnlyAfterDhcpStep, kOldLeaseRenewed };
    struct Case {
        const char* title;
        bool kernel;         // Linux tables (else the newer Windows family)
        std::uint32_t dhcp;  // the adapter's state before the switch
        platform::AddressTool tool;
        int exitCode;   // of every command run
        Effect effect;  // what the commands do to the adapter
        int result;
        const char* address;  // expected on SENSAT_OK
    };
    // Two kinds of failure are kept apart. A missing tool or a non-zero exit code gives
    // SENSAT_SWITCH_FAILED at once; commands that report success without a new lease give
    // SENSAT_TIMED_OUT, because the adapter still shows only what it held before.
    const Case cases[] = {
        {"fixed address, nmcli fails", true, 0, platform::AddressTool::Nmcli, 1, kNothing,
         SENSAT_SWITCH_FAILED, nullptr},
        {"fixed address, no nmcli", true, 0, platform::AddressTool::None, 0, kNothing,
         SENSAT_SWITCH_FAILED, nullptr},
        {"fixed address, nmcli claims success but changes nothing", true, 0,
         platform::AddressTool::Nmcli, 0, kNothing, SENSAT_TIMED_OUT, nullptr},
        {"fixed address, nmcli switches", true, 0, platform::AddressTool::Nmcli, 0, kNewLease,
         SENSAT_OK, "10.0.0.138"},
        {"fixed address, the modem's lease has no end", true, 0, platform::AddressTool::Nmcli, 0,
         kEndlessLease, SENSAT_OK, "10.0.0.138"},
        {"DHCP adapter, the renewal fails", true, 1, platform::AddressTool::Nmcli, 4, kNothing,
         SENSAT_SWITCH_FAILED, nullptr},
        {"DHCP adapter, no nmcli", true, 1, platform::AddressTool::None, 0, kNothing,
         SENSAT_SWITCH_FAILED, nullptr},
        {"DHCP adapter keeps its old lease", true, 1, platform::AddressTool::Nmcli, 0, kNothing,
         SENSAT_TIMED_OUT, nullptr},
        {"DHCP adapter renewed", true, 1, platform::AddressTool::Nmcli, 0, kLeaseOnlyAfterDhcpStep,
         SENSAT_OK, "10.0.0.138"},
        {"DHCP adapter, the old network renews its lease in place", true, 1,
         platform::AddressTool::Nmcli, 0, kOldLeaseRenewed, SENSAT_TIMED_OUT, nullptr},
        {"Windows, netsh fails", false, 0, platform::AddressTool::Netsh, 1, kNothing,
         SENSAT_SWITCH_FAILED, nullptr},
        {"Windows, netsh switches", false, 0, platform::AddressTool::Netsh, 0, kNewLease, SENSAT_OK,
         "10.0.0.138"},
        {"Windows, netsh claims success but changes nothing", false, 0,
         platform::AddressTool::Netsh, 0, kNothing, SENSAT_TIMED_OUT, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Pc pc;
        const char* oldAddress = "192.168.1.10";
        const char* oldGateway = "192.168.1.254";
        // Stamps on the system's own clock, far from any clock of the process: the kernel
        // stamps every address, Windows only leases.
        const long long oldStamp = c.kernel || c.dhcp != 0 ? 987654321 : -1;
        if (c.kernel) {
            AddKernelAdapter(pc, 43, "eth0", oldAddress, oldGateway, c.dhcp, oldStamp);
        } else {
            pc.AddNewerAdapter(43, kGuidB, "pci\\b", "LAN", oldAddress, oldGateway, c.dhcp);
            // AddNewerAdapter takes no stamp, so it is set on the row just added: -1, meaning
            // none, for the fixed addresses of the Windows rows.
            pc.tables.adapters.back().addressStamp = oldStamp;
        }
        // Must come after AddKernelAdapter, which selects nmcli; set earlier, the rows with
        // AddressTool::None would run with a tool after all.
        pc.host.tool = c.tool;
        pc.host.exitCode = c.exitCode;
        // Stands in for the effect of a command on the system. The exit code is set separately, so
        // a command can claim success and change nothing. pc and c are captured by reference and
        // outlive the Locate call.
        pc.host.onRun = [&pc, &c](const platform::HiddenCommand& command, int*) {
            // The step that sets a fixed address is recognised by "static" for netsh or "manual"
            // for nmcli; a command with neither word counts as the DHCP step.
            const bool dhcpStep = command.commandLine.find("static") == std::string::npos &&
                                  command.commandLine.find("manual") == std::string::npos;
            if (c.effect == kNewLease || c.effect == kEndlessLease ||
                (c.effect == kLeaseOnlyAfterDhcpStep && dhcpStep)) {
                // A lease without end looks fixed to the kernel.
                const std::uint32_t flag = c.effect == kEndlessLease ? 0 : 1;
                pc.tables.Set([flag](FakeTables& t) {
                    t.adapters.back().ipAddress = "10.0.0.2";
                    t.adapters.back().gateway = "10.0.0.138";
                    t.adapters.back().dhcpEnabled = flag;
                    // 987654400 is later than the old 987654321, but the changed address alone
                    // would be enough for GivenSinceSwitch. That is why the Windows row, with no
                    // stamp before the switch, passes too.
                    t.adapters.back().addressStamp = 987654400;
                });
            } else if (c.effect == kOldLeaseRenewed && dhcpStep) {
                // A renewal moves the lease's end, never the address's creation stamp.
                pc.tables.Set([](FakeTables& t) { t.adapters.back().dhcpEnabled = 1; });
            }
        };
        CModemLocator locator(pc.tables, pc.registry, pc.host, ShortWaits());
        Address address;
        EXPECT_EQ(locator.Locate("Taliq\\NodraV7K8", "43", address.text), c.result);
        if (c.address != nullptr) {
            EXPECT_STREQ(address.text, c.address);
        } else {
            EXPECT_TRUE(address.Untouched());
        }
        // Holds for every row: the id is saved even when the switch fails or the wait runs out.
        EXPECT_EQ(pc.registry.Get(kKeyPath, "DeviceId")->Text(), "43");
        EXPECT_TRUE(pc.host.prompts.empty());
        // A failed switch must end the call before any watching, since the adapter could show only
        // its old network.
        if (c.result == SENSAT_SWITCH_FAILED) {
            EXPECT_EQ(pc.host.workerStarts, 0);
        }
    }
}

// What tells an address given since the switch from what the adapter held before it.
TEST(GivenSinceSwitch, ComparesTheAdapterWithItselfAtTheSwitchOnly) {
    // One snapshot of the adapter; a stamp of -1 means that the system gave none.
    struct Side {
        const char* address;
        std::uint32_t dhcp;
        long long stamp;
    };
    // A different address counts whatever the stamps say, as 5 after 900 shows. For the same
    // address with stamps on both sides, only a later one counts: 901 after 900 does, 900 and 899
    // do not. Without stamps, a DHCP flag going from 0 to 1 decides. The flag does not matter when
    // the stamp is later, as in the row without end.
    const struct {
        const char* title;
        Side before;
        Side now;
        bool given;
    } cases[] = {
        {"no address at the switch", {"", 0, -1}, {"10.0.0.2", 1, 5}, true},
        {"another address, stamped earlier", {"192.168.1.10", 1, 900}, {"10.0.0.2", 0, 5}, true},
        {"another address, no stamps", {"192.168.1.10", 0, -1}, {"10.0.0.2", 0, -1}, true},
        {"the same address given again", {"192.168.1.10", 1, 900}, {"192.168.1.10", 1, 901}, true},
        {"the same address given again, without end",
         {"192.168.1.10", 1, 900},
         {"192.168.1.10", 0, 4000},
         true},
        {"the same lease, renewed in place",
         {"192.168.1.10", 1, 900},
         {"192.168.1.10", 1, 900},
         false},
        {"a fixed address left in place",
         {"192.168.1.10", 0, 900},
         {"192.168.1.10", 0, 900},
         false},
        {"an older stamp", {"192.168.1.10", 1, 900}, {"192.168.1.10", 1, 899}, false},
        {"no stamps, a fixed address became a lease",
         {"192.168.1.10", 0, -1},
         {"192.168.1.10", 1, -1},
         true},
        {"no stamps, a fixed address stays fixed",
         {"192.168.1.10", 0, -1},
         {"192.168.1.10", 0, -1},
         false},
        {"a stamp on one side only, fixed",
         {"192.168.1.10", 0, 900},
         {"192.168.1.10", 0, -1},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        detection::EthInterfaceInfo before, now;
        std::strcpy(before.IpAddress, c.before.address);
        before.DhcpEnable = c.before.dhcp;
        before.AddressStamp = c.before.stamp;
        std::strcpy(now.IpAddress, c.now.address);
        now.DhcpEnable = c.now.dhcp;
        now.AddressStamp = c.now.stamp;
        // The current state comes first and the state at the switch second. Swapped, the row with
        // 900 and 901 would give false.
        EXPECT_EQ(detection::GivenSinceSwitch(now, before), c.given);
    }
}

TEST(Locate, ASavedDeviceIdOfTheLongestLengthIsReadBack) {
    // The last two lengths accepted for a device id. At 255 characters the terminator makes 256
    // bytes, so a read buffer one byte too small would fail only in the second round.
    for (std::size_t length : {254u, 255u}) {
        SCOPED_TRACE(length);
        Pc pc;
        pc.AddNewerAdapter(3, kGuidB, "pci\\b", "B", "10.0.0.2", "10.0.0.138", 1);
        // Padding with blanks reaches the length while the text still reads as index 3, so the
        // adapter is found only if the whole value was read and the blanks were ignored.
        const std::string saved = "3" + std::string(length - 1, ' ');
        pc.registry.SetText(kKeyPath, "DeviceId", saved);
        CModemLocator locator(pc.tables, pc.registry, pc.host, ShortWaits());
        Address address;
        EXPECT_EQ(locator.Locate("Taliq\\NodraV7K8", nullptr, address.text), SENSAT_OK);
        EXPECT_STREQ(address.text, "10.0.0.138");
        // The value is written back as it was read, blanks included, and not as a normalised "3".
        EXPECT_EQ(pc.registry.Get(kKeyPath, "DeviceId")->Text(), saved);
    }
}

// On this family preparing means rewriting registry values, and the call ends there: adapter 2
// exists, yet the result is SENSAT_PREPARED and the buffer is not filled by a worker.
TEST(Locate, OlderFamilyIndexModeWithADeviceIdEndsAfterTheRegistryRewrite) {
    Pc pc;
    pc.AddOlderAdapter(2, "192.168.1.10", "255.255.255.0", "192.168.1.1");
    CModemLocator locator(pc.tables, pc.registry, pc.host, ShortWaits());
    Address address;
    EXPECT_EQ(locator.Locate("Taliq\\NodraV7K8", "2", address.text), SENSAT_PREPARED);
    EXPECT_EQ(pc.registry.Get(kKeyPath, "DeviceId")->Text(), "2");
    EXPECT_EQ(pc.registry.Get(kKeyPath, "StaticIPAddress")->Text(), "192.168.1.10");
    EXPECT_EQ(pc.host.workerStarts, 0);
}

TEST(Locate, CallsWithoutDefinedOutcomeAreRefusedBeforeAnythingIsTouched) {
    struct Case {
        const char* title;
        const char* subKey;
        const char* deviceId;
        bool withBuffer;
    };
    // These strings must outlive the table below, which keeps only their c_str() pointers.
    const std::string subKey63(63, 's');
    const std::string subKey64(64, 's');
    const std::string device256(256, 'd');
    const Case cases[] = {
        {"neither sub key nor device id", nullptr, nullptr, true},
        {"empty device id in identifier mode", nullptr, "", true},
        {"sub key over 63 characters", subKey64.c_str(), "3", true},
        {"empty sub key", "", "3", true},
        {"device id over 255 characters", nullptr, device256.c_str(), true},
        {"no address buffer", "Taliq\\NodraV7K8", "3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Pc pc;
        // An adapter matching "3" is present and has a gateway, so a refusal is due to the
        // arguments and not to a missing device.
        pc.AddNewerAdapter(3, kGuidB, "pci\\b", "B", "10.0.0.2", "10.0.0.138", 1);
        CModemLocator locator(pc.tables, pc.registry, pc.host, ShortWaits());
        Address address;
        EXPECT_EQ(locator.Locate(c.subKey, c.deviceId, c.withBuffer ? address.text : nullptr),
                  SENSAT_NO_DEVICE);
        // The refusal has to come before the first side effect: no key written, no command run, no
        // worker started.
        EXPECT_EQ(pc.registry.writes, 0);
        EXPECT_EQ(pc.host.workerStarts, 0);
        EXPECT_TRUE(pc.host.runs.empty());
        EXPECT_TRUE(address.Untouched());
    }
    // The longest accepted sub key still fits the key path.
    Pc pc;
    // A 63-character sub key gives 9 + 63 + 7 = 79 characters with "Software\\" and "\\CpeCnf",
    // the length checked at the end.
    pc.registry.SetText("Software\\" + subKey63 + "\\CpeCnf", "DeviceId", "3");
    pc.AddNewerAdapter(3, kGuidB, "pci\\b", "B", "10.0.0.2", "10.0.0.138", 1);
    CModemLocator locator(pc.tables, pc.registry, pc.host, ShortWaits());
    Address address;
    EXPECT_EQ(locator.Locate(subKey63.c_str(), nullptr, address.text), SENSAT_OK);
    EXPECT_EQ(locator.KeyPath().size(), 79u);
}

// The adapter already has its address and gateway, but reading them is the worker's task. Without
// a worker, Locate must report failure and not a result with an unfilled buffer.
TEST(Locate, AWorkerThatCannotStartGivesANonZeroResult) {
    Pc pc;
    pc.AddNewerAdapter(3, kGuidB, "pci\\b", "B", "10.0.0.2", "10.0.0.138", 1);
    pc.host.workerStartFails = true;
    CModemLocator locator(pc.tables, pc.registry, pc.host, ShortWaits());
    Address address;
    EXPECT_EQ(locator.Locate(nullptr, kGuidB.c_str(), address.text), SENSAT_START_FAILED);
    EXPECT_TRUE(address.Untouched());
}

// Pins what a caller gets without setting any waits. ShortWaits replaces only the first two
// values, so a changed default among the others also reaches the tests above.
TEST(DetectionWaits, DefaultsAreTheSystemsValues) {
    const DetectionWaits waits;
    EXPECT_EQ(waits.detection, milliseconds(120000));
    EXPECT_EQ(waits.poll, milliseconds(1000));
    EXPECT_EQ(waits.stopGrace, milliseconds(3000));
    EXPECT_EQ(waits.commandPause, milliseconds(2000));
    EXPECT_EQ(waits.cablePoll, milliseconds(100));
    EXPECT_EQ(waits.cableChecks, 100);
    EXPECT_EQ(waits.promptShowings, 3);
    EXPECT_EQ(waits.processPoll, milliseconds(100));
    EXPECT_EQ(waits.promptHandOver, milliseconds(10000));
}

// Buffers with the room the public header documents.
struct Entries {
    // Each array has one row more than the list may fill. A write past the bound lands in that
    // row, where a test can see it, and not in foreign memory.
    char names[SENSAT_MAX_ETH_CARDS + 1][SENSAT_DISPLAY_NAME_SIZE];
    char indexes[SENSAT_MAX_ETH_CARDS + 1][SENSAT_INDEX_SIZE];
    char ids[SENSAT_MAX_ETH_CARDS + 1][SENSAT_DEVICE_ID_SIZE];
    EthCardEntry entries[SENSAT_MAX_ETH_CARDS + 1];
    // The entries own no text; they point into the arrays of this same object. Do not copy an
    // Entries: the copy's pointers would still lead to the original's buffers.
    Entries() {
        std::memset(names, 'X', sizeof names);
        std::memset(indexes, 'X', sizeof indexes);
        std::memset(ids, 'X', sizeof ids);
        for (int i = 0; i <= SENSAT_MAX_ETH_CARDS; ++i) {
            entries[i] = EthCardEntry{names[i], indexes[i], ids[i]};
        }
    }
};

// Index 12 is added before index 3 and must stay first, so the list is not sorted by index.
TEST(GetEthCardList, OneEntryPerAdapterInInventoryOrder) {
    Pc pc;
    pc.AddNewerAdapter(12, kGuidA, "pci\\a", "A", "192.168.1.5", "192.168.1.1", 1);
    pc.AddNewerAdapter(3, kGuidB, "pci\\b", "B", "0.0.0.0", "", 1);
    // A long description with the address appended: 255 + 14 = 269 characters, 270 bytes with the
    // terminator. The name must arrive whole, without the description being cut to make room.
    pc.tables.adapters[0].description = std::string(255, 'n');
    CModemLocator locator(pc.tables, pc.registry, pc.host, ShortWaits());
    Entries e;
    ASSERT_EQ(locator.GetEthCardList(e.entries), 2);
    EXPECT_EQ(std::string(e.names[0]), std::string(255, 'n') + " (192.168.1.5)");
    EXPECT_STREQ(e.indexes[0], "12");
    EXPECT_STREQ(e.ids[0], "pci\\a");
    EXPECT_STREQ(e.names[1], "Adapter 3");  // no valid address: no brackets
    EXPECT_STREQ(e.indexes[1], "3");
    // The entry after the last adapter stays as the caller left it; the return value, not an end
    // mark, tells how many are filled.
    EXPECT_EQ(e.names[2][0], 'X');
}

TEST(GetEthCardList, NoAdaptersWritesNothingAndTheBoundHoldsForMany) {
    Pc empty;
    CModemLocator none(empty.tables, empty.registry, empty.host, ShortWaits());
    Entries e;
    EXPECT_EQ(none.GetEthCardList(e.entries), 0);
    EXPECT_EQ(e.names[0][0], 'X');
    EXPECT_EQ(none.GetEthCardList(nullptr), 0);

    Pc many;
    // Five adapters more than the list can hold. They share one device id but have different
    // instance ids, so each must still be listed on its own.
    for (int i = 0; i < SENSAT_MAX_ETH_CARDS + 5; ++i) {
        many.AddNewerAdapter(100 + i, "{G" + std::to_string(i) + "}", "pci\\x", "", "", "", 1);
    }
    CModemLocator locator(many.tables, many.registry, many.host, ShortWaits());
    // The entries can be reused here because the empty list above wrote nothing into them.
    EXPECT_EQ(locator.GetEthCardList(e.entries), SENSAT_MAX_ETH_CARDS);
    // Indexes start at 100, so the last filled entry shows that the surplus is dropped at the end
    // of the inventory and not at its start.
    EXPECT_STREQ(e.indexes[SENSAT_MAX_ETH_CARDS - 1],
                 std::to_string(100 + SENSAT_MAX_ETH_CARDS - 1).c_str());
    EXPECT_EQ(e.names[SENSAT_MAX_ETH_CARDS][0], 'X');
    // The inventory's list was drained all the same: the next call lists afresh.
    EXPECT_EQ(locator.GetEthCardList(e.entries), SENSAT_MAX_ETH_CARDS);
}

}  // namespace
}  // namespace detection_test
