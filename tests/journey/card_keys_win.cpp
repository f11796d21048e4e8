// The journey's Windows side, for the test's own Wine prefix: finds the PC's network card in the
// IP Helper tables by its hardware address and writes the registry keys that Windows' setup
// writes when it installs a card (Wine writes none). Prints "index {GUID} address gateway".
// Usage: card_keys MAC [--keys]   (MAC as aa:bb:cc:dd:ee:ff; --keys also writes the keys)
#include <windows.h>

#include <iphlpapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kNetClass[] = "{4D36E972-E325-11CE-BFC1-08002BE10318}";

bool WriteText(const std::string& key, const char* name, const std::string& text,
               DWORD type = REG_SZ) {
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS) {
        std::fprintf(stderr, "card_keys: cannot make HKLM\\%s\n", key.c_str());
        return false;
    }
    // A multi-string holds one more terminator after its last text.
    std::string data = text;
    data.push_back('\0');
    if (type == REG_MULTI_SZ) data.push_back('\0');
    const LONG rc =
        RegSetValueExA(handle, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size()));
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS;
}

bool WriteNumber(const std::string& key, const char* name, DWORD number) {
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LONG rc = RegSetValueExA(handle, name, 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS;
}

std::string MacText(const IP_ADAPTER_INFO& adapter) {
    std::string text;
    char part[4];
    for (UINT i = 0; i < adapter.AddressLength; ++i) {
        std::snprintf(part, sizeof part, i == 0 ? "%02x" : ":%02x", adapter.Address[i]);
        text += part;
    }
    return text;
}

// What Windows' setup leaves for an installed Ethernet card, as the adapter inventory reads it:
// the card's class key (its instance GUID, device id, description and the lower binding
// "ethernet"), the connection's name, and the TCP/IP settings the user typed in by hand (the
// fixed address of another network the PC starts with).
bool WriteCardKeys(const IP_ADAPTER_INFO& adapter) {
    const std::string guid = adapter.AdapterName;
    const std::string card =
        std::string("System\\CurrentControlSet\\Control\\Class\\") + kNetClass + "\\0007";
    const std::string connection = std::string("System\\CurrentControlSet\\Control\\Network\\") +
                                   kNetClass + "\\" + guid + "\\Connection";
    const std::string tcp =
        "System\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\" + guid;
    const std::string address = adapter.IpAddressList.IpAddress.String;
    const std::string mask = adapter.IpAddressList.IpMask.String;
    const std::string gateway = adapter.GatewayList.IpAddress.String;
    return WriteText(card, "NetCfgInstanceId", guid) &&
           WriteText(card, "MatchingDeviceId", "pci\\ven_8086&dev_100e") &&
           WriteText(card, "DriverDesc", "Intel(R) PRO/1000 MT Network Connection") &&
           WriteText(card + "\\Ndi\\Interfaces", "UpperRange", "ndis5") &&
           WriteText(card + "\\Ndi\\Interfaces", "LowerRange", "ethernet") &&
           WriteText(connection, "Name", "Local Area Connection") &&
           WriteNumber(tcp, "EnableDHCP", 0) &&
           WriteText(tcp, "IPAddress", address, REG_MULTI_SZ) &&
           WriteText(tcp, "SubnetMask", mask, REG_MULTI_SZ) &&
           WriteText(tcp, "DefaultGateway", gateway, REG_MULTI_SZ);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: card_keys MAC [--keys]\n");
        return 2;
    }
    const bool writeKeys = argc > 2 && std::strcmp(argv[2], "--keys") == 0;
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) {
        std::fprintf(stderr, "card_keys: IP Helper lists no adapter\n");
        return 1;
    }
    std::vector<unsigned char> buffer(size);
    auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (GetAdaptersInfo(list, &size) != NO_ERROR) {
        std::fprintf(stderr, "card_keys: GetAdaptersInfo failed\n");
        return 1;
    }
    for (const IP_ADAPTER_INFO* adapter = list; adapter != nullptr; adapter = adapter->Next) {
        if (_stricmp(MacText(*adapter).c_str(), argv[1]) != 0) continue;
        if (writeKeys && !WriteCardKeys(*adapter)) {
            std::fprintf(stderr, "card_keys: the card's keys cannot be written\n");
            return 1;
        }
        std::printf("%lu %s %s %s\n", static_cast<unsigned long>(adapter->Index),
                    adapter->AdapterName, adapter->IpAddressList.IpAddress.String,
                    adapter->GatewayList.IpAddress.String);
        return 0;
    }
    std::fprintf(stderr, "card_keys: no adapter with the address %s\n", argv[1]);
    return 1;
}
