// The timing rule the benchmark programs share: the fastest of several runs,
// which is the one least disturbed by other work on a shared machine.
#pragma once

#include <algorithm>
#include <chrono>

// Seconds taken by the fastest of `rounds` calls of `run`.
template <typename F>
double Bench_Fastest(int rounds, F run) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}
