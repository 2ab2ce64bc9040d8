// The microsecond clock over the platform's monotonic clock, and frame waits.
#include "foundation/Timing.h"

#include <atomic>

#include "platform/os/OS_Time.h"

namespace {

// The process's clock: read from every thread, started once, and the
// message pump the waits run.
struct SProcessClock {
    std::atomic<int64_t> start{0};
    std::atomic<bool> started{false};
    void (*pump)() = nullptr;
    // The test clock: when on, time stands still but for the waits.
    std::atomic<bool> fake{false};
    std::atomic<int64_t> fakeNow{0};
};
SProcessClock g_clock;

}  // namespace

void Timing_Init() {
    g_clock.start.store(OS_MonotonicMicros());
    g_clock.started.store(true);
}

int64_t Timing_Time() {
    if (g_clock.fake.load()) return g_clock.fakeNow.load();
    if (!g_clock.started.load()) {
        // First use before start-up: start the clock now, once.
        int64_t now = OS_MonotonicMicros();
        int64_t expected = 0;
        g_clock.start.compare_exchange_strong(expected, now);
        g_clock.started.store(true);
    }
    return OS_MonotonicMicros() - g_clock.start.load();
}

int64_t Timing_StartCounter() {
    if (!g_clock.started.load()) Timing_Time();
    return g_clock.start.load();
}

STimingWaitPlan Timing_PlanWait(int64_t us) {
    if (us <= 0) return {0, 0};
    if (us > kTimingMaxWait) us = kTimingMaxWait;
    return {us, us >= 2000 ? (us - 1000) / 1000 : 0};
}

void Timing_Wait(int64_t us) {
    const STimingWaitPlan plan = Timing_PlanWait(us);
    if (plan.waitUs == 0) return;
    if (g_clock.fake.load()) {
        g_clock.fakeNow.fetch_add(plan.waitUs);
        Timing_PumpMessages();
        return;
    }
    const int64_t start = Timing_Time();
    const int64_t target = start + plan.waitUs;
    OS_SleepMillis(plan.sleepMs);
    for (;;) {
        Timing_PumpMessages();
        const int64_t now = Timing_Time();
        if (now >= target || now < start) break;
    }
}

void Timing_Sleep(int64_t us) { Timing_Wait(us); }

void Timing_SetMessagePump(void (*pump)()) { g_clock.pump = pump; }

void Timing_PumpMessages() {
    if (g_clock.pump != nullptr) g_clock.pump();
}

void Timing_SetFakeClock(bool on) {
    if (on && !g_clock.fake.load()) g_clock.fakeNow.store(0);
    g_clock.fake.store(on);
}

bool Timing_FakeClock() { return g_clock.fake.load(); }
