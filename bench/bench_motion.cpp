// Speed of the motion planner's grid search: one path search across a
// 1000 x 1000 grid (corner to corner), open and with a quarter of the cells
// blocked at random, with and without diagonal moves. Each line's time is
// the time of one search, marks reset included.
#include <benchmark/benchmark.h>

#include <random>

#include "gamedata/Path_Class.h"
#include "world/motion/Motion_Grid.h"

namespace {

constexpr int32_t kSide = 1000, kCell = 16;

// range(0): percent of cells blocked; range(1): diagonals allowed.
void BM_GridPath1000(benchmark::State& state) {
    const int32_t grid = Motion_GridCreate(0, 0, kSide, kSide, kCell, kCell);
    std::mt19937 random(1);
    for (int32_t h = 0; h < kSide; ++h)
        for (int32_t v = 0; v < kSide; ++v)
            if (int64_t(random() % 100) < state.range(0)) Motion_GridAddCell(grid, h, v);
    Motion_GridClearCell(grid, 0, 0);
    Motion_GridClearCell(grid, kSide - 1, kSide - 1);
    CPath path;
    const int32_t far = kSide * kCell - kCell / 2;
    bool found = false;
    for (auto _ : state) {
        found = Motion_GridPath(grid, &path, kCell / 2, kCell / 2, far, far, state.range(1) != 0);
        benchmark::DoNotOptimize(found);
    }
    state.counters["path_points"] = found ? path.GetPointCount() : 0;
    Motion_GridFreeAll();
}
BENCHMARK(BM_GridPath1000)->Args({0, 0})->Args({0, 1})->Args({25, 0})->Args({25, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
