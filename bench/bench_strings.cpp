// The string builtins over long texts: string_replace_all, string_pos and
// string_copy on texts of 1, 10 and 100 MB (mixed one-, two- and three-byte
// characters). The cost per byte must not grow with the text. Prints the time
// of each builtin at each size and
// RATIO builtins.string_scaling <cost per byte at 100 MB / at 1 MB>
// over the three together.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_timing.h"
#include "builtins/Builtin_Registrars.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Error.h"
#include "value/SValue.h"

namespace {

struct SOwned {
    SValue v = SValue_Real(0.0);
    SOwned() = default;
    explicit SOwned(const std::string& text) { SValue_SetString(&v, text.c_str()); }
    explicit SOwned(double d) { v = SValue_Real(d); }
    ~SOwned() { SValue_Free(&v); }
};

// Calls a builtin of the table as the machine does; the result's real, or the
// length of its text.
double Call(const char* name, const SOwned* a, const SOwned* b, const SOwned* c) {
    int id = -1;
    if (!Code_Function_Find(name, &id)) {
        std::fprintf(stderr, "bench_strings: no builtin %s\n", name);
        std::exit(1);
    }
    g_CurrentBuiltin = Code_Function_Get(id);
    SValue args[3];
    const SOwned* given[3] = {a, b, c};
    int argc = 0;
    for (const SOwned* g : given)
        if (g != nullptr) SValue_Copy(&args[argc++], &g->v);
    SValue result = SValue_Real(0.0);
    g_CurrentBuiltin->routine(&result, nullptr, nullptr, argc, args);
    for (int i = 0; i < argc; ++i) SValue_Free(&args[i]);
    const double answer = result.Kind() == VALUE_STRING ? (result.str ? std::strlen(result.str) : 0) : result.real;
    SValue_Free(&result);
    return answer;
}

// About `bytes` bytes of text: words of ASCII, two-byte and three-byte
// characters; "needle" only at the very end.
std::string MakeText(size_t bytes) {
    const std::string piece = "lorem ipsum d\xC3\xB6lor sit \xE2\x82\xAC" "met, caf\xC3\xA9 ";
    std::string text;
    text.reserve(bytes + piece.size() + 8);
    while (text.size() < bytes) text += piece;
    text += "needle";
    return text;
}

}  // namespace

int main() {
    Code_ErrorSettings().headless = true;
    InitMathFunctions();
    const size_t sizes[] = {1u << 20, 10u << 20, 100u << 20};
    double perByte[3] = {0, 0, 0};
    std::printf("%-10s %16s %12s %12s %12s\n", "size", "replace_all", "pos", "copy", "ns/byte");
    for (int s = 0; s < 3; ++s) {
        const SOwned text(MakeText(sizes[s]));
        const SOwned euro("\xE2\x82\xAC"), ae("ae"), needle("needle");
        const double characters = Call("string_length", &text, nullptr, nullptr);
        const SOwned middle(characters / 4), count(characters / 2);
        const int runs = s == 2 ? 2 : 5;
        double found = 0, copied = 0, replaced = 0;
        const double replace = Bench_Fastest(runs, [&] { replaced = Call("string_replace_all", &text, &euro, &ae); });
        const double pos = Bench_Fastest(runs, [&] { found = Call("string_pos", &needle, &text, nullptr); });
        const double copy = Bench_Fastest(runs, [&] { copied = Call("string_copy", &text, &middle, &count); });
        if (found != characters - 5 || copied <= 0 || replaced <= 0) {
            std::fprintf(stderr, "bench_strings: wrong answers at %zu bytes\n", sizes[s]);
            return 1;
        }
        perByte[s] = (replace + pos + copy) / static_cast<double>(sizes[s]);
        std::printf("%4zu MB     %13.2f ms %9.2f ms %9.2f ms %12.3f\n", sizes[s] >> 20, replace * 1e3, pos * 1e3,
                    copy * 1e3, perByte[s] * 1e9);
    }
    std::printf("RATIO builtins.string_scaling %.3f\n", perByte[2] / perByte[0]);
    return 0;
}
