// Linear growth: the cost per item of appending to a string, growing an
// array, adding keys to a ds_map and compiling a long script, each at two
// sizes 10x apart (the best of several runs). For each it prints a table
// line and "RATIO growth.<name> <per-item cost at the larger size / at the
// smaller>": linear growth keeps it near 1. Then ds_map adds against
// std::unordered_map in the same run, "RATIO ds.map_add_vs_unordered_map_<n>".
#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ds/DS_Map.h"
#include "script/Code_Compiler.h"
#include "script/Code_Tree.h"
#include "script_bench.h"

namespace {

constexpr int kRuns = 5;

// The best of kRuns timings of run(n), in nanoseconds per item.
double PerItemNs(const std::function<double(int)>& run, int n) {
    double best = -1;
    for (int r = 0; r < kRuns; ++r) {
        const double ms = run(n);
        if (ms < 0) return -1;
        if (best < 0 || ms < best) best = ms;
    }
    return best * 1e6 / n;
}

void Report(const char* name, const std::function<double(int)>& run, int small) {
    const int large = small * 10;
    const double a = PerItemNs(run, small), b = PerItemNs(run, large);
    if (a <= 0 || b < 0) {
        std::printf("%-16s failed\n", name);
        return;
    }
    std::printf("%-16s %9d items %9.1f ns each   %9d items %9.1f ns each\n", name, small, a, large, b);
    std::printf("RATIO growth.%s %.2f\n", name, b / a);
}

double StringAppend(int n) {
    return scriptbench::RunSourceMs("var s, i; s = \"\"; i = 0; while (i < " + std::to_string(n) +
                                    ") { s += \"x\"; i += 1; } return string_length(s)");
}

double ArrayGrow(int n) {
    return scriptbench::RunSourceMs("var a, i; i = 0; while (i < " + std::to_string(n) +
                                    ") { a[i] = i; i += 1; } return a[0]");
}

std::vector<std::string> Keys(int n) {
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) keys.push_back("key" + std::to_string(i));
    return keys;
}

double MapAdd(const std::vector<std::string>& keys, int repeat) {
    const double t0 = scriptbench::NowMs();
    for (int r = 0; r < repeat; ++r) {
        CDS_Map m;
        for (const std::string& k : keys) m.AddKeyValue(k.c_str(), 1, nullptr);
    }
    return (scriptbench::NowMs() - t0) / repeat;
}

double UnorderedMapAdd(const std::vector<std::string>& keys, int repeat) {
    const double t0 = scriptbench::NowMs();
    for (int r = 0; r < repeat; ++r) {
        std::unordered_map<std::string, double> m;
        for (const std::string& k : keys) m.emplace(k, 1);
    }
    return (scriptbench::NowMs() - t0) / repeat;
}

double Compile(int lines) {
    std::string source;
    for (int i = 0; i < lines; ++i)
        source += "if (x" + std::to_string(i % 50) + " > 2) { y = x * 2 + 1 } else y[1, 2] -= 3; // note\n";
    SCodeSource code;
    code.text = source.c_str();
    const double t0 = scriptbench::NowMs();
    SCodeNode root;
    const bool ok = Code_CompileTree(&code, &root);
    const double t1 = scriptbench::NowMs();
    Code_Tree_Free(&root, false);
    Code_ClearErrorPending();
    return ok ? t1 - t0 : -1;
}

}  // namespace

int main() {
    scriptbench::Setup();
    Report("string_append", StringAppend, 20000);
    Report("array_grow", ArrayGrow, 3000);
    Report(
        "map_add", [](int n) { return MapAdd(Keys(n), 1); }, 10000);
    Report("compile", Compile, 1000);

    for (int n : {10, 100000}) {
        const std::vector<std::string> keys = Keys(n);
        const int repeat = std::max(1, 200000 / n);
        double ours = -1, theirs = -1;
        for (int r = 0; r < kRuns; ++r) {
            const double a = MapAdd(keys, repeat), b = UnorderedMapAdd(keys, repeat);
            if (ours < 0 || a < ours) ours = a;
            if (theirs < 0 || b < theirs) theirs = b;
        }
        std::printf("ds_map add %6d keys %8.1f ns each, std::unordered_map %8.1f ns each\n", n, ours * 1e6 / n,
                    theirs * 1e6 / n);
        std::printf("RATIO ds.map_add_vs_unordered_map_%d %.2f\n", n, ours / theirs);
    }
    VM_Shutdown();
    return 0;
}
