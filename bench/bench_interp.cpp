// Benchmark driver of the tree interpreter (-oldexec) beside the virtual
// machine. With a script file (bench/vm/*.wfs) it compiles the file's scripts
// and main program, runs the program once on the tree interpreter (or, with
// --vm, on the virtual machine) and prints its time in milliseconds and its
// checksum; without arguments it prints the cost of running a tiny event
// (x += 1) through Code_Execute on both engines.
//
// Script files: lines "#script <name>" start a script, "#main" the program
// whose return value is the checksum.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "script/Builtin_Functions.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Constants.h"
#include "script/Code_Error.h"
#include "script/Code_Interpret.h"
#include "script/Code_Main.h"
#include "script/VM_Exec.h"
#include "script/Variable_Main.h"
#include "world/World_Instances.h"

namespace {

struct Script {
    std::string name, source;
    CCode* code = nullptr;
};
std::vector<Script> g_scripts;

class Host : public IVMHost {
public:
    bool GetScript(int32_t index, CCode** code, const char** name) override {
        if (index < 0 || index >= static_cast<int>(g_scripts.size())) return false;
        *code = g_scripts[index].code;
        *name = g_scripts[index].name.c_str();
        return true;
    }
} g_host;

// A script call of the tree interpreter: the arguments go into the shared
// slots for the run and the caller's come back afterwards.
bool PerformScript(int index, CGameInstance* self, CGameInstance* other, int argc, SValue* result, const SValue* args) {
    if (index < 0 || index >= static_cast<int>(g_scripts.size())) return false;
    SValue saved[16];
    std::memcpy(saved, g_Arguments, sizeof(saved));
    for (int i = 0; i < 16; ++i) {
        g_Arguments[i] = SValue_Real(0);
        if (i < argc) SValue_Copy(&g_Arguments[i], &args[i]);
    }
    const bool ok = Code_ExecuteForValue(self, other, g_scripts[index].code, result);
    for (SValue& slot : g_Arguments) SValue_Free(&slot);
    std::memcpy(g_Arguments, saved, sizeof(saved));
    return ok;
}

template <int N>
bool GetArgument(CGameInstance*, int, SValue* result) {
    SValue_Copy(result, &g_Arguments[N]);
    return true;
}
bool GetArgumentCount(CGameInstance*, int, SValue* result) {
    *result = SValue_Real(g_ArgumentCount);
    return true;
}

template <int... N>
void RegisterArguments(std::integer_sequence<int, N...>) {
    (Variable_BuiltIn_Add(("argument" + std::to_string(N)).c_str(), GetArgument<N>, nullptr), ...);
}

void Setup() {
    RegisterArguments(std::make_integer_sequence<int, 16>{});
    Variable_BuiltIn_Add("argument_count", GetArgumentCount, nullptr);
    Code_Constant_RegisterBuiltins();
    SFunctionLookupHooks lookup;
    lookup.scriptFind = [](const char* name) {
        for (size_t i = 0; i < g_scripts.size(); ++i)
            if (g_scripts[i].name == name) return static_cast<int>(i);
        return -1;
    };
    Code_Function_SetLookupHooks(lookup);
    SCodeInterpretHooks hooks;
    hooks.scriptPerform = PerformScript;
    Code_Interpret_SetHooks(hooks);
    Code_Interpret_Install();
    VM_SetHost(&g_host);
    VM_Init();
    Variable_Global_Init();
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* LastError() { return g_CodeErrorState.lastErrorText != nullptr ? g_CodeErrorState.lastErrorText : "?"; }

int RunFile(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    std::string mainSource, line;
    std::string* target = &mainSource;
    g_scripts.reserve(64);
    while (std::getline(in, line)) {
        if (line.rfind("#script ", 0) == 0) {
            g_scripts.push_back({line.substr(8), "", nullptr});
            target = &g_scripts.back().source;
        } else if (line.rfind("#main", 0) == 0) {
            target = &mainSource;
        } else {
            *target += line + "\n";
        }
    }
    for (Script& s : g_scripts) {
        s.code = CCode::FromSource(s.source.c_str(), false);
        if (!s.code->Compile(("Script." + s.name).c_str())) {
            std::fprintf(stderr, "%s\n", LastError());
            return 1;
        }
    }
    CCode* main = CCode::FromSource(mainSource.c_str(), false);
    if (!main->Compile("Bench.main")) {
        std::fprintf(stderr, "%s\n", LastError());
        return 1;
    }
    CGameInstance self;
    self.i_id = 100000;
    self.m_pVariables = new CVariableList();
    SValue result = SValue_Real(0);
    const double t0 = NowMs();
    const bool ok = Code_Execute(&self, &self, main, &result);
    const double t1 = NowMs();
    if (!ok) std::fprintf(stderr, "%s\n", LastError());
    char text[64];
    if (result.Kind() == VALUE_REAL) std::snprintf(text, sizeof text, "%.6f", result.real);
    else if (result.Kind() == VALUE_STRING) std::snprintf(text, sizeof text, "%s", result.str ? result.str : "");
    else std::snprintf(text, sizeof text, "kind%u", result.Kind());
    std::printf("%.1f %s\n", t1 - t0, text);
    SValue_Free(&result);
    delete main;
    for (Script& s : g_scripts) delete s.code;
    delete self.m_pVariables;
    return ok ? 0 : 1;
}

double TinyEventNs(bool vm) {
    g_VMEnabled = vm;
    CCode* code = CCode::FromSource("x += 1", false);
    if (!code->Compile("Object.bench.Step")) return -1;
    CGameInstance self;
    self.i_id = 100000;
    self.m_pVariables = new CVariableList();
    SValue result = SValue_Real(0);
    const int n = 1000000;
    for (int i = 0; i < 10000; ++i) Code_Execute(&self, &self, code, &result);
    const double t0 = NowMs();
    for (int i = 0; i < n; ++i) Code_Execute(&self, &self, code, &result);
    const double t1 = NowMs();
    SValue_Free(&result);
    delete code;
    delete self.m_pVariables;
    return (t1 - t0) * 1e6 / n;
}

}  // namespace

int main(int argc, char** argv) {
    Code_ErrorSettings().headless = true;
    Setup();
    int rc = 0;
    int arg = 1;
    const bool vm = argc > 1 && std::strcmp(argv[1], "--vm") == 0;
    if (vm) ++arg;
    if (arg < argc) {
        g_VMEnabled = vm;
        rc = RunFile(argv[arg]);
    } else {
        const double vmNs = TinyEventNs(true);
        const double treeNs = TinyEventNs(false);
        std::printf("tiny event (x += 1) through Code_Execute: virtual machine %.1f ns, tree interpreter %.1f ns\n",
                    vmNs, treeNs);
    }
    g_VMEnabled = true;
    VM_Shutdown();
    return rc;
}
