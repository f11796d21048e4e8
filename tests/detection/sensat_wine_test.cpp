// Sensat.dll against the system's real IP Helper tables and the real registry, seeded with the
// network adapter class keys that Windows would hold for the system's adapters.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/ip_address.h"
#include "common/registry_helper.h"
#include "platform/library.h"
#include "platform/net_tables.h"
#include "platform/registry.h"
#include "sensat.h"

namespace {

using SensatFunction = int (*)(const char*, const char*, char*);
using ListFunction = int (*)(EthCardEntry*);

// Seeding and removal both build their paths from this key, so they reach the same sub keys.
const char kClassKey[] =
    "System\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

// Keeps what was written for one adapter, so the test can compare it with the library's answers.
// The classSub is kept so that the destructor can find the key again.
struct SeededAdapter {
    std::uint32_t index;
    std::string guid;
    std::string deviceId;
    std::string description;
    std::string classSub;
};

// The interfaces of the real table whose names carry a GUID, as the newer family's look-up
// expects, and the class keys written for them.
class SeededClassKeys {
  public:
    // If the interface table cannot be read, adapters stays empty and the test is skipped rather
    // than failed.
    SeededClassKeys() {
        std::vector<platform::InterfaceRow> rows;
        if (!platform::SystemNetTables().InterfaceTable(&rows)) return;
        int n = 0;
        for (const platform::InterfaceRow& row : rows) {
            std::string name;
            // The raw name is made of two-byte characters, and the low byte of each is kept: the
            // bytes 7B 00 41 00 give "{A". The loop ends at the first zero low byte or after 127
            // characters.
            for (std::size_t unit = 0; unit < 127 && row.rawName[2 * unit] != 0; ++unit) {
                name.push_back(static_cast<char>(row.rawName[2 * unit]));
            }
            // The name is cut from the brace on, so "\DEVICE\TCPIP_{...}" leaves the bare GUID. A
            // row without a brace gets no key and is not expected in the library's list either.
            const std::size_t brace = name.find('{');
            if (brace == std::string::npos) continue;
            // The counter rises only for rows that are kept, which gives the sub keys "9100",
            // "9101" and so on. The index in the device id and the description makes both
            // different for each interface.
            SeededAdapter adapter{row.index, name.substr(brace),
                                  "kit_test\\wine_adapter_" + std::to_string(row.index),
                                  "Kit test adapter " + std::to_string(row.index),
                                  "9" + std::to_string(100 + n++)};
            const std::string key = std::string(kClassKey) + "\\" + adapter.classSub;
            Write(key, "NetCfgInstanceId", adapter.guid);
            Write(key, "MatchingDeviceId", adapter.deviceId);
            Write(key, "DriverDesc", adapter.description);
            // Ethernet is the second entry of a list here, so the adapter must be recognised
            // although the value is not that word alone.
            Write(key + "\\Ndi\\Interfaces", "LowerRange", "ndis5,ethernet");
            // A failed write is reported but does not stop the loop, so the adapter is recorded
            // even then and its partly written key is removed at the end.
            adapters.push_back(adapter);
        }
    }
    // Runs also when the test leaves early through a failed assertion or a skip, so the seeded
    // keys do not stay in the real registry. The whole tree goes, because each key has the
    // Ndi\Interfaces key below it.
    ~SeededClassKeys() {
        for (const SeededAdapter& adapter : adapters) {
            platform::RegDeleteTree(platform::kHkeyLocalMachine,
                                    (std::string(kClassKey) + "\\" + adapter.classSub).c_str());
        }
    }
    std::vector<SeededAdapter> adapters;

  private:
    static void Write(const std::string& key, const char* name, const std::string& text) {
        // The size counts the closing zero, which belongs to a registry text.
        EXPECT_TRUE(common::RegistryHelper::WriteValue(
            platform::kHkeyLocalMachine, key.c_str(), name, text.c_str(),
            static_cast<std::uint32_t>(text.size() + 1), platform::kRegSz))
            << key << " " << name;
    }
};

// The members are initialised in the order they are declared, so library must stay first: the two
// look-ups below use it. The function pointers are valid only while this object lives, since its
// destructor unloads the library.
struct Sensat {
    platform::LibraryHandle library = platform::LoadSharedLibrary(SENSAT_LIBRARY_PATH);
    SensatFunction locate =
        reinterpret_cast<SensatFunction>(platform::FindExport(library, "Sensat"));
    ListFunction list =
        reinterpret_cast<ListFunction>(platform::FindExport(library, "GetEthCardList"));
    ~Sensat() { platform::FreeSharedLibrary(library); }
};

// The adapter table's view of an interface: address and gateway (else the default route).
void AddressOf(std::uint32_t index, std::string* ip, std::string* gateway) {
    // The strings are written only when a matching row is found, so the caller passes them in
    // empty. An adapter row without a gateway leads on to the route table.
    std::vector<platform::AdapterRow> adapters;
    platform::SystemNetTables().AdapterTable(&adapters);
    for (const platform::AdapterRow& row : adapters) {
        if (row.index != index) continue;
        *ip = row.ipAddress;
        *gateway = row.gateway;
    }
    if (!gateway->empty()) return;
    std::vector<platform::RouteRow> routes;
    platform::SystemNetTables().RouteTable(&routes);
    for (const platform::RouteRow& route : routes) {
        // A destination of 0 marks the default route, and only one that leaves through this
        // interface counts.
        if (route.destination != 0 || route.interfaceIndex != index) continue;
        const auto* b = reinterpret_cast<const unsigned char*>(&route.nextHop);
        *gateway = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) +
                   "." + std::to_string(b[3]);
    }
}

// A number that keeps this run's keys apart from another run's.
unsigned RunNumber() {
    return static_cast<unsigned>(std::random_device()() % 1000000);
}

TEST(SensatOnTheRealTables, ListsTheSeededAdaptersAndFindsTheirGateway) {
    // Declared before the library object, so the library is unloaded first and the keys are
    // removed after it.
    SeededClassKeys seeded;
    if (seeded.adapters.empty()) {
        GTEST_SKIP() << "the interface table holds no adapter with a GUID name";
    }
    Sensat sensat;
    ASSERT_NE(sensat.library, nullptr) << platform::LastLibraryError();
    ASSERT_NE(sensat.locate, nullptr);
    ASSERT_NE(sensat.list, nullptr);

    static char names[SENSAT_MAX_ETH_CARDS][SENSAT_DISPLAY_NAME_SIZE];
    static char indexes[SENSAT_MAX_ETH_CARDS][SENSAT_INDEX_SIZE];
    static char ids[SENSAT_MAX_ETH_CARDS][SENSAT_DEVICE_ID_SIZE];
    EthCardEntry entries[SENSAT_MAX_ETH_CARDS];
    // An entry only points at the three text buffers, so they must be set up before the call and
    // outlive the reading of the results.
    for (int i = 0; i < SENSAT_MAX_ETH_CARDS; ++i) entries[i] = {names[i], indexes[i], ids[i]};
    const int count = sensat.list(entries);
    // This is fatal because the loop below uses the same position in both lists. It also relies on
    // the library listing adapters in the order of the interface table, which is the order they
    // were seeded in.
    ASSERT_EQ(count, static_cast<int>(seeded.adapters.size()));

    const SeededAdapter* ready = nullptr;
    std::string readyGateway;
    for (int i = 0; i < count; ++i) {
        const SeededAdapter& adapter = seeded.adapters[i];
        std::string ip, gateway;
        AddressOf(adapter.index, &ip, &gateway);
        const std::string expected =
            adapter.description + (common::IsValidIp(ip.c_str()) ? " (" + ip + ")" : "");
        EXPECT_EQ(std::string(names[i]), expected);
        EXPECT_EQ(std::string(indexes[i]), std::to_string(static_cast<int>(adapter.index)));
        EXPECT_EQ(std::string(ids[i]), adapter.deviceId);
        // The first adapter with both an address and a gateway serves for the searches below. The
        // pointer stays good because the seeded list no longer grows.
        if (ready == nullptr && common::IsValidIp(ip.c_str()) &&
            common::IsValidIp(gateway.c_str())) {
            ready = &adapter;
            readyGateway = gateway;
        }
    }
    // The checks of the list have already run by now; only the search for a gateway is skipped.
    if (ready == nullptr) {
        GTEST_SKIP() << "no adapter of this system has an address and a gateway to find";
    }
    // The same adapter must be found by its GUID and by its device id. The buffer is new in each
    // round, so the second search cannot pass on the first one's answer.
    for (const std::string& identifier : {ready->guid, ready->deviceId}) {
        SCOPED_TRACE(identifier);
        char address[SENSAT_ADDRESS_SIZE] = {};
        EXPECT_EQ(sensat.locate(nullptr, identifier.c_str(), address), SENSAT_OK);
        EXPECT_EQ(std::string(address), readyGateway);
    }

    // Index mode, as the launcher calls it: the saved interface index below the sub key.
    const std::string subKey = "TelluraKitTest\\Sensat" + std::to_string(RunNumber());
    // The library is given only the middle of this path: for
    // "Software\TelluraKitTest\Sensat42\CpeCnf" it gets "TelluraKitTest\Sensat42". The two have to
    // be changed together.
    const std::string keyPath = "Software\\" + subKey + "\\CpeCnf";
    const std::string index = std::to_string(static_cast<int>(ready->index));
    ASSERT_TRUE(common::RegistryHelper::WriteValue(
        platform::kHkeyLocalMachine, keyPath.c_str(), "DeviceId", index.c_str(),
        static_cast<std::uint32_t>(index.size() + 1), platform::kRegSz));
    char address[SENSAT_ADDRESS_SIZE] = {};
    EXPECT_EQ(sensat.locate(subKey.c_str(), nullptr, address), SENSAT_OK);
    EXPECT_EQ(std::string(address), readyGateway);
    char saved[64] = {};
    // Goes in as the room in the buffer. The value is read back to show that a successful search
    // leaves the saved index as it was.
    std::uint32_t size = sizeof saved;
    EXPECT_TRUE(common::RegistryHelper::ReadValue(platform::kHkeyLocalMachine, keyPath.c_str(),
                                                  "DeviceId", saved, &size, nullptr));
    EXPECT_EQ(std::string(saved), index);
    // Removes this run's own key and leaves the shared parent, below which another run may have
    // its keys.
    platform::RegDeleteTree(platform::kHkeyLocalMachine, ("Software\\" + subKey).c_str());
}

}  // namespace
