// The microsecond clock over the platform's monotonic clock, and frame waits.
#include "foundation/Timing.h"

#include <atomic>

#include "platform/os/OS_Time.h"

namespace {

std::atomic<int64_t> g_start{0};
std::atomic<bool> g_started{false};
void (*g_pump)() = nullptr;
// The test clock: when on, time stands still but for the waits.
std::atomic<bool> g_fake{false};
std::atomic<int64_t> g_fakeNow{0};

}  // namespace

void Timing_Init() {
    g_start.store(OS_MonotonicMicros());
    g_started.store(true);
}

int64_t Timing_Time() {
    if (g_fake.load()) return g_fakeNow.load();
    if (!g_started.load()) {
        // First use before start-up: start the clock now, once.
        int64_t now = OS_MonotonicMicros();
        int64_t expected = 0;
        g_start.compare_exchange_strong(expected, now);
        g_started.store(true);
    }
    return OS_MonotonicMicros() - g_start.load();
}

int64_t Timing_StartCounter() {
    if (!g_started.load()) Timing_Time();
    return g_start.load();
}

STimingWaitPlan Timing_PlanWait(int64_t us) {
    if (us <= 0) return {0, 0};
    if (us > kTimingMaxWait) us = kTimingMaxWait;
    return {us, us >= 2000 ? (us - 1000) / 1000 : 0};
}

void Timing_Wait(int64_t us) {
    const STimingWaitPlan plan = Timing_PlanWait(us);
    if (plan.waitUs == 0) return;
    if (g_fake.load()) {
        g_fakeNow.fetch_add(plan.waitUs);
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

void Timing_SetMessagePump(void (*pump)()) { g_pump = pump; }

void Timing_PumpMessages() {
    if (g_pump != nullptr) g_pump();
}

void Timing_SetFakeClock(bool on) {
    if (on && !g_fake.load()) g_fakeNow.store(0);
    g_fake.store(on);
}

bool Timing_FakeClock() { return g_fake.load(); }
