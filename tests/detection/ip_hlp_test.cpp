// The Ethernet adapter inventory over fake OS tables and a fake registry, both Windows families.
#include "detection/ip_hlp.h"

#include <gtest/gtest.h>

#include "detection/text_util.h"
#include "fakes.h"
#include "scene.h"

namespace detection_test {
namespace {

using detection::EthInterfaceInfo;
using detection::EthInterfaceList;
using detection::IP_hlp;
using detection::kNetClassKey;

// Ends in a backslash so that the instance id can be appended directly.
const std::string kTcpInterfaces =
    "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";

struct NewerAdapter {
    std::string classSub;  // the class key's sub key, "0001"
    std::string guid;
    std::string deviceId;
    std::string lower;       // "Lower", absent when empty
    std::string lowerRange;  // "LowerRange", absent when empty
    std::string driverDesc;  // absent when empty
};

void AddNewer(FakeRegistry& registry, const NewerAdapter& adapter) {
    const std::string key = std::string(kNetClassKey) + "\\" + adapter.classSub;
    registry.SetText(key, "NetCfgInstanceId", adapter.guid);
    registry.SetText(key, "MatchingDeviceId", adapter.deviceId);
    if (!adapter.driverDesc.empty()) registry.SetText(key, "DriverDesc", adapter.driverDesc);
    // Created even when both values are absent, so the case without values tests missing values
    // and not a missing key.
    registry.AddKey(key + "\\Ndi\\Interfaces");
    if (!adapter.lower.empty()) registry.SetText(key + "\\Ndi\\Interfaces", "Lower", adapter.lower);
    if (!adapter.lowerRange.empty()) {
        registry.SetText(key + "\\Ndi\\Interfaces", "LowerRange", adapter.lowerRange);
    }
}

// The index is what ties this row to an interface row; the two tables may be in different orders.
platform::AdapterRow AdapterEntry(std::uint32_t index, const std::string& description,
                                  const std::string& ip, const std::string& gateway,
                                  std::uint32_t dhcp = 1) {
    platform::AdapterRow row;
    row.index = index;
    row.description = description;
    row.ipAddress = ip;
    row.gateway = gateway;
    row.dhcpEnabled = dhcp;
    return row;
}

struct Scene {
    FakeTables tables;
    FakeRegistry registry;
    int family = 7;
    IP_hlp Inventory() {
        // The lambda keeps a pointer to this scene and reads the family when it is called, so an
        // inventory must not outlive its scene.
        return IP_hlp(tables, registry, [this] { return family; });
    }
    // Builds a new inventory at each call, so changes a test makes to the tables between two calls
    // show up.
    EthInterfaceList List() {
        IP_hlp inventory = Inventory();
        EthInterfaceList list;
        inventory.CreateEthInterfaceInfoList(&list);
        return list;
    }
};

struct EthernetCase {
    const char* title;
    std::string interfaceName;
    std::string registryGuid;
    std::string lower;
    std::string lowerRange;
    bool listed;
};

TEST(InventoryNewerFamily, ListsOnlyInterfacesTheClassKeyMarksAsEthernet) {
    // The part of the interface name from the brace on is matched with NetCfgInstanceId, and the
    // class key found that way decides by Lower or LowerRange. For \DEVICE\TCPIP_{abc-1} that part
    // is {abc-1}, which must find {ABC-1}. In the case without a brace, AAA is in the registry and
    // is still not to be found.
    const EthernetCase cases[] = {
        {"Lower names ethernet", "\\DEVICE\\TCPIP_{AAA}", "{AAA}", "ethernet", "", true},
        {"lower-case ethernet among other words in LowerRange", "\\DEVICE\\TCPIP_{AAA}", "{AAA}",
         "", "ndis5,ethernet,flpp4", true},
        {"GUID compared ignoring case", "\\DEVICE\\TCPIP_{abc-1}", "{ABC-1}", "ETHERNET", "", true},
        {"neither value names ethernet", "\\DEVICE\\TCPIP_{AAA}", "{AAA}", "wan", "ppp,ndiswan",
         false},
        {"no values at all", "\\DEVICE\\TCPIP_{AAA}", "{AAA}", "", "", false},
        {"name without a brace", "\\DEVICE\\TCPIP_AAA", "AAA", "ethernet", "", false},
        {"no class key with that GUID", "\\DEVICE\\TCPIP_{BBB}", "{AAA}", "ethernet", "", false},
    };
    for (const EthernetCase& c : cases) {
        SCOPED_TRACE(c.title);
        Scene scene;
        AddNewer(scene.registry,
                 {"0007", c.registryGuid, "pci\\ven_8086&dev_100e", c.lower, c.lowerRange, ""});
        scene.tables.interfaces = {WideInterface(4, c.interfaceName)};
        EthInterfaceList list = scene.List();
        // Stops the test on a wrong count, since the checks below access the first element.
        ASSERT_EQ(list.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(list[0].AdapterIndex, 4u);
            EXPECT_STREQ(list[0].AdapterName, c.interfaceName.c_str());
            // The record carries the registry's spelling of the id, {ABC-1} in the third case, and
            // builds TcpKey from it; AdapterName keeps the interface's spelling.
            EXPECT_STREQ(list[0].NetCfgInstanceId, c.registryGuid.c_str());
            EXPECT_STREQ(list[0].DeviceId, "pci\\ven_8086&dev_100e");
            EXPECT_EQ(std::string(list[0].TcpKey), kTcpInterfaces + c.registryGuid);
            EXPECT_EQ(std::string(list[0].W2KClassNetKey), std::string(kNetClassKey) + "\\0007");
        }
    }
}

TEST(InventoryNewerFamily, MergesTheAdapterTableAndPrefersTheDriverDescription) {
    Scene scene;
    AddNewer(scene.registry, {"0001", "{A}", "dev-a", "ethernet", "", "Intel PRO/1000"});
    AddNewer(scene.registry, {"0002", "{B}", "dev-b", "ethernet", "", ""});
    AddNewer(scene.registry, {"0003", "{C}", "dev-c", "ethernet", "", ""});
    scene.tables.interfaces = {WideInterface(2, "X_{A}"), WideInterface(3, "X_{B}"),
                               WideInterface(9, "X_{C}")};
    // Deliberately in another order than the interfaces, without a row for index 9 and with a row
    // 77 that has no interface.
    scene.tables.adapters = {AdapterEntry(3, "Realtek 8139", "10.0.0.2", "10.0.0.138", 0),
                             AdapterEntry(2, "Intel adapter", "192.168.1.5", "192.168.1.1", 1),
                             AdapterEntry(77, "not an interface of the table", "1.1.1.1", "")};
    EthInterfaceList list = scene.List();
    // Three interfaces give three records: row 77 adds none, and the missing row 9 removes none.
    ASSERT_EQ(list.size(), 3u);
    // Interface order is kept, whatever the adapter table's order.
    EXPECT_EQ(list[0].AdapterIndex, 2u);
    // Both sources have a name here, and the class key's DriverDesc beats "Intel adapter" from the
    // table. The next record has no DriverDesc and falls back to the table's text.
    EXPECT_STREQ(list[0].FriendlyName, "Intel PRO/1000");
    EXPECT_STREQ(list[0].IpAddress, "192.168.1.5");
    EXPECT_EQ(list[0].DhcpEnable, 1u);
    EXPECT_STREQ(list[1].FriendlyName, "Realtek 8139");
    EXPECT_STREQ(list[1].Gateway, "10.0.0.138");
    EXPECT_EQ(list[1].DhcpEnable, 0u);
    // Missing from the adapter table: listed with no description and no address.
    EXPECT_EQ(list[2].AdapterIndex, 9u);
    EXPECT_STREQ(list[2].FriendlyName, "");
    EXPECT_STREQ(list[2].IpAddress, "");
    EXPECT_STREQ(list[2].Gateway, "");
}

TEST(InventoryNewerFamily, UnavailableTablesGiveAnEmptyListOrRecordsWithoutAddresses) {
    Scene scene;
    AddNewer(scene.registry, {"0001", "{A}", "dev-a", "ethernet", "", ""});
    scene.tables.interfaces = {WideInterface(2, "X_{A}")};
    scene.tables.adapters = {AdapterEntry(2, "Intel", "192.168.1.5", "192.168.1.1")};
    // The fake still delivers the row for index 2 and just returns false, so the empty address
    // below shows that the return value is respected.
    scene.tables.adaptersAvailable = false;
    EthInterfaceList list = scene.List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].IpAddress, "");
    // Without interfaces there is nothing to build records from, so the result turns from a record
    // without an address into an empty list.
    scene.tables.interfacesAvailable = false;
    EXPECT_TRUE(scene.List().empty());
}

// A route row holds destination, interface index and next hop; destination 0 marks the default
// route.
struct RouteCase {
    const char* title;
    std::vector<platform::RouteRow> routes;
    std::string gateway;
};

TEST(InventoryNewerFamily, GatewayMissingFromTheAdapterTableComesFromTheDefaultRoute) {
    const RouteCase cases[] = {
        {"one default route", {{0, 5, Address(10, 0, 0, 138)}}, "10.0.0.138"},
        {"the later of two rows wins",
         {{0, 5, Address(10, 0, 0, 138)}, {0, 5, Address(10, 0, 0, 1)}},
         "10.0.0.1"},
        {"another interface's default route is ignored",
         {{0, 6, Address(192, 168, 9, 1)},
          {0, 5, Address(10, 0, 0, 138)},
          {0, 6, Address(192, 168, 9, 2)}},
         "10.0.0.138"},
        {"a route that is not the default is ignored",
         {{Address(10, 0, 0, 0), 5, Address(10, 0, 0, 254)}},
         ""},
        {"no routes", {}, ""},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.title);
        Scene scene;
        AddNewer(scene.registry, {"0001", "{A}", "dev-a", "ethernet", "", ""});
        scene.tables.interfaces = {WideInterface(5, "X_{A}")};
        // The gateway is left empty because the routes are consulted just for that case; index 5
        // is what the route rows must match.
        scene.tables.adapters = {AdapterEntry(5, "Intel", "10.0.0.2", "")};
        scene.tables.routes = c.routes;
        EthInterfaceList list = scene.List();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(std::string(list[0].Gateway), c.gateway);
    }
}

TEST(InventoryNewerFamily, ReadsTheConfiguredSettingsOfTheTcpKey) {
    struct Case {
        const char* title;
        std::vector<std::string> ipAddress;  // stored as a multi-string
        std::string expected;
    };
    // The field holds fifteen characters and the terminating zero. One character more, as in
    // 192.168.100.2001, is not cut to a different address that looks valid, but leaves the field
    // empty.
    const Case cases[] = {
        {"first element of a multi-string", {"192.168.1.5", "10.1.1.1"}, "192.168.1.5"},
        {"fifteen characters fit", {"192.168.100.200"}, "192.168.100.200"},
        {"sixteen characters leave the field empty", {"192.168.100.2001"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Scene scene;
        AddNewer(scene.registry, {"0001", "{A}", "dev-a", "ethernet", "", ""});
        scene.registry.SetMulti(kTcpInterfaces + "{A}", "IPAddress", c.ipAddress);
        // Mask and gateway stay the same in each case, so an overlong address is shown not to
        // disturb its neighbours.
        scene.registry.SetMulti(kTcpInterfaces + "{A}", "SubnetMask", {"255.255.255.0"});
        scene.registry.SetMulti(kTcpInterfaces + "{A}", "DefaultGateway", {"192.168.1.1"});
        // The adapter table stays empty: the Reg fields must be filled from the registry without
        // it.
        scene.tables.interfaces = {WideInterface(5, "X_{A}")};
        EthInterfaceList list = scene.List();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(std::string(list[0].RegIpAddress), c.expected);
        EXPECT_STREQ(list[0].RegIpMask, "255.255.255.0");
        EXPECT_STREQ(list[0].RegGateway, "192.168.1.1");
    }
}

TEST(InventoryNewerFamily, FindsAdaptersByIndexInstanceIdAndDeviceId) {
    Scene scene;
    AddNewer(scene.registry, {"0001", "{A}", "pci\\same", "ethernet", "", ""});
    AddNewer(scene.registry, {"0002", "{B}", "PCI\\SAME", "ethernet", "", ""});
    AddNewer(scene.registry, {"0003", "{C}", "pci\\other", "ethernet", "", ""});
    // Interface order puts {B} first while the class keys start with {A}, so the shared device id
    // tells which order decides: index 8 means interface order, index 3 would mean registry order.
    scene.tables.interfaces = {WideInterface(8, "X_{B}"), WideInterface(3, "X_{A}"),
                               WideInterface(4, "X_{C}")};
    // The lookups below work without a preceding Rebuild, whereas TakeFirst finds nothing until
    // Rebuild has run.
    IP_hlp inventory = scene.Inventory();
    EthInterfaceInfo record;
    // Two adapters with the same device id: the first in interface order.
    ASSERT_TRUE(inventory.FindById("pci\\SAME", &record));
    EXPECT_EQ(record.AdapterIndex, 8u);
    // The same function accepts an instance id, here in the other letter case.
    ASSERT_TRUE(inventory.FindById("{c}", &record));
    EXPECT_EQ(record.AdapterIndex, 4u);
    ASSERT_TRUE(inventory.FindByIndex(3, &record));
    EXPECT_STREQ(record.NetCfgInstanceId, "{A}");
    EXPECT_FALSE(inventory.FindByIndex(5, &record));
    EXPECT_FALSE(inventory.FindById("{D}", &record));
    EXPECT_FALSE(inventory.FindById("pci\\none", &record));
}

TEST(InventoryNewerFamily, TakeFirstDrainsTheInventorysOwnListInOrder) {
    Scene scene;
    AddNewer(scene.registry, {"0001", "{A}", "a", "ethernet", "", ""});
    AddNewer(scene.registry, {"0002", "{B}", "b", "ethernet", "", ""});
    scene.tables.interfaces = {WideInterface(8, "X_{B}"), WideInterface(3, "X_{A}")};
    IP_hlp inventory = scene.Inventory();
    EthInterfaceInfo record;
    // A new inventory has an empty list of its own, so there is nothing to take yet.
    EXPECT_FALSE(inventory.TakeFirst(&record));
    inventory.Rebuild();
    ASSERT_TRUE(inventory.TakeFirst(&record));
    EXPECT_EQ(record.AdapterIndex, 8u);
    ASSERT_TRUE(inventory.TakeFirst(&record));
    EXPECT_EQ(record.AdapterIndex, 3u);
    // Taking removes the record, so the third call fails after two adapters.
    EXPECT_FALSE(inventory.TakeFirst(&record));
}

TEST(InventoryNewerFamily, DhcpAndGatewayWritesGoUnderTheTcpKey) {
    Scene scene;
    IP_hlp inventory = scene.Inventory();
    EthInterfaceInfo record;
    // TcpKey is the one member filled in, because the writes find their place by it; no table or
    // class key is needed.
    detection::CopyText(record.TcpKey, kTcpInterfaces + "{A}");
    inventory.SetDhcp(record, true);
    inventory.SetDefaultGateway(record, "");
    const FakeRegistry::Value* dhcp = scene.registry.Get(kTcpInterfaces + "{A}", "EnableDHCP");
    ASSERT_NE(dhcp, nullptr);
    EXPECT_EQ(dhcp->type, platform::kRegDword);
    // The number 1 as a four-byte value, lowest byte first.
    EXPECT_EQ(dhcp->data, (std::vector<unsigned char>{1, 0, 0, 0}));
    const FakeRegistry::Value* gateway =
        scene.registry.Get(kTcpInterfaces + "{A}", "DefaultGateway");
    ASSERT_NE(gateway, nullptr);
    EXPECT_EQ(gateway->type, platform::kRegMultiSz);
    // An empty gateway is still a complete multi-string: the zero of the empty item and the zero
    // that ends the list.
    EXPECT_EQ(gateway->data, (std::vector<unsigned char>{0, 0}));
    // Without a TCP/IP key nothing is written.
    EthInterfaceInfo keyless;
    // The two writes above have been counted already, so the comparison needs this starting value.
    const int writes = scene.registry.writes;
    inventory.SetDhcp(keyless, true);
    inventory.SetDefaultGateway(keyless, "");
    EXPECT_EQ(scene.registry.writes, writes);
}

// The older family: class keys below Services\Class\Net and the device enumeration keys.
const std::string kOlderClass = "System\\CurrentControlSet\\Services\\Class\\Net\\";

// The flag chooses where the device id is stored: as DeviceID below Ndi, or as MatchingDeviceId in
// the class key itself. The inventory has to find either.
void AddOlderAdapter(FakeRegistry& registry, const std::string& name, const std::string& deviceId,
                     bool inNdi) {
    const std::string key = kOlderClass + name;
    if (inNdi) {
        registry.SetText(key + "\\Ndi", "DeviceID", deviceId);
    } else {
        registry.SetText(key, "MatchingDeviceId", deviceId);
    }
    registry.SetText(key + "\\Ndi\\Interfaces", "Lower", "ndis2,ndis3");
    // Lower names no ethernet, so these adapters are listed on the strength of LowerRange.
    registry.SetText(key + "\\Ndi\\Interfaces", "LowerRange", "ethernet");
}

TEST(InventoryOlderFamily, FindsTheTcpKeyThroughTheDeviceBindings) {
    // The path to follow: interface 0000 names the class key Net\0000, whose device id leads to
    // the Enum entries; the entry whose Driver is Net\0000 has Bindings; the first binding,
    // MSTCP\0001, leads to Enum\Network\MSTCP\0001; and the Driver there, NetTrans\0002, names the
    // TCP/IP key.
    Scene scene;
    scene.family = 3;
    AddOlderAdapter(scene.registry, "0000", "PCI\\VEN_10EC&DEV_8139", false);
    // A device of another driver that also claims the id, then ours.
    const std::string other = "Enum\\PCI\\VEN_10EC&DEV_8139\\BUS_00&DEV_09";
    scene.registry.SetText(other, "HardwareID", "PCI\\VEN_10EC&DEV_8139");
    // The id matches, but the driver is Net\0004 and not our Net\0000, so this entry must be
    // passed over.
    scene.registry.SetText(other, "Driver", "Net\\0004");
    const std::string ours = "Enum\\PCI\\VEN_10EC&DEV_8139\\BUS_00&DEV_0A";
    // Here the id stands in CompatibleIDs with more text behind it, while the other device has it
    // whole in HardwareID. This entry must still be the one chosen.
    scene.registry.SetText(ours, "CompatibleIDs", "PCI\\VEN_10EC&DEV_8139&SUBSYS_0");
    // Written with a small n, so the driver comparison has to ignore case.
    scene.registry.SetText(ours, "Driver", "net\\0000");
    scene.registry.SetText(ours + "\\Bindings", "MSTCP\\0003", "");
    scene.registry.SetText(ours + "\\Bindings", "MSTCP\\0001", "");  // listed first
    scene.registry.SetText("Enum\\Network\\MSTCP\\0001", "Driver", "NetTrans\\0002");
    // Following the binding written first would end at NetTrans\0009 and show up in the TcpKey
    // check.
    scene.registry.SetText("Enum\\Network\\MSTCP\\0003", "Driver", "NetTrans\\0009");
    const std::string tcpKey = "System\\CurrentControlSet\\Services\\Class\\NetTrans\\0002";
    scene.registry.SetText(tcpKey, "IPAddress", "192.168.1.10");
    scene.registry.SetText(tcpKey, "IPMask", "255.255.255.0");
    scene.registry.SetText(tcpKey, "DefaultGateway", "192.168.1.1");
    // Family 3 gets its interface names as 8-bit text.
    scene.tables.interfaces = {NarrowInterface(1, "0000")};

    EthInterfaceList list = scene.List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].DeviceId, "PCI\\VEN_10EC&DEV_8139");
    EXPECT_EQ(std::string(list[0].TcpKey), tcpKey);
    EXPECT_STREQ(list[0].RegIpAddress, "192.168.1.10");
    EXPECT_STREQ(list[0].RegIpMask, "255.255.255.0");
    EXPECT_STREQ(list[0].RegGateway, "192.168.1.1");
    // These two fields belong to the newer layout and stay empty here.
    EXPECT_STREQ(list[0].NetCfgInstanceId, "");
    EXPECT_STREQ(list[0].W2KClassNetKey, "");

    // The older family's writes: REG_SZ addresses of eight bytes each.
    IP_hlp inventory = scene.Inventory();
    inventory.SetDhcp(list[0], true);
    const FakeRegistry::Value* address = scene.registry.Get(tcpKey, "IPAddress");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->type, platform::kRegSz);
    EXPECT_EQ(address->data.size(), 8u);
    EXPECT_EQ(address->Text(), "0.0.0.0");
    EXPECT_EQ(scene.registry.Get(tcpKey, "IPMask")->Text(), "0.0.0.0");
}

TEST(InventoryOlderFamily, RootNetDeviceKeySuppliesItsOwnBindingsOrNone) {
    for (bool withBindings : {true, false}) {
        SCOPED_TRACE(withBindings ? "with Bindings" : "without Bindings");
        Scene scene;
        scene.family = 4;
        // The id goes below Ndi and in small letters, while the device key has it in capitals.
        AddOlderAdapter(scene.registry, "0001", "*pnp8387", true);
        // The id stands directly in Enum\Root\Net\0000, with no bus or instance key in between,
        // and this entry has no Driver value to compare.
        scene.registry.SetText("Enum\\Root\\Net\\0000", "CompatibleIDs", "*PNP8387");
        if (withBindings) {
            scene.registry.SetText("Enum\\Root\\Net\\0000\\Bindings", "MSTCP\\0005", "");
            scene.registry.SetText("Enum\\Network\\MSTCP\\0005", "Driver", "NetTrans\\0005");
        }
        scene.tables.interfaces = {WideInterface(2, "0001")};
        EthInterfaceList list = scene.List();
        // The adapter is listed in both rounds; missing bindings cost it the TCP/IP key, not its
        // place.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_STREQ(list[0].DeviceId, "*pnp8387");
        EXPECT_EQ(std::string(list[0].TcpKey),
                  withBindings ? "System\\CurrentControlSet\\Services\\Class\\NetTrans\\0005" : "");
        IP_hlp inventory = scene.Inventory();
        const int writes = scene.registry.writes;
        inventory.SetDhcp(list[0], true);
        // Two writes are the address and the mask. Without a TCP/IP key there is no place to write
        // to, so the count stays the same.
        EXPECT_EQ(scene.registry.writes, writes + (withBindings ? 2 : 0));
    }
}

TEST(InventoryOlderFamily, WithoutADeviceIdNoDeviceKeyIsGuessed) {
    Scene scene;
    scene.family = 2;
    // The class key marks the adapter as Ethernet but holds no device id in either place.
    scene.registry.SetText(kOlderClass + "0002\\Ndi\\Interfaces", "Lower", "ethernet");
    // A complete chain to NetTrans\0005 is laid out, so picking any device key for want of an id
    // would produce a TcpKey and fail the last check.
    scene.registry.SetText("Enum\\Root\\Net\\0000", "CompatibleIDs", "*PNP8387");
    scene.registry.SetText("Enum\\Root\\Net\\0000\\Bindings", "MSTCP\\0005", "");
    scene.registry.SetText("Enum\\Network\\MSTCP\\0005", "Driver", "NetTrans\\0005");
    scene.tables.interfaces = {WideInterface(2, "0002")};
    EthInterfaceList list = scene.List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].TcpKey, "");
}

TEST(InventoryNames, NamesAreConvertedByFamily) {
    struct Case {
        const char* title;
        int family;
        platform::InterfaceRow row;
        std::string expected;
    };
    // Longer than the 127-character limit, so the two conversions give visibly different results.
    const std::string longName(200, 'n');
    const Case cases[] = {
        {"Windows 98 takes 8-bit text whole", 3, NarrowInterface(1, longName), longName},
        {"UTF-16 names are cut to 127 characters", 7, WideInterface(1, longName),
         longName.substr(0, 127)},
        {"UTF-16 low bytes", 6, WideInterface(1, "eth0"), "eth0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Scene scene;
        scene.family = c.family;
        scene.tables.source = platform::AdapterDataSource::Kernel;
        // The fake finds devices by exact name. A wrongly converted name finds none, and the list
        // stays empty.
        scene.tables.devices[c.expected] = {true, "pci:v8086", "{x}"};
        scene.tables.interfaces = {c.row};
        EthInterfaceList list = scene.List();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(std::string(list[0].AdapterName), c.expected);
    }
}

TEST(InventoryKernelTables, ListsWhatTheKernelCallsEthernetWithoutTouchingTheRegistry) {
    Scene scene;
    // Family 0 is neither Windows family, so it must be the data source that makes the inventory
    // ask the device facts.
    scene.family = 0;
    scene.tables.source = platform::AdapterDataSource::Kernel;
    scene.tables.devices["eth0"] = {true, "pci:v00008086d0000100E", "{eth0}"};
    scene.tables.devices["wlan0"] = {false, "", "{wlan0}"};
    // The three interfaces cover the outcomes: eth0 is Ethernet, wlan0 is known but not Ethernet,
    // and gone has no device facts, so its lookup fails. The last two are dropped.
    scene.tables.interfaces = {WideInterface(2, "eth0"), WideInterface(3, "wlan0"),
                               WideInterface(4, "gone")};
    scene.tables.adapters = {AdapterEntry(2, "eth0", "10.0.0.2", "")};
    // The adapter row has no gateway, so the default route of interface 2 supplies it, as in the
    // newer Windows family.
    scene.tables.routes = {{0, 2, Address(10, 0, 0, 138)}};
    EthInterfaceList list = scene.List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].DeviceId, "pci:v00008086d0000100E");
    EXPECT_STREQ(list[0].NetCfgInstanceId, "{eth0}");
    EXPECT_STREQ(list[0].Gateway, "10.0.0.138");
    EXPECT_STREQ(list[0].TcpKey, "");
    EXPECT_EQ(scene.registry.writes, 0);
    IP_hlp inventory = scene.Inventory();
    // Kernel data counts as the newer layout although the family is 0.
    EXPECT_TRUE(inventory.NewerLayout());
}

TEST(InventoryKernelTables, CardsComeFirstThenVirtualCablesThenBridgePorts) {
    Scene scene;
    scene.family = 0;
    scene.tables.source = platform::AdapterDataSource::Kernel;
    // Interface order: bridge ports and cables before the card, as a container host has them.
    const struct {
        std::uint32_t index;
        const char* name;
        int rank;
    } adapters[] = {{3, "vethA", platform::kRankEnslaved},
                    {4, "vethB", platform::kRankVirtual},
                    {5, "vethC", platform::kRankEnslaved},
                    {9, "eth0", platform::kRankDevice},
                    {12, "vethD", platform::kRankVirtual}};
    for (const auto& a : adapters) {
        platform::DeviceFacts facts{true, std::string("veth#") + a.name,
                                    std::string("{") + a.name + "}", a.rank};
        scene.tables.devices[a.name] = facts;
        scene.tables.interfaces.push_back(WideInterface(a.index, a.name));
    }
    std::vector<std::string> order;
    for (const EthInterfaceInfo& record : scene.List()) order.push_back(record.AdapterName);
    // Sorted by rank, with interface order kept within a rank: eth0 moves from index 9 to the
    // front, then vethB (4) before vethD (12), then vethA (3) before vethC (5).
    EXPECT_EQ(order, (std::vector<std::string>{"eth0", "vethB", "vethD", "vethA", "vethC"}));
}

TEST(InventoryKernelTables, TheOlderIdentifierNamesAnAdapterOnlyWhereItIsUnique) {
    Scene scene;
    scene.family = 0;
    scene.tables.source = platform::AdapterDataSource::Kernel;
    const struct {
        std::uint32_t index;
        const char* name;
        // The part before the # is the older form and may be shared by several cards; the address
        // after it makes the whole unique.
        const char* id;
    } adapters[] = {{2, "eth0", "pci:v8086d100E#52:54:00:00:00:01"},
                    {3, "eth1", "pci:v8086d100E#52:54:00:00:00:02"},
                    {4, "veth0", "veth#0a:00:00:00:00:07"},
                    {5, "eth2", "pci:v10ECd8168#52:54:00:00:00:03"}};
    for (const auto& a : adapters) {
        scene.tables.devices[a.name] = {true, a.id, std::string("{") + a.name + "}"};
        scene.tables.interfaces.push_back(WideInterface(a.index, a.name));
    }
    IP_hlp inventory = scene.Inventory();
    // The older form counts just when one adapter has it: pci:v8086d100E fits eth0 and eth1 and is
    // refused, while pci:v10ECd8168 fits eth2 alone. It must equal the whole part before the #, so
    // the shortened pci:v10ECd81 finds nothing.
    const struct {
        const char* identifier;
        std::uint32_t index;  // 0: not found
    } cases[] = {
        {"pci:v8086d100E#52:54:00:00:00:02", 3},  // the unique form
        {"PCI:V8086D100E#52:54:00:00:00:01", 2},  // ignoring case
        {"pci:v8086d100E", 0},                    // two cards of one model: ambiguous
        {"veth", 4},                              // older form, one veth only
        {"pci:v10ECd8168", 5},                    // older form, one card of that model
        {"pci:v10ECd81", 0},                      // a prefix is no identifier
        {"52:54:00:00:00:03", 0},                 // nor is the address alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EthInterfaceInfo record;
        const bool found = inventory.FindById(c.identifier, &record);
        EXPECT_EQ(found, c.index != 0);
        // The record is looked at after a hit alone, since a failed search has no adapter to
        // compare.
        if (found) {
            EXPECT_EQ(record.AdapterIndex, c.index);
        }
    }
}

}  // namespace
}  // namespace detection_test
