// Benchmark driver of the tree interpreter (-oldexec) beside the virtual
// machine. With a script file (bench/vm/*.wfs) it compiles the file's scripts
// and main program, runs the program once on the tree interpreter (or, with
// --vm, on the virtual machine) and prints its time in milliseconds and its
// checksum; without arguments it prints the cost of running a tiny event
// (x += 1) through Code_Execute on both engines.
#include "script/Code_Interpret.h"
#include "script/VM_Machine.h"
#include "script_bench.h"

namespace {

// A script call of the tree interpreter: the arguments go into the shared
// slots for the run and the caller's come back afterwards.
bool PerformScript(int index, CInstance* self, CInstance* other, int argc, SValue* result, const SValue* args) {
    using scriptbench::g_scripts;
    if (index < 0 || index >= static_cast<int>(g_scripts.size())) return false;
    SValue saved[16];
    std::memcpy(saved, g_pVM->arguments, sizeof(saved));
    for (int i = 0; i < 16; ++i) {
        g_pVM->arguments[i] = SValue_Real(0);
        if (i < argc) SValue_Copy(&g_pVM->arguments[i], &args[i]);
    }
    const bool ok = Code_ExecuteForValue(self, other, g_scripts[index].code, result);
    for (SValue& slot : g_pVM->arguments) SValue_Free(&slot);
    std::memcpy(g_pVM->arguments, saved, sizeof(saved));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    scriptbench::Setup();
    struct Host : ICodeInterpretHost {
        bool ScriptPerform(int index, CInstance* self, CInstance* other, int argc, SValue* result,
                           const SValue* args) override {
            return PerformScript(index, self, other, argc, result, args);
        }
    };
    static Host host;
    g_CodeInterpretHost.Install(&host);
    Code_Interpret_Install();

    int rc = 0;
    int arg = 1;
    const bool vm = argc > 1 && std::strcmp(argv[1], "--vm") == 0;
    if (vm) ++arg;
    if (arg < argc) {
        g_VMEnabled = vm;
        rc = scriptbench::RunFile(argv[arg]);
    } else {
        g_VMEnabled = true;
        const double vmNs = scriptbench::TinyEventNs(1000000);
        g_VMEnabled = false;
        const double treeNs = scriptbench::TinyEventNs(1000000);
        std::printf("tiny event (x += 1) through Code_Execute: virtual machine %.1f ns, tree interpreter %.1f ns\n",
                    vmNs, treeNs);
    }
    g_VMEnabled = true;
    VM_Shutdown();
    return rc;
}
