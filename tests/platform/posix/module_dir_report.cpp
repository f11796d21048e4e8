// A program the module-folder test starts by a bare name through PATH: prints the folder that
// the platform layer tells for it, between brackets so that an empty answer shows.
#include <cstdio>

#include "platform/paths.h"

int main() {
    std::printf("[%s]\n", platform::ModuleDirectory().c_str());
    return 0;
}
