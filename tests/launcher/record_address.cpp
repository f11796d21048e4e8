// Stand-in browser for the Windows tests: writes the address it was handed to the file named
// by $TEST_ADDRESS_LOG.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* log = std::getenv("TEST_ADDRESS_LOG");
    if (log == nullptr || argc < 2) return 1;
    FILE* file = std::fopen(log, "wb");
    if (file == nullptr) return 1;
    std::fputs(argv[1], file);
    std::fclose(file);
    return 0;
}
