// The dotted-address test shared by detection, configuration and monitoring.
#include "common/ip_address.h"

namespace common {

bool IsValidIp(const char* text) {
    if (text == nullptr || text[0] == '\0' || text[0] == '0') return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if ((*p < '0' || *p > '9') && *p != '.') return false;
    }
    return true;
}

}  // namespace common
