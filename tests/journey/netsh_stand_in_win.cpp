// netsh.exe for the journey's own Wine prefix: Wine's netsh cannot change an adapter's settings,
// so this one notes each command line (to the file named by JOURNEY_NETSH_CALLS) for the test,
// which acts on it as Windows would: a switch to DHCP starts the DHCP client for the card.
#include <windows.h>

#include <cstdio>

int main() {
    char path[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA("JOURNEY_NETSH_CALLS", path, sizeof path);
    if (length == 0 || length >= sizeof path) return 1;
    FILE* file = std::fopen(path, "a");
    if (file == nullptr) return 1;
    std::fprintf(file, "%s\n", GetCommandLineA());
    return std::fclose(file) == 0 ? 0 : 1;
}
