// The monotonic clock and sleeping of the operating-system layer.
#pragma once

#include <cstdint>

// Microseconds on a clock that never goes back (unaffected by changes of the
// wall-clock time); its zero is arbitrary.
int64_t OS_MonotonicMicros();

// Suspends the calling thread for at least that many milliseconds (nothing
// for 0 or less).
void OS_SleepMillis(int64_t ms);
