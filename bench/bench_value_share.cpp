// Reading a string variable: the same loop of reads and stores over an
// instance variable holding 10 bytes and one holding 10 MB. A value shares
// its text, so both must cost the same. Prints the time of each and
// RATIO strings.read_10mb_vs_10b <10 MB time / 10 B time>
// after checking that both loops ended with the text they read.
#include <cstdio>
#include <string>

#include "bench_timing.h"
#include "script_bench.h"

namespace {

constexpr int kReads = 200000;

// Runs the loop over a variable holding `text`; its best time in seconds, or
// -1 when the code fails or the text read back differs.
double ReadLoop(const std::string& text) {
    CCode* code =
        CCode::FromSource("var i; for (i = 0; i < 200000; i += 1) { t = s; u = t; } return string_length(u);", false);
    if (!code->Compile("Bench.read")) {
        std::fprintf(stderr, "%s\n", scriptbench::LastError());
        delete code;
        return -1;
    }
    scriptbench::BenchInstance instance;
    SValue value = SValue_Real(0);
    SValue_SetString(&value, text.c_str());
    instance.self.i_variables->Set(Code_Variable_AddUser("s"), kArrayNoIndex, &value);
    SValue_Free(&value);
    bool ok = true;
    const double best = Bench_Fastest(5, [&] {
        SValue result = SValue_Real(0);
        ok = Code_Execute(&instance.self, &instance.self, code, &result) && ok;
        ok = ok && result.Kind() == VALUE_REAL && result.real == static_cast<double>(text.size());
        SValue_Free(&result);
    });
    delete code;
    return ok ? best : -1;
}

}  // namespace

int main() {
    scriptbench::Setup();
    const double small = ReadLoop(std::string(10, 's'));
    const double large = ReadLoop(std::string(10u << 20, 'l'));
    VM_Shutdown();
    if (small <= 0 || large <= 0) {
        std::fprintf(stderr, "bench_value_share: the read loop failed or read back a wrong text\n");
        return 1;
    }
    std::printf("%d reads of a 10-byte text: %.3f ms\n", kReads, small * 1e3);
    std::printf("%d reads of a 10 MB text: %.3f ms\n", kReads, large * 1e3);
    std::printf("RATIO strings.read_10mb_vs_10b %.3f\n", large / small);
    return 0;
}
