/* Imports one function from each floor's list, for the import checks to find: RegDeleteTreeA
   (Windows Vista), GetModuleHandleExA (Windows XP), SignalObjectAndWait (the NT line only, not
   Windows 98 or Me). */
#include <windows.h>

int main(int argc, char** argv) {
    HMODULE self = NULL;
    if (argc > 5) {
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Nothing");
        SignalObjectAndWait(NULL, NULL, 0, FALSE);
    }
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, argv[0], &self);
    return self != NULL ? 0 : 1;
}
