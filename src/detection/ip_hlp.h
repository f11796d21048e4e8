// The Ethernet adapter inventory: the PC's Ethernet adapters rebuilt from the OS tables and the
// adapters' settings, and the few writes that switch an adapter to DHCP.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "detection/registry_access.h"
#include "platform/net_tables.h"

namespace detection {

// One Ethernet adapter. Texts are zero-terminated, room includes the terminator; a text that
// was not found is empty.
struct EthInterfaceInfo {
    std::uint32_t AdapterIndex = 0;  // interface index
    std::uint32_t DhcpEnable = 0;    // adapter table's DHCP flag (0 until merged)
    long long AddressStamp = -1;     // when the address was given, system's clock; -1 unknown
    char AdapterName[256] = {};      // interface name; ends with "{GUID}" on the newer family
    char FriendlyName[256] = {};     // description, or the class key's "DriverDesc"
    char DeviceId[256] = {};         // identifier of the adapter's hardware
    char NetCfgInstanceId[40] = {};  // instance GUID with braces (newer family)
    char IpAddress[16] = {};         // first current address
    char Gateway[16] = {};           // first gateway, else the default route's next hop
    char RegIpAddress[16] = {};      // address configured under TcpKey
    char RegIpMask[16] = {};         // mask configured under TcpKey
    char RegGateway[16] = {};        // gateway configured under TcpKey
    char TcpKey[256] = {};           // key below HKEY_LOCAL_MACHINE with the TCP/IP settings
    char W2KClassNetKey[256] = {};   // the adapter's key below the network class key (newer)
    int Rank = 0;                    // listing order (platform::kRankDevice ...)
};

// What LookUpAdapterKeys finds for one interface name.
struct AdapterKeys {
    char DeviceId[256] = {};
    char NetCfgInstanceId[40] = {};
    char TcpKey[256] = {};
    char W2KClassNetKey[256] = {};
    bool ethernet = false;
};

using EthInterfaceList = std::deque<EthInterfaceInfo>;

// The network adapter class key of the newer family, below HKEY_LOCAL_MACHINE.
extern const char kNetClassKey[];

class IP_hlp {
  public:
    // `classifyFamily` answers the Windows family code; it is asked once here and again by
    // every LookUpAdapterKeys.
    IP_hlp(platform::NetTables& tables, RegistryAccess& registry,
           std::function<int()> classifyFamily);

    // Fills `list` afresh with the Ethernet adapters found (possibly none).
    void CreateEthInterfaceInfoList(EthInterfaceList* list);
    // Rebuilds the inventory's own list, which TakeFirst drains.
    void Rebuild() { CreateEthInterfaceInfoList(&own_); }
    bool TakeFirst(EthInterfaceInfo* record);

    bool LookUpAdapterKeys(const char* interfaceName, AdapterKeys* keys);
    std::string FindTcpBindingKey(const char* deviceId, const char* driverName);
    // The next hop of the last default route through the interface; false when none.
    bool GetDefaultRouteGateway(std::uint32_t interfaceIndex, char (&gateway)[16]);

    bool FindByIndex(std::uint32_t interfaceIndex, EthInterfaceInfo* record);
    bool FindById(const char* identifier, EthInterfaceInfo* record);

    bool RegIpValue(const char* key, const char* valueName, char (&text)[16], bool write);
    void SetDhcp(const EthInterfaceInfo& record, bool on);
    void SetDefaultGateway(const EthInterfaceInfo& record, const char* text);

    int Family() const { return family_; }
    // True where the newer family's settings layout and preparation flow apply: Windows 2000
    // and later, and systems whose settings are not kept in the registry at all.
    bool NewerLayout() const;
    platform::AdapterDataSource DataSource() const { return source_; }

  private:
    void LookUpNewer(const std::string& name, AdapterKeys* keys);
    void LookUpOlder(const std::string& name, AdapterKeys* keys);
    bool LowerNamesEthernet(const std::string& interfacesKey, bool readBoth);
    std::string InterfaceName(const platform::InterfaceRow& row) const;

    platform::NetTables& tables_;
    RegistryAccess& registry_;
    std::function<int()> classifyFamily_;
    int family_;
    platform::AdapterDataSource source_;
    EthInterfaceList own_;
};

}  // namespace detection
