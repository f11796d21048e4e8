// The detection object: finds the modem's address as the gateway of the adapter the caller
// names, and lists the Ethernet adapters for a host.
#include "detection/modem_locator.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/ip_address.h"
#include "detection/text_util.h"

namespace detection {

namespace {

constexpr platform::RegKey kMachine = platform::kHkeyLocalMachine;

}  // namespace

bool GivenSinceSwitch(const EthInterfaceInfo& now, const EthInterfaceInfo& atSwitch) {
    // An adapter without an address at the switch can only have been given one since.
    if (!common::IsValidIp(atSwitch.IpAddress)) return true;
    if (std::strcmp(now.IpAddress, atSwitch.IpAddress) != 0) return true;
    // The same address: new only when it was given again. The stamps come from one system
    // table and are compared with nothing else; a lease renewed in place keeps its stamp.
    if (now.AddressStamp >= 0 && atSwitch.AddressStamp >= 0) {
        return now.AddressStamp > atSwitch.AddressStamp;
    }
    // A system that stamps nothing cannot tell a lease given again from one kept: a lease is
    // taken for the switch's, as it always was there.
    return now.DhcpEnable != 0;
}

// Everything one call's worker uses, private to that call: a stop request can only come from
// the call that started the worker, never from another process's detection.
struct CModemLocator::Watch {
    platform::AutoResetEvent stop;  // the call asks the worker to end
    platform::AutoResetEvent done;  // the worker has ended
    bool byIndex = false;
    std::string deviceId;
    // After a switch to DHCP only an address given since shows the modem: the adapter as it
    // was before the switch, when `afterSwitch`.
    bool afterSwitch = false;
    EthInterfaceInfo atSwitch;
    bool found = false;  // written by the worker before `done` is signalled
    char gateway[16] = {};
};

CModemLocator::CModemLocator(platform::NetTables& tables, RegistryAccess& registry,
                             HostServices& host, DetectionWaits waits)
    : registry_(registry),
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
        return StartAndWait(address, nullptr);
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
        // What the adapter holds before the switch: afterwards only a change from it counts.
        // Not found, it holds nothing (and the preparation ends without a switch).
        EthInterfaceInfo atSwitch;
        if (!Inventory_.FindByIndex(static_cast<std::uint32_t>(LeadingNumber(DeviceId_.c_str())),
                                    &atSwitch)) {
            atSwitch = EthInterfaceInfo();
        }
        const int prepared = preparation.PrepareAdapter(DeviceId_.c_str(), KeyPath_);
        saveDeviceId();
        if (prepared == kSwitchFailed) return SENSAT_SWITCH_FAILED;
        if (prepared != kPrepared) return SENSAT_PREPARED;
        return StartAndWait(address, &atSwitch);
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
    return StartAndWait(address, nullptr);
}

int CModemLocator::StartAndWait(char* address, const EthInterfaceInfo* atSwitch) {
    std::unique_ptr<Watch> watch(new (std::nothrow) Watch);
    if (!watch) return SENSAT_START_FAILED;
    watch->byIndex = SavedConfig_;
    watch->deviceId = DeviceId_;
    if (atSwitch != nullptr) {
        watch->afterSwitch = true;
        watch->atSwitch = *atSwitch;
    }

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
            (!watch.afterSwitch || GivenSinceSwitch(record, watch.atSwitch))) {
            CopyText(watch.gateway, record.Gateway);
            watch.found = true;
            break;
        }
    }
    watch.done.Set();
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
