// The kernel's interface, address and routing tables, and sysfs for the Ethernet test.
#include <linux/ethtool.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "platform/net_tables.h"

namespace platform {
namespace {

const char kSysClassNet[] = "/sys/class/net/";

bool PathExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string FirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

// A kernel interface name is a single path component of at most 15 characters.
bool IsPlainInterfaceName(const std::string& name) {
    return !name.empty() && name.size() < IFNAMSIZ && name != "." && name != ".." &&
           name.find('/') == std::string::npos;
}

// The driver's name as ethtool reports it ("veth", "e1000e", ...); empty when unknown.
std::string DriverName(const std::string& name) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string();
    ethtool_drvinfo info;
    std::memset(&info, 0, sizeof info);
    info.cmd = ETHTOOL_GDRVINFO;
    ifreq request;
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.ifr_name, name.c_str(), name.size());
    request.ifr_data = reinterpret_cast<char*>(&info);
    std::string driver;
    if (::ioctl(fd, SIOCETHTOOL, &request) == 0) {
        driver.assign(info.driver, strnlen(info.driver, sizeof info.driver));
    }
    ::close(fd);
    return driver;
}

struct InterfaceAddress {
    std::string dotted;
    bool permanent = true;
    // When the address was added, 1/100 s since boot on the kernel's own tick count. A lease
    // renewed in place keeps it (a renewal moves only the update stamp); a lease given anew
    // is a new address with a new one. A time namespace shifts the process's clocks, not it.
    long long createdCs = -1;
};

// NLMSG_OK with the remaining length kept signed: glibc's macro compares the header's unsigned
// length with it, which clang flags.
bool NetlinkMessageFits(const nlmsghdr* header, int length) {
    return length >= static_cast<int>(sizeof(nlmsghdr)) && header->nlmsg_len >= sizeof(nlmsghdr) &&
           header->nlmsg_len <= static_cast<unsigned>(length);
}

// The first IPv4 address of every interface, from an RTM_GETADDR dump.
bool ReadAddresses(std::map<std::uint32_t, InterfaceAddress>* addresses) {
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    // A kernel that never answers must not hold the caller for ever.
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    struct {
        nlmsghdr header;
        ifaddrmsg message;
    } request;
    std::memset(&request, 0, sizeof request);
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    request.header.nlmsg_type = RTM_GETADDR;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.message.ifa_family = AF_INET;
    if (::send(fd, &request, request.header.nlmsg_len, 0) < 0) {
        ::close(fd);
        return false;
    }
    alignas(nlmsghdr) char buffer[16384];
    bool done = false;
    bool ok = true;
    while (!done) {
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        if (received <= 0) {
            ok = false;
            break;
        }
        int length = static_cast<int>(received);
        for (nlmsghdr* header = reinterpret_cast<nlmsghdr*>(buffer);
             NetlinkMessageFits(header, length); header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (header->nlmsg_type == NLMSG_ERROR) {
                done = true;
                ok = false;
                break;
            }
            if (header->nlmsg_type != RTM_NEWADDR) continue;
            const ifaddrmsg* message = static_cast<const ifaddrmsg*>(NLMSG_DATA(header));
            if (message->ifa_family != AF_INET) continue;
            std::uint32_t flags = message->ifa_flags;
            const unsigned char* local = nullptr;
            const unsigned char* address = nullptr;
            long long createdCs = -1;
            int attributesLength = IFA_PAYLOAD(header);
            for (rtattr* attribute = IFA_RTA(message); RTA_OK(attribute, attributesLength);
                 attribute = RTA_NEXT(attribute, attributesLength)) {
                if (attribute->rta_type == IFA_LOCAL) {
                    local = static_cast<const unsigned char*>(RTA_DATA(attribute));
                } else if (attribute->rta_type == IFA_ADDRESS) {
                    address = static_cast<const unsigned char*>(RTA_DATA(attribute));
                } else if (attribute->rta_type == IFA_FLAGS &&
                           RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t)) {
                    std::memcpy(&flags, RTA_DATA(attribute), sizeof flags);
                } else if (attribute->rta_type == IFA_CACHEINFO &&
                           RTA_PAYLOAD(attribute) >= sizeof(ifa_cacheinfo)) {
                    ifa_cacheinfo info;
                    std::memcpy(&info, RTA_DATA(attribute), sizeof info);
                    createdCs = info.cstamp;
                }
            }
            const unsigned char* bytes = local != nullptr ? local : address;
            if (bytes == nullptr || addresses->count(message->ifa_index) != 0) continue;
            char dotted[16];
            std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2],
                          bytes[3]);
            // The kernel marks addresses without a lifetime as permanent: fixed addresses, but
            // also leases without end, so the flag is a guess at DHCP, never proof of it.
            (*addresses)[message->ifa_index] = {dotted, (flags & IFA_F_PERMANENT) != 0, createdCs};
        }
    }
    ::close(fd);
    return ok;
}

struct NameIndex {
    std::uint32_t index;
    std::string name;
};

bool ListInterfaces(std::vector<NameIndex>* list) {
    struct if_nameindex* names = ::if_nameindex();
    if (names == nullptr) return false;
    for (struct if_nameindex* entry = names; entry->if_index != 0 && entry->if_name != nullptr;
         ++entry) {
        list->push_back({entry->if_index, entry->if_name});
    }
    ::if_freenameindex(names);
    std::sort(list->begin(), list->end(),
              [](const NameIndex& a, const NameIndex& b) { return a.index < b.index; });
    return true;
}

class KernelNetTables : public NetTables {
  public:
    bool InterfaceTable(std::vector<InterfaceRow>* rows) override {
        rows->clear();
        std::vector<NameIndex> list;
        if (!ListInterfaces(&list)) return false;
        for (const NameIndex& entry : list) {
            InterfaceRow row;
            row.index = entry.index;
            // The same form as Windows hands over: UTF-16 units, little-endian.
            for (std::size_t i = 0; i < entry.name.size() && i < 127; ++i) {
                row.rawName[2 * i] = static_cast<unsigned char>(entry.name[i]);
            }
            rows->push_back(row);
        }
        return true;
    }

    bool AdapterTable(std::vector<AdapterRow>* rows) override {
        rows->clear();
        std::vector<NameIndex> list;
        std::map<std::uint32_t, InterfaceAddress> addresses;
        if (!ListInterfaces(&list) || !ReadAddresses(&addresses)) return false;
        for (const NameIndex& entry : list) {
            AdapterRow row;
            row.index = entry.index;
            row.description = entry.name;
            auto found = addresses.find(entry.index);
            if (found != addresses.end()) {
                row.ipAddress = found->second.dotted;
                row.dhcpEnabled = found->second.permanent ? 0 : 1;
                row.addressStamp = found->second.createdCs;
            }
            // Linux keeps no gateway per adapter: the default route supplies it.
            rows->push_back(row);
        }
        return true;
    }

    bool RouteTable(std::vector<RouteRow>* rows) override {
        rows->clear();
        std::ifstream file("/proc/net/route");
        if (!file) return false;
        std::string line;
        std::getline(file, line);  // the column titles
        while (std::getline(file, line)) {
            char name[IFNAMSIZ + 1] = {};
            unsigned destination = 0, gateway = 0, flags = 0;
            // The addresses are printed as the kernel holds them: network byte order.
            if (std::sscanf(line.c_str(), "%16s %x %x %x", name, &destination, &gateway, &flags) !=
                4) {
                continue;
            }
            if ((flags & 0x1) == 0) continue;  // RTF_UP
            RouteRow row;
            row.destination = destination;
            row.interfaceIndex = ::if_nametoindex(name);
            row.nextHop = gateway;
            rows->push_back(row);
        }
        return true;
    }

    AdapterDataSource DataSource() override { return AdapterDataSource::Kernel; }

    bool Device(const std::string& name, DeviceFacts* facts) override {
        *facts = DeviceFacts();
        if (!IsPlainInterfaceName(name)) return false;
        const std::string base = kSysClassNet + name;
        if (!PathExists(base)) return false;
        facts->instanceId = "{" + name + "}";
        // ARPHRD_ETHER; wireless devices report it too, so they are told apart below.
        if (FirstLine(base + "/type") != "1") return true;
        if (PathExists(base + "/wireless") || PathExists(base + "/phy80211")) return true;
        const std::string driver = DriverName(name);
        std::string hardware;
        if (PathExists(base + "/device")) {
            // A device on a bus: the network card itself.
            facts->ethernet = true;
            facts->rank = kRankDevice;
            hardware = FirstLine(base + "/device/modalias");
            if (hardware.empty()) hardware = "net:" + driver;
        } else if (driver == "veth") {
            // Virtual devices (bridges, tunnels, bonds, VLANs, dummies) are not adapters a
            // modem is plugged into; a veth pair is the one exception: it is the cable
            // between a container or namespace and the network that holds the modem.
            facts->ethernet = true;
            facts->rank = kRankVirtual;
            hardware = "veth";
        }
        if (!facts->ethernet) return true;
        // A port of a bridge or bond carries no address of its own: listed last.
        if (PathExists(base + "/master")) facts->rank = kRankEnslaved;
        // Two cards of one model, or any two veths, share the hardware identifier: the
        // adapter's own address tells them apart.
        const std::string mac = FirstLine(base + "/address");
        facts->deviceId = mac.empty() ? hardware : hardware + kDeviceIdSeparator + mac;
        return true;
    }
};

}  // namespace

NetTables& SystemNetTables() {
    static KernelNetTables tables;
    return tables;
}

}  // namespace platform
