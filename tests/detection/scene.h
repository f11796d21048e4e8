// A small newer- or older-family PC for the procedure tests: one Ethernet adapter and its keys.
#pragma once

#include <string>

#include "detection/ip_hlp.h"
#include "fakes.h"

namespace detection_test {

// The closing backslash lets an adapter's GUID be appended directly.
const std::string kTcpInterfaces =
    "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";
const std::string kConnectionKey =
    "System\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
// This is a whole key without a closing backslash. Its last two parts, "NetTrans\0002", must stay
// equal to the Driver value that AddOlderAdapter writes, or the chain of keys no longer leads
// here.
const std::string kOlderTcpKey = "System\\CurrentControlSet\\Services\\Class\\NetTrans\\0002";

// The three fakes describe the same PC and have to agree. The add methods therefore write an
// adapter's registry keys and its table rows together, joined by the interface index and by the
// GUID or the adapter number.
struct Pc {
    FakeTables tables;
    FakeRegistry registry;
    FakeHost host;

    // A newer-family adapter: interface `index`, GUID `guid`, its connection `connection`.
    void AddNewerAdapter(std::uint32_t index, const std::string& guid, const std::string& deviceId,
                         const std::string& connection, const std::string& ip,
                         const std::string& gateway, std::uint32_t dhcp) {
        // The sub key number is the count of interfaces added so far, so the first adapter gets
        // "\0000" and the second "\0001". It has to be taken before the new row is pushed below.
        const std::string classKey = std::string(detection::kNetClassKey) + "\\000" +
                                     std::to_string(tables.interfaces.size());
        registry.SetText(classKey, "NetCfgInstanceId", guid);
        registry.SetText(classKey, "MatchingDeviceId", deviceId);
        registry.SetText(classKey + "\\Ndi\\Interfaces", "LowerRange", "ethernet");
        // An empty connection leaves the Name value out altogether, which gives a test an adapter
        // without a connection name.
        if (!connection.empty()) {
            registry.SetText(kConnectionKey + guid + "\\Connection", "Name", connection);
        }
        // The GUID in the interface name is what ties this row to the NetCfgInstanceId value
        // above.
        tables.interfaces.push_back(WideInterface(index, "\\DEVICE\\TCPIP_" + guid));
        platform::AdapterRow row;
        row.index = index;
        row.description = "Adapter " + std::to_string(index);
        row.ipAddress = ip;
        row.gateway = gateway;
        row.dhcpEnabled = dhcp;
        tables.adapters.push_back(row);
    }

    // An older-family adapter "0000" bound to kOlderTcpKey.
    void AddOlderAdapter(std::uint32_t index, const std::string& regIp, const std::string& regMask,
                         const std::string& regGateway) {
        // The family belongs to the host and not to one adapter, so this call turns the whole Pc
        // into an older one.
        host.family = 3;
        const std::string classKey = "System\\CurrentControlSet\\Services\\Class\\Net\\0000";
        registry.SetText(classKey, "MatchingDeviceId", "*PNP8387");
        registry.SetText(classKey + "\\Ndi\\Interfaces", "Lower", "ethernet");
        // From here the keys form a chain: the device's Bindings name "MSTCP\0001", that key's
        // Driver names "NetTrans\0002", and this is the end of kOlderTcpKey with the address
        // values. A change to one link needs the same change in the next.
        registry.SetText("Enum\\Root\\Net\\0000", "CompatibleIDs", "*PNP8387");
        // The binding is carried by the value's name; its text is empty.
        registry.SetText("Enum\\Root\\Net\\0000\\Bindings", "MSTCP\\0001", "");
        registry.SetText("Enum\\Network\\MSTCP\\0001", "Driver", "NetTrans\\0002");
        registry.SetText(kOlderTcpKey, "IPAddress", regIp);
        registry.SetText(kOlderTcpKey, "IPMask", regMask);
        registry.SetText(kOlderTcpKey, "DefaultGateway", regGateway);
        tables.interfaces.push_back(NarrowInterface(index, "0000"));
        platform::AdapterRow row;
        row.index = index;
        row.description = "Older adapter";
        // Only the address goes into the adapter row. The mask and the gateway are held in the
        // registry alone until a test calls SetAddress.
        row.ipAddress = regIp;
        tables.adapters.push_back(row);
    }

    // Changes the adapter row and leaves the registry values as they were added. The index must
    // belong to an adapter added before, because the row found for it is used directly.
    void SetAddress(std::uint32_t index, const std::string& ip, const std::string& gateway) {
        tables.Set([&](FakeTables& t) {
            t.Adapter(index)->ipAddress = ip;
            t.Adapter(index)->gateway = gateway;
        });
    }
};

}  // namespace detection_test
