// What the profiler's markers cost while it is off: a loop of calls each
// bracketed by a marker (the shape of every builtin and script call of the
// virtual machine and every engine section) against the same loop without
// markers. Prints RATIO profiler.markers_off_vs_none <with / without>, which
// should stay at 1 within noise; and, for scale, the cost of measuring:
// RATIO profiler.markers_on_vs_none.
#include <cstdio>

#include "bench_timing.h"
#include "foundation/Profile_Markers.h"
#include "foundation/Timing.h"
#include "debug/Profiler.h"

namespace {

constexpr int kCalls = 2000000;
volatile int g_sink = 0;

__attribute__((noinline)) void Work(int i) { g_sink = g_sink + (i & 7); }

__attribute__((noinline)) void Plain() {
    for (int i = 0; i < kCalls; ++i) Work(i);
}

__attribute__((noinline)) void Marked() {
    for (int i = 0; i < kCalls; ++i) {
        Profile_Begin(PROFILE_BUILTIN, i & 15);
        Work(i);
        Profile_End();
    }
}

}  // namespace

int main() {
    Profiler_Install();
    g_ProfilerActive = false;
    const double plain = Bench_Fastest(15, Plain);
    const double off = Bench_Fastest(15, Marked);
    g_Profiler.Init(nullptr, 0);
    g_Profiler.SetEnabled(true);
    const double on = Bench_Fastest(3, [] {
        g_Profiler.StartFrame();
        Marked();
        g_Profiler.EndFrame();
    });
    g_Profiler.Shutdown();
    std::printf("RATIO profiler.markers_off_vs_none %.3f\n", off / plain);
    std::printf("RATIO profiler.markers_on_vs_none %.3f\n", on / plain);
    return 0;
}
