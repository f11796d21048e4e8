// Holds a file open the way a program that reads it does, so that it can be neither deleted nor
// renamed but can still be opened for writing: a kit file taken between the uninstaller's check
// and its removal. Prints "held" once the file is open, then waits until it is ended.
// Usage: file_holder <path> <seconds>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: file_holder <path> <seconds>\n");
        return 2;
    }
    // No FILE_SHARE_DELETE: DeleteFile fails with a sharing violation while the handle is open.
    HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open %s: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(std::atoi(argv[2])) * 1000);
    CloseHandle(file);
    return 0;
}
