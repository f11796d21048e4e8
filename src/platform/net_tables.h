// The interface, adapter and routing tables that the Ethernet adapter inventory reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One row of the interface table.
struct InterfaceRow {
    std::uint32_t index = 0;  // interface index
    // The name exactly as the system hands it: 128 UTF-16 units, little-endian, zero-padded
    // (Windows 98 puts 8-bit text in the same room instead).
    unsigned char rawName[256] = {};
};

// One entry of the adapter table.
struct AdapterRow {
    std::uint32_t index = 0;        // interface index
    std::string description;        // the adapter's description
    std::uint32_t dhcpEnabled = 0;  // non-zero: the address comes from a DHCP server
    std::string ipAddress;          // first current address, dotted, empty when none
    std::string gateway;            // first gateway, dotted, empty when none
    // When the system gave the adapter its current address, on the system's own clock (Linux:
    // the kernel's creation stamp of the address, 1/100 s since boot; Windows: the start of the
    // DHCP lease, in seconds). A later stamp means the address was given again; it is only
    // ever compared with another stamp from the same table, never with a clock of the process.
    // -1 when the system does not tell.
    long long addressStamp = -1;
};

// One row of the routing table.
struct RouteRow {
    std::uint32_t destination = 0;     // network byte order
    std::uint32_t interfaceIndex = 0;  // interface index
    std::uint32_t nextHop = 0;         // network byte order
};

// Where the adapters' identifiers and TCP/IP settings are kept.
enum class AdapterDataSource {
    Registry,  // the Windows registry, in the layout of the Windows family
    Kernel,    // the kernel's device data (sysfs); settings belong to NetworkManager
};

// What the kernel tells about one interface when the data source is Kernel.
struct DeviceFacts {
    bool ethernet = false;   // a wired Ethernet device by the inventory's rule
    std::string deviceId;    // identifier of the device's hardware, unique per adapter
    std::string instanceId;  // stable instance text, with braces
    int rank = 0;            // listing order: kRankDevice, kRankVirtual, kRankEnslaved
};

// How near an adapter is to a cable a modem can be plugged into; adapters are listed by rank.
constexpr int kRankDevice = 0;    // a network card on a bus
constexpr int kRankVirtual = 1;   // a virtual cable (veth) to a namespace or container
constexpr int kRankEnslaved = 2;  // a port of a bridge or bond: the bridge holds the address

// Separates the hardware identifier from the adapter's own address in DeviceFacts::deviceId.
constexpr char kDeviceIdSeparator = '#';

// The tables as this OS provides them. Each call reads the system afresh.
class NetTables {
  public:
    virtual ~NetTables() = default;
    // False when the table cannot be read; an empty table is not a failure.
    virtual bool InterfaceTable(std::vector<InterfaceRow>* rows) = 0;
    virtual bool AdapterTable(std::vector<AdapterRow>* rows) = 0;
    // Rows in the system's sorted order.
    virtual bool RouteTable(std::vector<RouteRow>* rows) = 0;
    virtual AdapterDataSource DataSource() = 0;
    // Kernel data source only: the facts of the interface named `name`. False when unknown.
    virtual bool Device(const std::string& name, DeviceFacts* facts) = 0;
};

// The tables of the running system (IP Helper on Windows; netlink, /proc and sysfs on Linux).
NetTables& SystemNetTables();

}  // namespace platform
