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

// A call of a builtin of the table as the machine makes it, its arguments
// copied once beforehand: Run times the builtin alone (and the freeing of its
// previous result).
class CCall {
public:
    CCall(const char* name, const SOwned* a, const SOwned* b, const SOwned* c) {
        int id = -1;
        if (!Code_Function_Find(name, &id)) {
            std::fprintf(stderr, "bench_strings: no builtin %s\n", name);
            std::exit(1);
        }
        m_builtin = Code_Function_Get(id);
        for (const SOwned* g : {a, b, c})
            if (g != nullptr) SValue_Copy(&m_args[m_argc++], &g->v);
    }
    ~CCall() {
        for (int i = 0; i < m_argc; ++i) SValue_Free(&m_args[i]);
        SValue_Free(&m_result);
    }
    void Run() {
        SValue_Free(&m_result);
        m_result = SValue_Real(0.0);
        g_CurrentBuiltin = m_builtin;
        m_builtin->routine(&m_result, nullptr, nullptr, m_argc, m_args);
    }
    // The last result's real, or the length of its text.
    double Answer() const {
        return m_result.Kind() == VALUE_STRING ? (m_result.str ? std::strlen(m_result.str) : 0) : m_result.real;
    }

private:
    const SBuiltinFunction* m_builtin = nullptr;
    SValue m_args[3];
    int m_argc = 0;
    SValue m_result = SValue_Real(0.0);
};

double Call(const char* name, const SOwned* a, const SOwned* b, const SOwned* c) {
    CCall call(name, a, b, c);
    call.Run();
    return call.Answer();
}

// About `bytes` bytes of text: words of ASCII, two-byte and three-byte
// characters; "needle" only at the very end.
std::string MakeText(size_t bytes) {
    const std::string piece =
        "lorem ipsum d\xC3\xB6lor sit \xE2\x82\xAC"
        "met, caf\xC3\xA9 ";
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
        CCall replaceAll("string_replace_all", &text, &euro, &ae), position("string_pos", &needle, &text, nullptr),
            copyOut("string_copy", &text, &middle, &count);
        const double replace = Bench_Fastest(runs, [&] { replaceAll.Run(); });
        const double pos = Bench_Fastest(runs, [&] { position.Run(); });
        const double copy = Bench_Fastest(runs, [&] { copyOut.Run(); });
        const double replaced = replaceAll.Answer(), found = position.Answer(), copied = copyOut.Answer();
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
