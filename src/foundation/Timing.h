// The microsecond clock and the waiting that paces frames.
#pragma once

#include <cstdint>

// Starts the clock (start-up; calling it again restarts it from 0). The clock
// starts by itself on first use.
void Timing_Init();

// Microseconds since Timing_Init, on a clock that never goes back. Safe
// from any thread.
int64_t Timing_Time();

// The raw monotonic reading (microseconds) taken when the clock started;
// `randomize` adds it to the clock reading.
int64_t Timing_StartCounter();

// The longest single wait: 3 seconds.
constexpr int64_t kTimingMaxWait = 3000000;

// How a wait of `us` microseconds is carried out: the length actually waited
// (0 for none, at most kTimingMaxWait) and the milliseconds slept before the
// rest is spun out on the clock.
struct STimingWaitPlan {
    int64_t waitUs;
    int64_t sleepMs;
};
STimingWaitPlan Timing_PlanWait(int64_t us);

// Waits `us` microseconds (at most 3 s): sleeps the bulk, then spins out the
// last millisecond or so, pumping the window messages (the pump installed
// with Timing_SetMessagePump) and stopping early if the clock goes back.
// Main thread only.
void Timing_Wait(int64_t us);
// The frame driver's wait: Timing_Wait.
void Timing_Sleep(int64_t us);

// The routine that takes and dispatches pending window messages; installed
// by the run loop. Null (the default) pumps nothing.
void Timing_SetMessagePump(void (*pump)());
// Runs the installed pump, if any.
void Timing_PumpMessages();

// The test clock (WF_TEST_FAKE_CLOCK): while it is on, the clock reads a time
// that only the waits advance, by exactly what they wait, and nothing sleeps.
// Switching it on starts that time at 0.
void Timing_SetFakeClock(bool on);
bool Timing_FakeClock();
