/* Compiles the public header as C, as host programs written in C include it. */
#include "tallyr.h"

int TallyrHeaderCheck(void) {
    MonitorStatus status;
    return (int)sizeof status.pppoeInterface3 + TALLYR_STATUS_BUSY;
}
