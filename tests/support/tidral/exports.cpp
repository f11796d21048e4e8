// The export of Tidral: translates the two texts and lets nothing cross the boundary.
#include "tidral.h"

#include "provisioning_file.h"

extern "C" int Tidral(const char* address, const char* path) {
    if (address == nullptr || path == nullptr || *address == '\0' || *path == '\0') {
        return TIDRAL_BAD_ARGUMENT;
    }
    try {
        return tidral::CheckProvisioningFile(path);
    } catch (...) {
        return TIDRAL_UNREADABLE;
    }
}
