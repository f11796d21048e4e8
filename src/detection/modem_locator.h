// The detection object: finds the modem's address as the gateway of the adapter the caller
// names, and lists the Ethernet adapters for a host.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "detection/host_services.h"
#include "detection/ip_hlp.h"
#include "detection/prepare_adapter.h"
#include "detection/registry_access.h"
#include "platform/event.h"
#include "platform/net_tables.h"
#include "sensat.h"

namespace detection {

// After a switch to DHCP: whether the adapter as it is `now` holds an address given since the
// switch, judged against the adapter `atSwitch` as it was before it (empty when it had none):
// another address, or the same one given again (a later stamp). A fixed address left in place,
// a lease without end and a lease of the old network renewed in place are told apart by what
// changed, never by the address's lifetime or by the age a clock of this process would give.
bool GivenSinceSwitch(const EthInterfaceInfo& now, const EthInterfaceInfo& atSwitch);

class CModemLocator {
  public:
    CModemLocator(platform::NetTables& tables, RegistryAccess& registry, HostServices& host,
                  DetectionWaits waits = DetectionWaits());
    ~CModemLocator();
    CModemLocator(const CModemLocator&) = delete;
    CModemLocator& operator=(const CModemLocator&) = delete;

    // The body of Sensat: a SENSAT_ result; `address` (16 bytes) is written only on SENSAT_OK.
    int Locate(const char* subKey, const char* deviceId, char* address);
    // Fills at most SENSAT_MAX_ETH_CARDS entries and returns how many.
    int GetEthCardList(EthCardEntry* entries);

    const std::string& KeyPath() const { return KeyPath_; }
    const char* Address() const { return Address_; }

  private:
    struct Watch;  // what one call's worker owns
    // `atSwitch`: the adapter as it was before a switch to DHCP, whose address must then have
    // changed; null when the call made no switch.
    int StartAndWait(char* address, const EthInterfaceInfo* atSwitch);
    void WatchAdapter(Watch& watch);

    RegistryAccess& registry_;
    HostServices& host_;
    DetectionWaits waits_;

    std::string KeyPath_;    // Software\<sub key>\CpeCnf, at most 79 characters
    char Address_[16] = {};  // the modem's address as last found
    const std::string Title_ = "Taliq Nodra V7K8 - Configuration";
    std::string DeviceId_;  // the adapter named by the current call
    bool SavedConfig_ = false;
    IP_hlp Inventory_;
};

}  // namespace detection
