// Shared by the script benchmark drivers: reads a script file (bench/vm/*.wfs),
// compiles its scripts and main program, runs the program and prints its time
// and checksum; measures the cost of a tiny event through Code_Execute.
//
// Script files: lines "#script <name>" start a script, "#main" the program
// whose return value is the checksum.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "script/Builtin_Functions.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Constants.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script/VM_Exec.h"
#include "script/VM_Machine.h"
#include "script/Variable_Main.h"
#include "world/instances/World_Instance.h"
#include "world/instances/World_Instances.h"

namespace scriptbench {

struct Script {
    std::string name, source;
    CCode* code = nullptr;
};
inline std::vector<Script> g_scripts;

class Host : public IVMHost {
public:
    bool GetScript(int32_t index, CCode** code, const char** name) override {
        if (index < 0 || index >= static_cast<int>(g_scripts.size())) return false;
        *code = g_scripts[index].code;
        *name = g_scripts[index].name.c_str();
        return true;
    }
};
inline Host g_host;

template <int N>
bool GetArgument(CInstance*, int, SValue* result) {
    SValue_Copy(result, &g_pVM->arguments[N]);
    return true;
}
inline bool GetArgumentCount(CInstance*, int, SValue* result) {
    *result = SValue_Real(g_pVM->argumentCount);
    return true;
}
template <int... N>
void RegisterArguments(std::integer_sequence<int, N...>) {
    (Variable_BuiltIn_Add(("argument" + std::to_string(N)).c_str(), GetArgument<N>, nullptr), ...);
}

// string_length(text) for the programs' checksums.
inline void StringLength(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const bool text = argc == 1 && args[0].Kind() == VALUE_STRING && args[0].str != nullptr;
    *result = SValue_Real(text ? static_cast<double>(std::strlen(args[0].str)) : 0.0);
}

// Registers the argument variables, the constants, string_length and the
// script lookup, and starts the virtual machine.
inline void Setup() {
    Code_ErrorSettings().headless = true;
    RegisterArguments(std::make_integer_sequence<int, 16>{});
    Variable_BuiltIn_Add("argument_count", GetArgumentCount, nullptr);
    Code_Constant_RegisterBuiltins();
    Code_Function_Add("string_length", StringLength, 1);
    // The scripts by name.
    struct Lookup : IFunctionLookup {
        int ScriptFind(const char* name) override {
            for (size_t i = 0; i < g_scripts.size(); ++i)
                if (g_scripts[i].name == name) return static_cast<int>(i);
            return -1;
        }
    };
    static Lookup lookup;
    g_FunctionLookup.Install(&lookup);
    VM_SetHost(&g_host);
    VM_Init();
    Variable_Global_Init();
}

inline double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The process's processor time in ms: what Lua's os.clock() gives, so the
// comparison with Lua counts the same on both sides (a busy machine makes a
// wall clock count the time spent waiting for a core too).
inline double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

inline const char* LastError() {
    return Code_ErrorState().lastErrorText != nullptr ? Code_ErrorState().lastErrorText : "?";
}

// An instance with a variable list of its own, for running code on.
struct BenchInstance {
    CGameInstance self;
    BenchInstance() {
        self.i_id = 100000;
        self.i_variables = new CVariableList();
    }
    // The instance frees its own variable list.
};

// Compiles the file's scripts and main program, runs the program once and
// prints "<milliseconds> <checksum>". `listing` (may be null) is called with
// each compiled code. Returns the process exit code.
inline int RunFile(const char* path, void (*listing)(const char* name, const CCode* code) = nullptr) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    std::string mainSource, line;
    std::string* target = &mainSource;
    g_scripts.reserve(64);  // sources are appended to through a pointer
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
        if (listing != nullptr) listing(s.name.c_str(), s.code);
    }
    CCode* main = CCode::FromSource(mainSource.c_str(), false);
    if (!main->Compile("Bench.main")) {
        std::fprintf(stderr, "%s\n", LastError());
        return 1;
    }
    if (listing != nullptr) listing("main", main);
    BenchInstance instance;
    SValue result = SValue_Real(0);
    const double t0 = CpuMs();
    const bool ok = Code_Execute(&instance.self, &instance.self, main, &result);
    const double t1 = CpuMs();
    if (!ok) std::fprintf(stderr, "%s\n", LastError());
    char text[64];
    if (result.Kind() == VALUE_REAL)
        std::snprintf(text, sizeof text, "%.6f", result.real);
    else if (result.Kind() == VALUE_STRING)
        std::snprintf(text, sizeof text, "%s", result.str ? result.str : "");
    else
        std::snprintf(text, sizeof text, "kind%u", result.Kind());
    std::printf("%.1f %s\n", t1 - t0, text);
    SValue_Free(&result);
    delete main;
    for (Script& s : g_scripts) delete s.code;
    g_scripts.clear();
    return ok ? 0 : 1;
}

// Compiles a main program and runs it once: its time in milliseconds, or -1
// when it does not compile or fails.
inline double RunSourceMs(const std::string& source) {
    CCode* main = CCode::FromSource(source.c_str(), false);
    if (!main->Compile("Bench.main")) {
        std::fprintf(stderr, "%s\n", LastError());
        delete main;
        return -1;
    }
    BenchInstance instance;
    SValue result = SValue_Real(0);
    const double t0 = NowMs();
    const bool ok = Code_Execute(&instance.self, &instance.self, main, &result);
    const double t1 = NowMs();
    SValue_Free(&result);
    delete main;
    return ok ? t1 - t0 : -1;
}

// Nanoseconds per run of the event "x += 1" through Code_Execute; -1 when
// it does not compile.
inline double TinyEventNs(int runs) {
    CCode* code = CCode::FromSource("x += 1", false);
    if (!code->Compile("Object.bench.Step")) return -1;
    BenchInstance instance;
    SValue result = SValue_Real(0);
    for (int i = 0; i < 10000; ++i) Code_Execute(&instance.self, &instance.self, code, &result);
    const double t0 = NowMs();
    for (int i = 0; i < runs; ++i) Code_Execute(&instance.self, &instance.self, code, &result);
    const double t1 = NowMs();
    SValue_Free(&result);
    delete code;
    return (t1 - t0) * 1e6 / runs;
}

}  // namespace scriptbench
