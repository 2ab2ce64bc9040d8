// Test helper: how the time a piece of work takes grows with its size, as a
// ratio of two sizes measured side by side (never an absolute time).
#pragma once

#include <algorithm>
#include <chrono>

// The time one run of work(large) takes over one run of work(small). Each
// size is run as many times as the small one needs to take 20 ms, so that
// fast work is timed over many runs, and the fastest of three rounds counts.
template <typename Work>
double TimeRatio(Work work, int small, int large) {
    using Clock = std::chrono::steady_clock;
    int runs = 0;
    const auto start = Clock::now();
    do {
        work(small);
        ++runs;
    } while (Clock::now() - start < std::chrono::milliseconds(20));
    auto fastest = [&](int size) {
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            const auto t0 = Clock::now();
            for (int r = 0; r < runs; ++r) work(size);
            best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        return best;
    };
    const double smallTime = fastest(small);
    return fastest(large) / smallTime;
}
