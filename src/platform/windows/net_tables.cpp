// The IP Helper interface, adapter and routing tables.
#include <iphlpapi.h>
#include <windows.h>
#include <winsock2.h>

#include <cstring>
#include <ctime>

#include "platform/net_tables.h"

namespace platform {
namespace {

// IP Helper's two-step protocol: ask the size with no buffer, then fill a buffer of that size.
// The first answer must be the "too small" code that the call documents.
template <typename Query>
bool FetchTable(Query query, DWORD tooSmall, std::vector<unsigned char>* buffer) {
    // With no buffer and a size of 0, the first call only writes the bytes it needs into size.
    ULONG size = 0;
    if (query(nullptr, &size) != tooSmall || size == 0) return false;
    buffer->assign(size, 0);
    // A table that grows between the two calls fails here, and there is no second try: the caller
    // gets false, with its rows already cleared.
    return query(buffer->data(), &size) == NO_ERROR;
}

// Holds no state of its own: each table method clears the caller's rows, fetches a fresh buffer
// and copies what it needs, so no row points into the buffer once it is freed.
class IpHelperTables : public NetTables {
  public:
    bool InterfaceTable(std::vector<InterfaceRow>* rows) override {
        rows->clear();
        std::vector<unsigned char> buffer;
        auto query = [](unsigned char* data, ULONG* size) {
            return GetInterfaceInfo(reinterpret_cast<PIP_INTERFACE_INFO>(data), size);
        };
        if (!FetchTable(query, ERROR_INSUFFICIENT_BUFFER, &buffer)) return false;
        const auto* table = reinterpret_cast<const IP_INTERFACE_INFO*>(buffer.data());
        // NumAdapters is a signed LONG, hence the type of i; a count of 0 gives true with no rows.
        for (LONG i = 0; i < table->NumAdapters; ++i) {
            InterfaceRow row;
            row.index = table->Adapter[i].Index;
            static_assert(sizeof row.rawName == sizeof table->Adapter[i].Name, "name room");
            // The name is wide characters in a fixed array, copied as raw bytes; the equal sizes
            // asserted above keep the copy inside both arrays.
            std::memcpy(row.rawName, table->Adapter[i].Name, sizeof row.rawName);
            rows->push_back(row);
        }
        return true;
    }

    bool AdapterTable(std::vector<AdapterRow>* rows) override {
        rows->clear();
        std::vector<unsigned char> buffer;
        // GetAdaptersInfo reports a short buffer as ERROR_BUFFER_OVERFLOW, unlike the other two
        // queries.
        auto query = [](unsigned char* data, ULONG* size) {
            return GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(data), size);
        };
        // ERROR_NO_DATA (232, no adapter) fails the size query as any other answer does.
        if (!FetchTable(query, ERROR_BUFFER_OVERFLOW, &buffer)) return false;
        // The entries form a linked list whose Next pointers lead into the same buffer, so buffer
        // must stay alive and unmoved during the walk.
        for (auto* entry = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data());
             entry != nullptr; entry = entry->Next) {
            AdapterRow row;
            row.index = entry->Index;
            // strnlen stops at the array's end, even if no terminating zero is found.
            row.description.assign(entry->Description,
                                   strnlen(entry->Description, sizeof entry->Description));
            row.dhcpEnabled = entry->DhcpEnabled;
            // The lease's start in seconds of the C clock; a fixed address has none.
            const std::time_t obtained = static_cast<std::time_t>(entry->LeaseObtained);
            if (entry->DhcpEnabled && obtained > 0) {
                row.addressStamp = static_cast<long long>(obtained);
            }
            // Only the first address is taken; further ones would hang off IpAddressList.Next.
            const auto& ip = entry->IpAddressList.IpAddress.String;
            row.ipAddress.assign(ip, strnlen(ip, sizeof ip));
            const auto& gateway = entry->GatewayList.IpAddress.String;
            row.gateway.assign(gateway, strnlen(gateway, sizeof gateway));
            rows->push_back(row);
        }
        return true;
    }

    bool RouteTable(std::vector<RouteRow>* rows) override {
        rows->clear();
        std::vector<unsigned char> buffer;
        auto query = [](unsigned char* data, ULONG* size) {
            // TRUE asks for a sorted table, and the rows keep that order.
            return GetIpForwardTable(reinterpret_cast<PMIB_IPFORWARDTABLE>(data), size, TRUE);
        };
        if (!FetchTable(query, ERROR_INSUFFICIENT_BUFFER, &buffer)) return false;
        const auto* table = reinterpret_cast<const MIB_IPFORWARDTABLE*>(buffer.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            RouteRow row;
            row.destination = table->table[i].dwForwardDest;
            row.interfaceIndex = table->table[i].dwForwardIfIndex;
            row.nextHop = table->table[i].dwForwardNextHop;
            rows->push_back(row);
        }
        return true;
    }

    AdapterDataSource DataSource() override { return AdapterDataSource::Registry; }

    bool Device(const std::string&, DeviceFacts* facts) override {
        *facts = DeviceFacts();
        return false;  // the registry holds the device data on Windows
    }
};

}  // namespace

// Built on the first call and kept until the process exits; callers borrow the reference and must
// not delete it.
NetTables& SystemNetTables() {
    static IpHelperTables tables;
    return tables;
}

}  // namespace platform
