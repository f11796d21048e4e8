// The Ethernet adapter inventory: the PC's Ethernet adapters rebuilt from the OS tables and the
// adapters' settings, and the few writes that switch an adapter to DHCP.
#include "detection/ip_hlp.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/ip_address.h"
#include "detection/text_util.h"

namespace detection {

// The class key of network adapters. LookUpNewer walks its sub keys to find the one whose
// NetCfgInstanceId matches an interface.
const char kNetClassKey[] =
    "System\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

namespace {

constexpr platform::RegKey kMachine = platform::kHkeyLocalMachine;
constexpr int kFamilyWindows98 = 3;
// Families from this one on keep adapter settings per instance GUID; lower ones are followed
// through the Enum and Class keys.
constexpr int kFirstNewerFamily = 6;
// The older family's device key paths must fit this room.
constexpr std::size_t kOlderKeyPathMax = 127;

}  // namespace

// Reads at most `maxChars` characters plus a terminator and returns the text up to its first zero,
// so a multi-string yields only its first element. On failure `out` keeps its old content, which
// callers must allow for.
bool ReadRegistryText(RegistryAccess& registry, platform::RegKey root, const std::string& key,
                      const char* valueName, std::size_t maxChars, std::string* out) {
    std::vector<char> buffer(maxChars + 1, '\0');
    std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
    if (!registry.ReadValue(root, key.c_str(), valueName, buffer.data(), &size, nullptr)) {
        return false;
    }
    // A stored text need not carry its terminator; never read past what was returned.
    std::size_t used = size < buffer.size() ? size : buffer.size();
    // The three bytes "Net" without a zero and the four bytes with one both give "Net".
    out->assign(buffer.data(), strnlen(buffer.data(), used));
    return true;
}

// The parameter has been moved from by the time the family is needed, so `family_` is set by
// calling the member; `classifyFamily_` must therefore be declared before `family_` in the class.
// An empty function would throw here. Family and data source are fixed from now on, although
// LookUpAdapterKeys classifies again for itself.
IP_hlp::IP_hlp(platform::NetTables& tables, RegistryAccess& registry,
               std::function<int()> classifyFamily)
    : tables_(tables),
      registry_(registry),
      classifyFamily_(std::move(classifyFamily)),
      family_(classifyFamily_()),
      source_(tables.DataSource()) {}

// Decides the value names and types used for an adapter's settings: "SubnetMask" or "IPMask",
// multi-string or plain string, and whether DHCP has its own switch. Kernel data counts as newer
// whatever the family is.
bool IP_hlp::NewerLayout() const {
    return source_ == platform::AdapterDataSource::Kernel || family_ >= kFirstNewerFamily;
}

// Turns the raw name into 8-bit text. Apart from Windows 98 the room holds two-byte units, of
// which only the low byte is kept; that loses nothing for ASCII names.
std::string IP_hlp::InterfaceName(const platform::InterfaceRow& row) const {
    std::string name;
    if (family_ == kFamilyWindows98) {
        // Windows 98 hands the name over as 8-bit text in the same room.
        name.assign(reinterpret_cast<const char*>(row.rawName),
                    strnlen(reinterpret_cast<const char*>(row.rawName), sizeof row.rawName - 1));
        return name;
    }
    // The bytes 'E', 0, 't', 0, 0, 0 give "Et". The bound limits the name to 127 characters when
    // no zero unit ends it.
    for (std::size_t unit = 0; unit < 127; ++unit) {
        unsigned char low = row.rawName[2 * unit];
        if (low == 0) break;
        name.push_back(static_cast<char>(low));
    }
    return name;
}

// Works in two passes. The first makes a record for each Ethernet interface, with its identifiers
// and stored settings; the second adds the current addresses from the adapter table, joined by
// interface index. The result is a snapshot, so FindByIndex and FindById build a new one at each
// call.
void IP_hlp::CreateEthInterfaceInfoList(EthInterfaceList* list) {
    list->clear();
    std::vector<platform::InterfaceRow> interfaces;
    if (!tables_.InterfaceTable(&interfaces) || interfaces.empty()) return;

    const bool fromKernel = source_ == platform::AdapterDataSource::Kernel;
    for (const platform::InterfaceRow& row : interfaces) {
        EthInterfaceInfo record;
        const std::string name = InterfaceName(row);
        if (fromKernel) {
            platform::DeviceFacts facts;
            // Interfaces that are unknown to the kernel tables or not Ethernet get no record, just
            // as a false LookUpAdapterKeys drops them in the other branch.
            if (!tables_.Device(name, &facts) || !facts.ethernet) continue;
            CopyText(record.DeviceId, facts.deviceId);
            CopyText(record.NetCfgInstanceId, facts.instanceId);
            record.Rank = facts.rank;
        } else {
            AdapterKeys keys;
            if (!LookUpAdapterKeys(name.c_str(), &keys)) continue;
            CopyText(record.DeviceId, keys.DeviceId);
            CopyText(record.NetCfgInstanceId, keys.NetCfgInstanceId);
            CopyText(record.TcpKey, keys.TcpKey);
            CopyText(record.W2KClassNetKey, keys.W2KClassNetKey);
        }
        record.AdapterIndex = row.index;
        CopyText(record.AdapterName, name);
        // Only the registry branch fills TcpKey, so kernel records skip these reads. RegIpValue
        // empties its target first, so a missing or overlong value leaves an empty text.
        if (record.TcpKey[0] != '\0') {
            RegIpValue(record.TcpKey, "IPAddress", record.RegIpAddress, false);
            RegIpValue(record.TcpKey, NewerLayout() ? "SubnetMask" : "IPMask", record.RegIpMask,
                       false);
            RegIpValue(record.TcpKey, "DefaultGateway", record.RegGateway, false);
        }
        list->push_back(record);
    }

    std::vector<platform::AdapterRow> adapters;
    // Without the adapter table the records keep what the first pass found, in interface order.
    if (!tables_.AdapterTable(&adapters)) return;
    for (const platform::AdapterRow& adapter : adapters) {
        EthInterfaceInfo* record = nullptr;
        for (EthInterfaceInfo& candidate : *list) {
            if (candidate.AdapterIndex == adapter.index) {
                record = &candidate;
                break;
            }
        }
        // An adapter without a record was rejected in the first pass, so its row is dropped.
        if (record == nullptr) continue;
        CopyText(record->IpAddress, adapter.ipAddress);
        CopyText(record->Gateway, adapter.gateway);
        record->DhcpEnable = adapter.dhcpEnabled;
        record->AddressStamp = adapter.addressStamp;
        CopyText(record->FriendlyName, adapter.description);
        // The driver's own description replaces the table's text when it can be read; otherwise
        // the table's text stays.
        if (!fromKernel && NewerLayout()) {
            std::string description;
            if (ReadRegistryText(registry_, kMachine, record->W2KClassNetKey, "DriverDesc", 255,
                                 &description)) {
                CopyText(record->FriendlyName, description);
            }
        }
        // The adapter table may name no gateway while the route table still has a default route
        // through this interface.
        if (record->Gateway[0] == '\0')
            GetDefaultRouteGateway(record->AdapterIndex, record->Gateway);
    }
    // Cards first, then virtual cables, bridge ports last; interface order within each, so
    // the bounded adapter list never loses a card to a crowd of container cables.
    std::stable_sort(
        list->begin(), list->end(),
        [](const EthInterfaceInfo& a, const EthInterfaceInfo& b) { return a.Rank < b.Rank; });
}

// Hands out the records of `own_` one by one, removing each as it goes. When none is left,
// `record` is not touched.
bool IP_hlp::TakeFirst(EthInterfaceInfo* record) {
    if (own_.empty()) return false;
    *record = own_.front();
    own_.pop_front();
    return true;
}

// Fills `keys` from the registry layout of the current family and tells whether the adapter is
// Ethernet. The keys are reset first, but a false result can still leave some of them filled, so
// callers must test the result before using them.
bool IP_hlp::LookUpAdapterKeys(const char* interfaceName, AdapterKeys* keys) {
    *keys = AdapterKeys();
    const std::string name = interfaceName == nullptr ? "" : interfaceName;
    if (classifyFamily_() >= kFirstNewerFamily) {
        LookUpNewer(name, keys);
    } else {
        LookUpOlder(name, keys);
    }
    return keys->ethernet;
}

// An adapter counts as Ethernet when either value contains the word in any letter case. `readBoth`
// only decides whether "LowerRange" is still read after "Lower" has matched; the result is the
// same either way.
bool IP_hlp::LowerNamesEthernet(const std::string& interfacesKey, bool readBoth) {
    bool ethernet = false;
    for (const char* valueName : {"Lower", "LowerRange"}) {
        std::string lower;
        if (ReadRegistryText(registry_, kMachine, interfacesKey, valueName, 255, &lower) &&
            UpperAscii(lower).find("ETHERNET") != std::string::npos) {
            ethernet = true;
            if (!readBoth) break;
        }
    }
    return ethernet;
}

// Finds the adapter's class key by its instance GUID, then derives the key of its TCP/IP settings
// from the stored GUID.
void IP_hlp::LookUpNewer(const std::string& name, AdapterKeys* keys) {
    const std::size_t brace = name.find('{');
    if (brace == std::string::npos) return;
    // A name such as "TCPIP_{1A2B}" is reduced to "{1A2B}", the form in which NetCfgInstanceId is
    // stored. A name without a brace leaves the keys empty and so counts as not Ethernet.
    const std::string guid = name.substr(brace);

    for (const std::string& classKey : registry_.SubKeyPaths(kMachine, kNetClassKey)) {
        std::string instance;
        if (!ReadRegistryText(registry_, kMachine, classKey, "NetCfgInstanceId", 127, &instance) ||
            !EqualsIgnoringCase(instance, guid)) {
            continue;
        }
        CopyText(keys->W2KClassNetKey, classKey);
        std::string deviceId;
        if (ReadRegistryText(registry_, kMachine, classKey, "MatchingDeviceId", 255, &deviceId)) {
            CopyText(keys->DeviceId, deviceId);
        }
        if (ReadRegistryText(registry_, kMachine, classKey, "NetCfgInstanceId", 255, &instance)) {
            CopyText(
                keys->TcpKey,
                "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\" + instance);
            CopyText(keys->NetCfgInstanceId, instance);
        }
        // Only a match that names Ethernet ends the search. After any other match the loop goes
        // on, and a later match overwrites the fields copied here.
        if (LowerNamesEthernet(classKey + "\\ndi\\Interfaces", false)) {
            keys->ethernet = true;
            return;
        }
    }
}

// Here the interface name is itself the sub key of the Net class: "0000" leads to the class key
// ending in "Net\0000", and the same "Net\0000" is what the device's Driver value must hold.
void IP_hlp::LookUpOlder(const std::string& name, AdapterKeys* keys) {
    const std::string classKey = "System\\CurrentControlSet\\Services\\Class\\Net\\" + name;
    const std::string driverName = "Net\\" + name;

    std::string deviceId;
    // The Ndi sub key is read only when the class key has no identifier. If both fail, DeviceId
    // stays empty and FindTcpBindingKey finds nothing.
    if (ReadRegistryText(registry_, kMachine, classKey, "MatchingDeviceId", 255, &deviceId) ||
        ReadRegistryText(registry_, kMachine, classKey + "\\Ndi", "DeviceID", 255, &deviceId)) {
        CopyText(keys->DeviceId, deviceId);
    }
    CopyText(keys->TcpKey, FindTcpBindingKey(keys->DeviceId, driverName.c_str()));

    // A name too long for the key path room is not an adapter of ours: skip it rather than
    // test a cut path that would name another key.
    const std::string interfacesKey = classKey + "\\Ndi\\Interfaces";
    // The fixed parts take 59 characters, which leaves 68 for the name. On return `ethernet` is
    // still false, so the caller drops the adapter.
    if (interfacesKey.size() > kOlderKeyPathMax) return;
    keys->ethernet = LowerNamesEthernet(interfacesKey, true);
}

// Follows a chain of keys: the device identifier leads to the device's Enum key, the first value
// name under its Bindings to a network component, and that component's Driver value to the
// settings key. Any missing link gives an empty string. A binding "MSTCP\0000" whose driver is
// "NetTrans\0000" ends at "System\CurrentControlSet\Services\Class\NetTrans\0000".
std::string IP_hlp::FindTcpBindingKey(const char* deviceId, const char* driverName) {
    if (NewerLayout()) return std::string();
    const std::string id = deviceId == nullptr ? "" : deviceId;
    // Without a device identifier every device would "contain" it: no key can be told apart.
    if (id.empty()) return std::string();
    const std::string upperId = UpperAscii(id);

    std::string deviceKey;
    const std::size_t slash = id.find('\\');
    if (slash != std::string::npos) {
        // The part before the first backslash names the enumerator: "PCI\VEN_10EC" is searched
        // under "Enum\PCI", two levels down.
        const std::string enumerator = "Enum\\" + id.substr(0, slash);
        for (const std::string& level1 : registry_.SubKeyPaths(kMachine, enumerator.c_str())) {
            for (const std::string& level2 : registry_.SubKeyPaths(kMachine, level1.c_str())) {
                std::string ids;
                bool candidate =
                    (ReadRegistryText(registry_, kMachine, level2, "CompatibleIDs", 1023, &ids) &&
                     ids.find(upperId) != std::string::npos) ||
                    (ReadRegistryText(registry_, kMachine, level2, "HardwareID", 1023, &ids) &&
                     ids.find(upperId) != std::string::npos);
                if (!candidate) continue;
                std::string driver;
                // Two cards of the same model share their identifiers, so the driver name must
                // match as well to tell them apart.
                if (ReadRegistryText(registry_, kMachine, level2, "Driver", 255, &driver) &&
                    EqualsIgnoringCase(driver, driverName == nullptr ? "" : driverName)) {
                    deviceKey = level2;
                    break;
                }
            }
            // The inner break leaves only the second level; this one ends the whole search.
            if (!deviceKey.empty()) break;
        }
    } else {
        // An identifier without a backslash is looked up among the root-enumerated network
        // devices. The first key that lists it decides, and `driverName` plays no part.
        for (const std::string& key : registry_.SubKeyPaths(kMachine, "Enum\\Root\\Net")) {
            std::string ids;
            if (ReadRegistryText(registry_, kMachine, key, "CompatibleIDs", 1023, &ids) &&
                UpperAscii(ids).find(upperId) != std::string::npos) {
                deviceKey = key;
                break;
            }
        }
    }
    if (deviceKey.empty()) return std::string();

    std::string binding;
    if (!registry_.FirstValueName(kMachine, (deviceKey + "\\Bindings").c_str(), &binding)) {
        return std::string();
    }
    std::string driver;
    if (!ReadRegistryText(registry_, kMachine, "Enum\\Network\\" + binding, "Driver", 255,
                          &driver)) {
        return std::string();
    }
    return "System\\CurrentControlSet\\Services\\Class\\" + driver;
}

// Destination 0 marks a default route. When the interface has none, `gateway` is left as it was.
bool IP_hlp::GetDefaultRouteGateway(std::uint32_t interfaceIndex, char (&gateway)[16]) {
    std::vector<platform::RouteRow> routes;
    if (!tables_.RouteTable(&routes)) return false;
    bool found = false;
    for (const platform::RouteRow& route : routes) {
        if (route.destination != 0 || route.interfaceIndex != interfaceIndex) continue;
        CopyText(gateway, DottedAddress(route.nextHop));  // the last such row wins
        found = true;
    }
    return found;
}

bool IP_hlp::FindByIndex(std::uint32_t interfaceIndex, EthInterfaceInfo* record) {
    EthInterfaceList list;
    CreateEthInterfaceInfoList(&list);
    for (const EthInterfaceInfo& candidate : list) {
        if (candidate.AdapterIndex == interfaceIndex) {
            *record = candidate;
            return true;
        }
    }
    return false;
}

// An identifier that starts with a brace is compared with the instance GUIDs, any other with the
// device identifiers, and the first match wins. With kernel data, a device identifier that matches
// nothing gets a second try without the address part. `record` is written only on success.
bool IP_hlp::FindById(const char* identifier, EthInterfaceInfo* record) {
    if (identifier == nullptr) return false;
    EthInterfaceList list;
    CreateEthInterfaceInfoList(&list);
    const bool byInstance = identifier[0] == '{';
    for (const EthInterfaceInfo& candidate : list) {
        if (EqualsIgnoringCase(identifier,
                               byInstance ? candidate.NetCfgInstanceId : candidate.DeviceId)) {
            *record = candidate;
            return true;
        }
    }
    if (byInstance || source_ != platform::AdapterDataSource::Kernel) return false;
    // The older Linux form without the adapter's address still names an adapter, but only
    // one: where several share it, watching the first would be a guess.
    const EthInterfaceInfo* only = nullptr;
    for (const EthInterfaceInfo& candidate : list) {
        const std::string id = candidate.DeviceId;
        // Searching from the end cuts off only the last part, so an earlier separator stays in the
        // compared text.
        const std::size_t mark = id.rfind(platform::kDeviceIdSeparator);
        if (mark == std::string::npos || !EqualsIgnoringCase(identifier, id.substr(0, mark))) {
            continue;
        }
        // A second adapter with the same shortened identifier makes the answer ambiguous, so
        // nothing is returned rather than the first one.
        if (only != nullptr) return false;
        only = &candidate;
    }
    if (only == nullptr) return false;
    *record = *only;
    return true;
}

// Reads or writes one address text, depending on `write`; `text` is the source when writing and
// the target when reading.
bool IP_hlp::RegIpValue(const char* key, const char* valueName, char (&text)[16], bool write) {
    if (write) {
        char data[17] = {};  // the text, then two zero bytes: a one-element multi-string
        CopyText(data, sizeof data - 1, text);
        const std::uint32_t size = static_cast<std::uint32_t>(std::strlen(data) + 2);
        return registry_.WriteValue(kMachine, key, valueName, data, size,
                                    NewerLayout() ? platform::kRegMultiSz : platform::kRegSz);
    }
    text[0] = '\0';
    std::string value;
    if (!ReadRegistryText(registry_, kMachine, key, valueName, 1023, &value)) return false;
    // A multi-string yields its first element: the read stops at the first zero.
    if (value.size() > 15) return false;
    CopyText(text, value);
    return true;
}

// In the newer layout DHCP is a number that is set to 1 or 0. The older layout has no such switch
// here: zero address and mask turn DHCP on, and turning it off writes nothing. Write results are
// not reported to the caller.
void IP_hlp::SetDhcp(const EthInterfaceInfo& record, bool on) {
    if (record.TcpKey[0] == '\0') return;
    if (NewerLayout()) {
        const std::uint32_t enable = on ? 1 : 0;
        registry_.WriteValue(kMachine, record.TcpKey, "EnableDHCP", &enable, sizeof enable,
                             platform::kRegDword);
    } else if (on) {
        registry_.WriteValue(kMachine, record.TcpKey, "IPAddress", "0.0.0.0", 8, platform::kRegSz);
        registry_.WriteValue(kMachine, record.TcpKey, "IPMask", "0.0.0.0", 8, platform::kRegSz);
    }
}

void IP_hlp::SetDefaultGateway(const EthInterfaceInfo& record, const char* text) {
    if (record.TcpKey[0] == '\0') return;
    // RegIpValue takes a reference to an array of exactly 16 characters, so the text is first
    // copied into one. An empty text is written as two zero bytes.
    char value[16] = {};
    CopyText(value, text);
    RegIpValue(record.TcpKey, "DefaultGateway", value, true);
}

}  // namespace detection
