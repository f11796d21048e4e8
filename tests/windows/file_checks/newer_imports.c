/* Imports two functions that came with Windows Vista, for the import check to find. */
#include <windows.h>

int main(int argc, char** argv) {
    (void)argv;
    if (argc > 5) RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Nothing");
    return (int)(GetTickCount64() & 1);
}
