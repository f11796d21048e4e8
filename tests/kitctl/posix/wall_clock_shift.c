/* Test support for Linux: moves this process's wall clock (CLOCK_REALTIME) by the number of
 * seconds written in the file that $KITCTL_TEST_CLOCK_SHIFT_FILE names, read at every call, so
 * that a test can set the clock back while a program runs. Loaded with LD_PRELOAD; the steady
 * clock is left as it is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long Shift(void) {
    const char* path = getenv("KITCTL_TEST_CLOCK_SHIFT_FILE");
    if (path == NULL) return 0;
    FILE* file = fopen(path, "r");
    if (file == NULL) return 0;
    long long seconds = 0;
    if (fscanf(file, "%lld", &seconds) != 1) seconds = 0;
    fclose(file);
    return seconds;
}

int clock_gettime(clockid_t clock, struct timespec* time) {
    static int (*real)(clockid_t, struct timespec*) = NULL;
    if (real == NULL)
        real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
    const int rc = real(clock, time);
    if (rc == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
        time->tv_sec += Shift();
    }
    return rc;
}
