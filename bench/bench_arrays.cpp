// Filling script arrays element by element: the time per element should stay
// flat as the array grows (geometric capacity), for one row and for rows of a
// two-dimensional array, and for a shared array that is copied on first write.
#include <benchmark/benchmark.h>

#include "value/SValue.h"
#include "value/SValueArray.h"

namespace {

void FillOneRow(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        SValue a = SValue_Real(0);
        for (int i = 0; i < count; ++i) {
            const SValue v = SValue_Real(i);
            SValue_SetElement(&a, &v, i);
        }
        benchmark::DoNotOptimize(a.arr);
        SValue_Free(&a);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
}
BENCHMARK(FillOneRow)->RangeMultiplier(4)->Range(1000, 32000)->Complexity(benchmark::oN);

// 100000 elements in packed 2D form: rows of 1000 elements.
void FillRows(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        SValue a = SValue_Real(0);
        for (int i = 0; i < count; ++i) {
            const SValue v = SValue_Real(i);
            SValue_SetElement(&a, &v, (i / 1000) * kArrayRowStride + i % 1000);
        }
        benchmark::DoNotOptimize(a.arr);
        SValue_Free(&a);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
}
BENCHMARK(FillRows)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

// Many rows grown one at a time (the row table grows geometrically too).
void FillColumn(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        SValue a = SValue_Real(0);
        for (int i = 0; i < count; ++i) {
            const SValue v = SValue_Real(i);
            SValue_SetElement(&a, &v, i * kArrayRowStride);
        }
        benchmark::DoNotOptimize(a.arr);
        SValue_Free(&a);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
}
BENCHMARK(FillColumn)->RangeMultiplier(4)->Range(1000, 64000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
