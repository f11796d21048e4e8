// Stand-in address library that records its five arguments to $TEST_LOCARN_LOG and answers
// with a fixed address, or fails when built with TEST_LOCARN_RESULT not 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int GetLocarness(int language, const char* caller, const char* settingsPath,
                            char* record, int reserved) {
    if (const char* log = std::getenv("TEST_LOCARN_LOG"); log != nullptr && log[0] != '\0') {
        if (FILE* file = std::fopen(log, "wb")) {
            std::fprintf(file, "language=%x\ncaller=%s\nsettings=%s\nreserved=%d\n", language,
                         caller, settingsPath, reserved);
            std::fclose(file);
        }
    }
#if TEST_LOCARN_RESULT == 0
    std::strcpy(record, "10.0.0.138");
    return 0;
#else
    (void)record;
    return TEST_LOCARN_RESULT;
#endif
}
