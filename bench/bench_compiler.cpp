// Throughput of the compiler front end (lex, resolve, parse, fold) on large
// generated sources; the complexity fits show that long programs, long
// operator chains and many tokens compile in linear time.
#include <benchmark/benchmark.h>

#include <string>

#include "script/Builtin_Functions.h"
#include "script/Code_Compiler.h"
#include "script/Code_Constants.h"
#include "script/Code_Error.h"

namespace {

// The initializer of the static runs on the first call only, so the registrations happen once
// although each benchmark calls this again. The registered sqr has an empty body because the
// sources are compiled and never executed.
void Setup() {
    static bool ready = [] {
        Code_Function_Add(
            "sqr", [](SValue*, CInstance*, CInstance*, int, SValue*) {}, 1);
        Code_Constant_RegisterBuiltins();
        return true;
    }();
    (void)ready;
}

// The first benchmark argument is taken as N for the complexity fit, so callers must make the
// source length grow in proportion to it. Setup runs before the timed loop and is not measured.
void Run(benchmark::State& state, const std::string& source) {
    Setup();
    SCodeSource code;
    code.text = source.c_str();
    for (auto _ : state) {
        SCodeNode root;
        bool ok = Code_CompileTree(&code, &root);
        benchmark::DoNotOptimize(ok);
        // The tree is built anew in each pass and freed inside the loop, so the time per pass
        // includes tearing it down.
        Code_Tree_Free(&root, false);
        Code_ClearErrorPending();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
    state.SetComplexityN(state.range(0));
}

void BM_CompileStatements(benchmark::State& state) {
    std::string source;
    for (int64_t i = 0; i < state.range(0); ++i) {
        // The index wraps at 50, giving x0 to x49, so a longer source repeats names instead of
        // adding new ones. The newline ends the trailing comment; without it the rest of the
        // source would be part of that comment.
        source += "if (x" + std::to_string(i % 50) + " > c_red) { y = sqr(x * 2 + 1) } else y[1, 2] -= 3; // note\n";
    }
    Run(state, source);
}
BENCHMARK(BM_CompileStatements)->RangeMultiplier(4)->Range(64, 16384)->Complexity(benchmark::oN);

void BM_CompileLongChain(benchmark::State& state) {
    std::string source = "s = a";
    // A range of 3 gives "s = a + b + b + b", one expression whose operator count equals N.
    for (int64_t i = 0; i < state.range(0); ++i) source += " + b";
    Run(state, source);
}
BENCHMARK(BM_CompileLongChain)->RangeMultiplier(2)->Range(32, 500)->Complexity(benchmark::oN);

void BM_CompileBigBlock(benchmark::State& state) {
    std::string source = "{";
    for (int64_t i = 0; i < state.range(0); ++i) source += "a = 1;";
    source += "}";
    Run(state, source);
}
BENCHMARK(BM_CompileBigBlock)->RangeMultiplier(4)->Range(256, 65536)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
