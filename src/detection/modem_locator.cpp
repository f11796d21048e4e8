// The detection object: finds the modem's address as the gateway of the adapter the caller
// names, and lists the Ethernet adapters for a host.
#include "detection/modem_locator.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/ip_address.h"
#include "detection/text_util.h"

namespace detection {

namespace {

constexpr platform::RegKey kMachine = platform::kHkeyLocalMachine;

}  // namespace

// Everything one call's worker uses, private to that call: a stop request can only come from
// the call that started the worker, never from another process's detection.
struct CModemLocator::Watch {
    platform::AutoResetEvent stop;  // the call asks the worker to end
    platform::AutoResetEvent done;  // the worker has ended
    bool byIndex = false;
    std::string deviceId;
    // After a switch to DHCP only a lease obtained since `switchedAt` shows the modem.
    bool needsNewLease = false;
    std::chrono::steady_clock::time_point switchedAt;
    bool found = false;  // written by the worker before `done` is signalled
    char gateway[16] = {};
};

CModemLocator::CModemLocator(platform::NetTables& tables, RegistryAccess& registry,
                             HostServices& host, DetectionWaits waits)
    : tables_(tables),
      registry_(registry),
      host_(host),
      waits_(waits),
      Inventory_(tables, registry, [this] { return host_.ClassifyFamily(); }) {}

CModemLocator::~CModemLocator() = default;

int CModemLocator::Locate(const char* subKey, const char* deviceId, char* address) {
    const bool hasSubKey = subKey != nullptr;
    const bool hasDeviceId = deviceId != nullptr && deviceId[0] != '\0';
    // Refuse what has no defined outcome before anything is touched.
    if (address == nullptr || (!hasSubKey && !hasDeviceId)) return SENSAT_NO_DEVICE;
    if (hasSubKey && (subKey[0] == '\0' || std::strlen(subKey) > SENSAT_MAX_SUB_KEY)) {
        return SENSAT_NO_DEVICE;
    }
    if (hasDeviceId && std::strlen(deviceId) > SENSAT_MAX_DEVICE_ID) return SENSAT_NO_DEVICE;

    if (!hasSubKey) {
        DeviceId_ = deviceId;
        SavedConfig_ = false;
        return StartAndWait(address, false, {});
    }

    SavedConfig_ = true;
    KeyPath_ = std::string("Software\\") + subKey + "\\CpeCnf";
    if (!registry_.KeyExists(kMachine, KeyPath_.c_str())) {
        registry_.CreateKeyPath(kMachine, KeyPath_.c_str());
    }
    auto saveDeviceId = [this] {
        registry_.WriteValue(kMachine, KeyPath_.c_str(), "DeviceId", DeviceId_.c_str(),
                             static_cast<std::uint32_t>(DeviceId_.size() + 1), platform::kRegSz);
    };

    if (hasDeviceId) {
        DeviceId_ = deviceId;
        AdapterPreparation preparation(Inventory_, registry_, host_, waits_, Title_);
        const auto switchedAt = std::chrono::steady_clock::now();
        const int prepared = preparation.PrepareAdapter(DeviceId_.c_str(), KeyPath_);
        saveDeviceId();
        if (prepared == kSwitchFailed) return SENSAT_SWITCH_FAILED;
        if (prepared != kPrepared) return SENSAT_PREPARED;
        return StartAndWait(address, true, switchedAt);
    }

    // A device id of SENSAT_MAX_DEVICE_ID characters is stored with its terminator in 256
    // bytes; one byte more holds the terminator that a value stored without one lacks.
    char saved[SENSAT_MAX_DEVICE_ID + 2] = {};
    std::uint32_t size = SENSAT_MAX_DEVICE_ID + 1;
    if (!registry_.ReadValue(kMachine, KeyPath_.c_str(), "DeviceId", saved, &size, nullptr)) {
        return SENSAT_NO_DEVICE;
    }
    DeviceId_.assign(saved, strnlen(saved, size < sizeof saved ? size : sizeof saved));
    saveDeviceId();
    return StartAndWait(address, false, {});
}

int CModemLocator::StartAndWait(char* address, bool needsNewLease,
                                std::chrono::steady_clock::time_point switchedAt) {
    std::unique_ptr<Watch> watch(new (std::nothrow) Watch);
    if (!watch) return SENSAT_START_FAILED;
    watch->byIndex = SavedConfig_;
    watch->deviceId = DeviceId_;
    watch->needsNewLease = needsNewLease;
    watch->switchedAt = switchedAt;

    std::thread worker;
    Watch* shared = watch.get();
    if (!host_.StartWorker(&worker, [this, shared] { WatchAdapter(*shared); })) {
        return SENSAT_START_FAILED;
    }

    if (!watch->done.WaitFor(waits_.detection)) {
        watch->stop.Set();
        watch->done.WaitFor(waits_.stopGrace);
    }
    // The worker sees the stop request at its next look, so joining is bounded by one
    // inventory rebuild; a thread left running could outlive an unloaded library.
    worker.join();

    if (!watch->found) return SENSAT_TIMED_OUT;
    CopyText(Address_, watch->gateway);
    CopyText(address, SENSAT_ADDRESS_SIZE, Address_);
    return SENSAT_OK;
}

void CModemLocator::WatchAdapter(Watch& watch) {
    // The caller's thread only waits while this runs, so the inventory needs no lock.
    IP_hlp& inventory = Inventory_;
    for (;;) {
        if (watch.stop.WaitFor(waits_.poll)) break;
        EthInterfaceInfo record;
        const bool found =
            watch.byIndex
                ? inventory.FindByIndex(
                      static_cast<std::uint32_t>(LeadingNumber(watch.deviceId.c_str())), &record)
                : inventory.FindById(watch.deviceId.c_str(), &record);
        if (found && common::IsValidIp(record.IpAddress) && common::IsValidIp(record.Gateway) &&
            (!watch.needsNewLease || HoldsNewLease(record, watch.switchedAt))) {
            CopyText(watch.gateway, record.Gateway);
            watch.found = true;
            break;
        }
    }
    watch.done.Set();
}

bool CModemLocator::HoldsNewLease(const EthInterfaceInfo& record,
                                  std::chrono::steady_clock::time_point switchedAt) const {
    // A fixed address left in place, or a lease from before the switch, holds the gateway of
    // whatever network the adapter was on: not the modem's answer.
    if (record.DhcpEnable == 0) return false;
    if (record.LeaseAgeMs < 0) return true;  // the system does not tell the lease's age
    const auto sinceSwitch = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - switchedAt);
    return record.LeaseAgeMs <= (sinceSwitch + waits_.leaseSlack).count();
}

int CModemLocator::GetEthCardList(EthCardEntry* entries) {
    Inventory_.Rebuild();
    int written = 0;
    EthInterfaceInfo record;
    while (Inventory_.TakeFirst(&record)) {
        // The array has no length of its own: never write past the documented bound.
        if (entries == nullptr || written >= SENSAT_MAX_ETH_CARDS) continue;
        EthCardEntry& entry = entries[written++];
        std::string display = record.FriendlyName;
        if (common::IsValidIp(record.IpAddress)) {
            display += " (" + std::string(record.IpAddress) + ")";
        }
        if (entry.displayName != nullptr) {
            CopyText(entry.displayName, SENSAT_DISPLAY_NAME_SIZE, display.c_str());
        }
        if (entry.index != nullptr) {
            std::snprintf(entry.index, SENSAT_INDEX_SIZE, "%d",
                          static_cast<int>(static_cast<std::int32_t>(record.AdapterIndex)));
        }
        if (entry.deviceId != nullptr) {
            CopyText(entry.deviceId, SENSAT_DEVICE_ID_SIZE, record.DeviceId);
        }
    }
    return written;
}

}  // namespace detection
