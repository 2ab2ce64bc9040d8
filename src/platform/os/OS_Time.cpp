// The monotonic clock and sleeping, on clock_gettime and clock_nanosleep.
#include "platform/os/OS_Time.h"

#include <time.h>

#include <cerrno>

int64_t OS_MonotonicMicros() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void OS_SleepMillis(int64_t ms) {
    if (ms <= 0) return;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    // A signal interrupts the sleep: carry on with what remains.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {}
}
