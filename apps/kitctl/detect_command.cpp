// `kitctl detect`: the modem's address found on an adapter by Sensat, with a countdown.
#include "commands.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "command_support.h"
#include "common/kit_names.h"
#include "line_watch/modem_text.h"
#include "own_output.h"
#include "platform/console.h"
#include "sensat.h"

namespace kitctl {

namespace {

// Whether `id` names an adapter that Sensat can watch: a device identifier of the adapter list,
// its older form without '#' and the address where exactly one adapter carries it, or a
// "{...}" instance identifier of Windows (which the list does not show; Sensat looks it up).
// An identifier longer than Sensat takes names none.
bool AdapterIdentifierKnown(LoadedLibrary& sensat, const Options& options, const std::string& id) {
    if (id.empty() || id.size() > SENSAT_MAX_DEVICE_ID) return false;
    if (id.front() == '{') return true;
    GetEthCardListFn getEthCardList = nullptr;
    if (LoadExport(sensat, options, "Sensat", "GetEthCardList", &getEthCardList) >= 0) {
        return true;  // no list to look in: Sensat answers for itself
    }
    std::vector<std::vector<char>> names(SENSAT_MAX_ETH_CARDS,
                                         std::vector<char>(SENSAT_DISPLAY_NAME_SIZE, '\0'));
    std::vector<std::vector<char>> indexes(SENSAT_MAX_ETH_CARDS,
                                           std::vector<char>(SENSAT_INDEX_SIZE, '\0'));
    std::vector<std::vector<char>> ids(SENSAT_MAX_ETH_CARDS,
                                       std::vector<char>(SENSAT_DEVICE_ID_SIZE, '\0'));
    std::vector<EthCardEntry> entries(SENSAT_MAX_ETH_CARDS);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = EthCardEntry{names[i].data(), indexes[i].data(), ids[i].data()};
    }
    const int count = getEthCardList(entries.data());
    int olderForm = 0;
    for (int i = 0; i < count && i < SENSAT_MAX_ETH_CARDS; ++i) {
        const std::string listed = ids[i].data();
        if (listed == id) return true;
        if (listed.compare(0, listed.find('#'), id) == 0) ++olderForm;
    }
    return olderForm == 1;
}

}  // namespace

int RunDetect(const Args& args) {
    const std::vector<OptionSpec> accepted{
        {"index", "N",
         "watch the adapter of this index (from `kitctl adapters`); it is first "
         "switched to DHCP and its old settings are saved"},
        {"saved", "", "watch the adapter saved by an earlier detection"},
        {"id", "ID", "watch the adapter with this identifier ({GUID} or device id)"},
        {"sub-key", "KEY",
         std::string("registry key below Software for the saved choice (default ") +
             common::kKitRegistrySubKey + ")"},
        kLibDir,
        kHelp};
    Options options;
    const int early = ParseOrHelp(
        args, accepted, "detect (--index N | --saved | --id ID)",
        "Finds the modem's address (Sensat): waits up to 120 s until the adapter holds an\n"
        "address and a gateway from the modem's DHCP service, and prints the gateway.",
        &options);
    if (early >= 0) return early;
    const int modes = options.Has("index") + options.Has("saved") + options.Has("id");
    if (modes != 1) {
        std::cerr << "kitctl: give exactly one of --index N, --saved or --id ID\n";
        return kExitUsage;
    }
    LoadedLibrary library;
    SensatFn sensat = nullptr;
    const int missing = LoadExport(library, options, "Sensat", "Sensat", &sensat);
    if (missing >= 0) return missing;
    const std::string subKey = options.Get("sub-key", common::kKitRegistrySubKey);
    std::string deviceId = options.Has("index") ? options.Get("index") : options.Get("id");
    if (options.Has("id") && !AdapterIdentifierKnown(library, options, deviceId)) {
        std::cerr << "kitctl: no adapter has the identifier \""
                  << line_watch::modem_text::ForTerminal(
                         deviceId.size() > 80 ? deviceId.substr(0, 80) + "..." : deviceId)
                  << "\" (`kitctl adapters` lists them); nothing was watched\n";
        return kExitUsage;
    }
    const char* subKeyArgument = options.Has("id") ? nullptr : subKey.c_str();
    const char* deviceArgument = options.Has("saved") ? nullptr : deviceId.c_str();

    platform::InstallInterruptHandler();
    char address[SENSAT_ADDRESS_SIZE] = {0};
    std::atomic<bool> done{false};
    int result = -1;
    std::thread worker([&] {
        result = sensat(subKeyArgument, deviceArgument, address);
        done.store(true, std::memory_order_release);
    });
    const auto start = std::chrono::steady_clock::now();
    const bool live = platform::StdoutIsTerminal();
    int lastShown = -1;
    while (!done.load(std::memory_order_acquire)) {
        if (platform::InterruptRequested()) {
            // Sensat cannot be called off; leave its worker to the process's end.
            std::cerr << "\nkitctl: interrupted\n";
            worker.detach();
            std::cout.flush();
            std::_Exit(kExitInterrupted);
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        const int left = static_cast<int>(120 - elapsed) < 0 ? 0 : static_cast<int>(120 - elapsed);
        if (left != lastShown && (live || left % 10 == 0)) {
            PrintOwn(live ? "\rWaiting for the modem's address: %3d s left "
                          : "Waiting for the modem's address: %d s left\n",
                     left);
            std::cout.flush();
            lastShown = left;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    worker.join();
    if (live) PrintOwn("\n");
    if (result == SENSAT_OK) {
        PrintOwn("Modem address: %s\n", address);
        return kExitOk;
    }
    std::cerr << "kitctl: " << SensatResultText(result) << "\n";
    return ExitCodeForResult(result);
}

}  // namespace kitctl
