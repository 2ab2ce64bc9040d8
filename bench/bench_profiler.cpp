// What the profiler's markers cost while it is off: a loop of calls each
// bracketed by a marker against the same loop without markers, for both kinds
// of marker: the pair the virtual machine places around every builtin and
// script call, and the section scope of the engine's stages and drawing
// layers (every sprite drawn, every batch flushed). Prints
// RATIO profiler.markers_off_vs_none <with / without> over both kinds: both
// sides make the same calls of the same work through a routine pointer the
// compiler cannot see through (as the machine calls a builtin), one side
// with a marker around each call and the other without; it should stay at 1
// within noise. And, for scale, the cost of measuring:
// RATIO profiler.markers_on_vs_none (the same calls, markers on and a frame
// measured, against the same calls without markers).
//
// The call through the pointer is what keeps the marker's test of the flag
// inside the loop: a call the compiler can see into, which never writes the
// flag, lets it test the flag once before the loop, and the two loops are
// then the same machine code.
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

// The work as the machine reaches a builtin: through a pointer read at run
// time, so the compiler must take the call as one that may change anything,
// the profiler's flag among them.
void (*volatile g_work)(int) = Work;

__attribute__((noinline)) void Plain() {
    void (*const work)(int) = g_work;
    for (int i = 0; i < kCalls; ++i) work(i);
}

// The virtual machine's marker around a builtin call.
__attribute__((noinline)) void CallMarked() {
    void (*const work)(int) = g_work;
    for (int i = 0; i < kCalls; ++i) {
        const CProfileScope marker(PROFILE_BUILTIN, i & 15);
        work(i);
    }
}

// A section of the engine around a piece of work (a sprite drawn).
__attribute__((noinline)) void SectionMarked() {
    void (*const work)(int) = g_work;
    for (int i = 0; i < kCalls; ++i) {
        CProfileScope section(PROFILE_SPRITE_DRAW);
        work(i);
    }
}

// Runs a loop with the machine stack moved down by `offset` bytes. Where the
// stack lies against g_sink (to the 4 KiB) decides whether the call's return
// address and the sink's store falsely wait on each other, which moved one
// loop's time by a third between two starts of the same program; each loop
// keeps its time at the best of several places, so the comparison is of the
// loops and not of where the process's stack happened to start.
__attribute__((noinline)) void AtStackOffset(size_t offset, void (*loop)()) {
    volatile char* room = static_cast<volatile char*>(__builtin_alloca(offset + 1));
    room[0] = 0;
    loop();
    asm volatile("" ::"r"(room) : "memory");
}

double Fastest(void (*loop)()) {
    double best = 1e30;
    for (size_t offset = 0; offset < 4096; offset += 272)
        best = std::min(best, Bench_Fastest(1, [loop, offset] { AtStackOffset(offset, loop); }));
    return best;
}

}  // namespace

int main() {
    Profiler_Install();
    g_ProfilerActive = false;
    double plain = 1e30, calls = 1e30, sections = 1e30;
    // Alternating in short turns, many of them: a busy moment of a shared
    // machine falls on every loop alike, and each keeps its quietest run.
    for (int pass = 0; pass < 3; ++pass) {
        plain = std::min(plain, Fastest(Plain));
        calls = std::min(calls, Fastest(CallMarked));
        sections = std::min(sections, Fastest(SectionMarked));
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
