// The exported C functions of Sensat: they translate arguments and let nothing escape.
#include <mutex>

#include "detection/host_services.h"
#include "detection/modem_locator.h"
#include "detection/registry_access.h"
#include "platform/net_tables.h"
#include "sensat.h"

namespace {

// Built at the first call rather than while the loader holds its lock; destroyed at unload.
detection::CModemLocator& Locator() {
    static detection::CModemLocator locator(
        platform::SystemNetTables(), detection::SystemRegistry(), detection::SystemHostServices());
    return locator;
}

// Callers must not overlap; should one do so anyway, it waits instead of racing.
std::mutex& CallLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

extern "C" int Sensat(const char* subKey, const char* deviceId, char* address) {
    try {
        std::lock_guard<std::mutex> hold(CallLock());
        return Locator().Locate(subKey, deviceId, address);
    } catch (...) {
        return SENSAT_START_FAILED;
    }
}

extern "C" int GetEthCardList(EthCardEntry* entries) {
    try {
        std::lock_guard<std::mutex> hold(CallLock());
        return Locator().GetEthCardList(entries);
    } catch (...) {
        return 0;
    }
}
