// `kitctl adapters`: the PC's Ethernet adapters as Sensat lists them.
#include "commands.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "command_support.h"
#include "line_watch/modem_text.h"
#include "sensat.h"
#include "text_table.h"

namespace kitctl {

// Turns Sensat's adapter list into a three-column table. The words are parsed first, then the
// library is loaded and its export looked up, and a step that ends the run hands back its exit
// code. The library gets an array of entries that only point into text buffers owned here, so the
// buffers must live until the rows are built. An empty list is an ordinary answer and still ends
// with kExitOk.
int RunAdapters(const Args& args) {
    const std::vector<OptionSpec> accepted{kLibDir, kHelp};
    Options options;
    const int early = ParseOrHelp(args, accepted, "adapters",
                                  "Lists the PC's Ethernet adapters (Sensat's GetEthCardList).\n"
                                  "The index column is what `kitctl detect --index` takes.",
                                  &options);
    if (early >= 0) return early;
    LoadedLibrary sensat;
    GetEthCardListFn getEthCardList = nullptr;
    const int missing = LoadExport(sensat, options, "Sensat", "GetEthCardList", &getEthCardList);
    if (missing >= 0) return missing;
    struct Buffers {
        char displayName[SENSAT_DISPLAY_NAME_SIZE];
        char index[SENSAT_INDEX_SIZE];
        char deviceId[SENSAT_DEVICE_ID_SIZE];
    };
    std::vector<Buffers> buffers(SENSAT_MAX_ETH_CARDS);
    std::vector<EthCardEntry> entries(SENSAT_MAX_ETH_CARDS);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Zeroed so that a field the library leaves untouched reads as an empty string.
        std::memset(&buffers[i], 0, sizeof buffers[i]);
        entries[i] = EthCardEntry{buffers[i].displayName, buffers[i].index, buffers[i].deviceId};
    }
    const int count = getEthCardList(entries.data());
    if (count <= 0) {
        std::cout << "No Ethernet adapter found.\n";
        return kExitOk;
    }
    std::vector<std::vector<std::string>> rows;
    // The cap keeps a count above SENSAT_MAX_ETH_CARDS from indexing past the buffers.
    for (int i = 0; i < count && i < SENSAT_MAX_ETH_CARDS; ++i) {
        rows.push_back({line_watch::modem_text::ForTerminal(buffers[i].index),
                        line_watch::modem_text::ForTerminal(buffers[i].deviceId),
                        line_watch::modem_text::ForTerminal(buffers[i].displayName)});
    }
    std::cout << TextTable({"INDEX", "DEVICE ID", "ADAPTER"}, rows);
    return kExitOk;
}

}  // namespace kitctl
