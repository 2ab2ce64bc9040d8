// Speed of the ds_* containers on the paths games lean on: building lists
// and stacks one value at a time, sorting lists, filling maps and walking
// them key by key, with the standard containers alongside for scale.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Stack.h"
#include "foundation/Random.h"
#include "value/SValue.h"

namespace {

// The list is constructed and destroyed within each pass, so the time covers growth from empty and
// the release as well as the adds. One value made beforehand is added every time, which keeps
// value creation out of the measurement.
void BM_ListAdd(benchmark::State& state) {
    const SValue v = SValue_Real(1);
    for (auto _ : state) {
        CDS_List l;
        for (int64_t i = 0; i < state.range(0); ++i) l.Add(&v);
        benchmark::DoNotOptimize(l.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListAdd)->Arg(1000)->Arg(100000);

void BM_StackPush(benchmark::State& state) {
    const SValue v = SValue_Real(1);
    for (auto _ : state) {
        CDS_Stack s;
        for (int64_t i = 0; i < state.range(0); ++i) s.Push(&v);
        benchmark::DoNotOptimize(s.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StackPush)->Arg(1000)->Arg(100000);

void BM_ListSortReals(benchmark::State& state) {
    // The fixed seed makes the input the same for each run, and the values are drawn before the
    // timed loop.
    Common_RandomSeed(1);
    std::vector<SValue> values;
    for (int64_t i = 0; i < state.range(0); ++i) values.push_back(SValue_Real(Common_RandomReal(1000)));
    for (auto _ : state) {
        // A sorted list would be different input for the next pass, so each pass refills a new
        // list from the unsorted values. The adds are therefore part of the sorting time.
        CDS_List l;
        for (const SValue& v : values) l.Add(&v);
        l.Sort(true);
        benchmark::DoNotOptimize(l.GetItem(0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListSortReals)->Arg(1000)->Arg(20000);

// Builds n distinct keys, so no add meets a duplicate: n = 3 gives key0, key1 and key2. Callers
// build them outside their timed loops, which keeps string formatting out of the results.
std::vector<std::string> Keys(int64_t n) {
    std::vector<std::string> keys;
    for (int64_t i = 0; i < n; ++i) keys.push_back("key" + std::to_string(i));
    return keys;
}

void BM_MapAdd(benchmark::State& state) {
    const std::vector<std::string> keys = Keys(state.range(0));
    for (auto _ : state) {
        CDS_Map m;
        for (const std::string& k : keys) m.AddKeyValue(k.c_str(), 1, nullptr);
        benchmark::DoNotOptimize(m.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapAdd)->Arg(10)->Arg(100000);

// The counterpart of BM_MapAdd, with the same keys and counts. Here emplace copies each key into
// the map, so the time includes those string copies.
void BM_StdUnorderedMapAdd(benchmark::State& state) {
    const std::vector<std::string> keys = Keys(state.range(0));
    for (auto _ : state) {
        std::unordered_map<std::string, double> m;
        for (const std::string& k : keys) m.emplace(k, 1);
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdUnorderedMapAdd)->Arg(10)->Arg(100000);

// A whole walk with find-first / find-next, as game code iterates a map.
void BM_MapWalkByFindNext(benchmark::State& state) {
    CDS_Map m;
    for (const std::string& k : Keys(state.range(0))) m.AddKeyValue(k.c_str(), 1, nullptr);
    for (auto _ : state) {
        int64_t n = 0;
        // Each step hands the current entry's key back to the map to get the next entry, so the
        // cost of finding the place from a key is paid once per entry. A null entry ends the walk.
        for (const CDS_MapEntry* e = m.FindFirst(); e != nullptr; e = m.FindNext(&e->key)) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapWalkByFindNext)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
