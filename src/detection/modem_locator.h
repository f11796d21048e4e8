// The detection object: finds the modem's address as the gateway of the adapter the caller
// names, and lists the Ethernet adapters for a host.
#pragma once

#include <chrono>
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
    int StartAndWait(char* address, bool needsNewLease,
                     std::chrono::steady_clock::time_point switchedAt);
    void WatchAdapter(Watch& watch);
    bool HoldsNewLease(const EthInterfaceInfo& record,
                       std::chrono::steady_clock::time_point switchedAt) const;

    platform::NetTables& tables_;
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
