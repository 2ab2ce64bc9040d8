// What the profiler's markers cost while it is off: a loop of calls each
// bracketed by a marker against the same loop without markers, for both kinds
// of marker: the pair the virtual machine places around every builtin and
// script call, and the section scope of the engine's stages and drawing
// layers (every sprite drawn, every batch flushed). Prints
// RATIO profiler.markers_off_vs_none <with / without> over both kinds, which
// should stay at 1 within noise; and, for scale, the cost of measuring:
// RATIO profiler.markers_on_vs_none.
#include <algorithm>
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

// The virtual machine's marker around a builtin call.
__attribute__((noinline)) void CallMarked() {
    for (int i = 0; i < kCalls; ++i) {
        const CProfileScope marker(PROFILE_BUILTIN, i & 15);
        Work(i);
    }
}

// A section of the engine around a piece of work (a sprite drawn).
__attribute__((noinline)) void SectionMarked() {
    for (int i = 0; i < kCalls; ++i) {
        CProfileScope section(PROFILE_SPRITE_DRAW);
        Work(i);
    }
}

}  // namespace

int main() {
    Profiler_Install();
    g_ProfilerActive = false;
    double plain = 1e30, calls = 1e30, sections = 1e30;
    // Alternating in short turns, many of them: a busy moment of a shared
    // machine falls on every loop alike, and each keeps its quietest run.
    for (int pass = 0; pass < 9; ++pass) {
        plain = std::min(plain, Bench_Fastest(4, Plain));
        calls = std::min(calls, Bench_Fastest(4, CallMarked));
        sections = std::min(sections, Bench_Fastest(4, SectionMarked));
    }
    g_Profiler.Init(nullptr, 0);
    g_Profiler.SetEnabled(true);
    const double on = Bench_Fastest(3, [] {
        g_Profiler.StartFrame();
        CallMarked();
        g_Profiler.EndFrame();
    });
    g_Profiler.Shutdown();
    std::printf("2,000,000 calls: %.2f ms plain, %.2f ms with call markers, %.2f ms with section markers\n",
                plain * 1e3, calls * 1e3, sections * 1e3);
    std::printf("RATIO profiler.markers_off_vs_none %.3f\n", (calls + sections) / (2 * plain));
    std::printf("RATIO profiler.markers_on_vs_none %.3f\n", on / plain);
    return 0;
}
