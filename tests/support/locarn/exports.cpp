// Locarn's export: translates the launcher's five arguments and lets nothing escape.
#include "locarn.h"

extern "C" int GetLocarness(int /*language*/, const char* /*caller*/, const char* settingsPath,
                            void* record, int /*reserved*/) {
    try {
        // The address goes to the first 16 bytes of the launcher's record.
        return locarn::ReadModemAddress(settingsPath, static_cast<char*>(record), 16);
    } catch (...) {
        return locarn::kLocarnInternalError;
    }
}
