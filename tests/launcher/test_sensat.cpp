// Stand-in detection library with known behaviour, built in variants (found, failing,
// unterminated address, no export): records its arguments to $TEST_SENSAT_LOG when set and
// waits $TEST_SENSAT_DELAY_MS before answering.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifndef TEST_SENSAT_EXPORT
#define TEST_SENSAT_EXPORT Sensat
#endif

extern "C" int TEST_SENSAT_EXPORT(const char* subKey, const char* deviceId, char* record) {
    if (const char* log = std::getenv("TEST_SENSAT_LOG"); log != nullptr && log[0] != '\0') {
        if (FILE* file = std::fopen(log, "wb")) {
            std::fprintf(file, "subKey=%s\ndeviceId=%s\nrecordDeviceId=%s\n",
                         subKey != nullptr ? subKey : "(null)",
                         deviceId != nullptr ? deviceId : "(null)", record + 16);
            std::fclose(file);
        }
    }
    if (const char* delay = std::getenv("TEST_SENSAT_DELAY_MS"); delay != nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
    }
#if defined(TEST_SENSAT_UNTERMINATED)
    std::memset(record, '1', 16);
    return 0;
#elif TEST_SENSAT_RESULT == 0
    std::strcpy(record, "192.168.1.254");
    return 0;
#else
    return TEST_SENSAT_RESULT;
#endif
}
