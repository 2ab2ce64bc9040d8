// Fuzz target of the virtual machine: arbitrary bytes as bytecode go through
// the load-time check, and code that it accepts runs on a small world (self,
// other, three instances of object 0, a builtin that answers its first
// argument, a script that answers its argument count and one that picks
// between its arguments and self's x, comparing them) and must end in a
// value or a recorded error, never a crash, a hang or a leak (the second
// script is small enough to run inline in its callers). The host stops
// a run after a bounded number of branches, as the window's message pump may.
// Code that stores into array elements is checked, not run: an array stored
// into one of its own elements holds itself and is never freed, which is the
// value model's rule and would only show here as a leak.
// The seeds are the bytecode of the programs below, compiled at start-up so
// that their variable names have the same ids in every run; with
// WF_FUZZ_WRITE_SEEDS=<folder> the target writes them there.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Fuzz_World.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Constants.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script/VM_Asm.h"
#include "script/VM_Exec.h"
#include "script/VM_Machine.h"
#include "script/Variable_Main.h"
#include "world/instances/World_Instances.h"

namespace {

// Self, other, then the room's three (Fuzz_World.h).
CGameInstance* g_instances = nullptr;

// Branches are counted in fours of thousands between pumps: a run stops at
// the pump after about 64 thousand branches.
constexpr int kPumpsPerRun = 16;

class FuzzHost : public IVMHost {
public:
    int pumps = 0;
    CCode* scripts[2] = {};  // answer, pick

    bool GetScript(int32_t index, CCode** code, const char** name) override {
        if (index < 0 || index > 1 || scripts[index] == nullptr) return false;
        *code = scripts[index];
        *name = index == 0 ? "answer" : "pick";
        return true;
    }
    void PumpMessages() override {
        if (++pumps < kPumpsPerRun || g_pVM->current == nullptr) return;
        g_pVM->current->stopped = true;
        g_pVM->current->pc = g_pVM->current->codeSize;
    }
};
FuzzHost& g_host = *new FuzzHost;

// The compiler finds the script by its name.
class FuzzLookup : public IFunctionLookup {
public:
    int ScriptFind(const char* name) override {
        return std::strcmp(name, "answer") == 0 ? 0 : std::strcmp(name, "pick") == 0 ? 1 : -1;
    }
};

const char* const kSeedPrograms[] = {
    "x = 1; y = x + 2.5; return y * 3 - x / 4",
    "var i; i = 0; while (i < 10) { i += 1 } return i",
    "repeat (5) { global.g += 1 } return global.g",
    "with (0) { x = 7; other.y = x } return other.y",
    "a[2] = 5; b = a[1, 0]; return b",
    "return any(1, 2) + answer(1, 2, 3) + script_execute(0, 4)",
    "switch (x) { case 1: y = 2; break; default: y = 3 } return y",
    "if (self.id > 0 && !false) return -y div 2 mod 3 | 4 ^ 1 << 2 >> ~1",
    "do { x -= 1 } until (x <= 0); exit",
    "for (i = 0; i < 3; i += 1) { with (other) { break } } return argument0 + argument_count",
    "x = 5000000000; y = 70000; z = 1.5; return x + y + z == 3 || x != y",
    "with (all) { if (x >= 0) continue; x = any(x) } return instance_count",
    "var i, s; s = 0; for (i = 0; i < 4; i += 1) { s += pick(i, 2) + answer(i); pick(\"a\"); } return s",
};

// Compiles the seed programs; writes their bytecode into the folder when one is given.
void CompileSeeds(const char* folder) {
    int n = 0;
    for (const char* source : kSeedPrograms) {
        std::unique_ptr<CCode> code(CCode::FromSource(source, false));
        const bool ok = code->Compile("Seed");
        const VMBuffer* bytes = code->m_pBytecode;
        if (folder == nullptr || !ok || bytes == nullptr || bytes->m_size <= 0) continue;
        const std::string path = std::string(folder) + "/seed" + std::to_string(n++);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes->m_pBuffer, 1, static_cast<size_t>(bytes->m_size), f);
            std::fclose(f);
        }
    }
}

void Setup() {
    Code_ErrorSettings().headless = true;
    World_InstallAccess();
    // Fatal errors return instead of ending the process.
    struct NoExit : IErrorWorld {
        void ExitProcess(int) override {}
    };
    static NoExit world;
    g_ErrorWorld.Install(&world);
    static const char* const kStrings[4] = {"a", "b", "", "dd"};
    VM_Strings_SetFile(4, kStrings);  // borrowed texts: nothing to free
    Code_Function_Add(
        "any",
        [](SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
            if (argc > 0) SValue_Copy(result, &args[0]);
        },
        -1);
    Code_Constant_RegisterBuiltins();
    Variable_Global_Init();
    VM_SetHost(&g_host);
    VM_Init();
    std::atexit(VM_Shutdown);  // the pools' lists go before the pools themselves
    static FuzzLookup lookup;
    g_FunctionLookup.Install(&lookup);
    g_host.scripts[0] = CCode::FromSource("return argument_count", false);
    if (!g_host.scripts[0]->Compile("answer")) __builtin_trap();
    CompileSeeds(std::getenv("WF_FUZZ_WRITE_SEEDS"));
    // After the seeds, whose variables keep the ids they were written with.
    g_host.scripts[1] = CCode::FromSource(
        "if (argument0 > 1) return argument1; if (x > argument0) x = argument0; else if (x < 0) x = 0; "
        "if (x < argument1) x = argument1; else if (x > 9) x = 9; if (argument1 >= x) x += argument0; return x",
        false);
    if (!g_host.scripts[1]->Compile("pick")) __builtin_trap();
    Code_ClearErrorPending();
    g_instances = FuzzWorld_Instances();
}

// Stores into array elements: pop to an indexed variable.
bool StoresIntoElements(const std::vector<uint32_t>& words) {
    const std::string listing = VM_Disassemble(words.data(), words.size());
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(at, end - at);
        if (line.compare(0, 4, "pop.") == 0 && line.find("[]") != std::string::npos) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (Setup(), true);
    (void)ready;
    if (size > 4096) return 0;
    std::vector<uint32_t> words(size / 4);
    if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
    VMBuffer code(reinterpret_cast<uint8_t*>(words.data()), static_cast<int32_t>(words.size() * 4), false);
    char err[256];
    if (!VM_Verify(&code, err, sizeof err) || StoresIntoElements(words)) return 0;

    g_host.pumps = 0;
    SValue result = SValue_Real(0);
    VM_Execute("Fuzz.code", &g_instances[0], &g_instances[1], &code, &result, nullptr, nullptr);
    SValue_Free(&result);
    // Every run starts from the same world.
    Code_ClearErrorPending();
    Code_ErrorState().quitting = false;
    for (int k = 0; k < 5; ++k) {
        CGameInstance& instance = g_instances[k];
        instance.i_variables->Clear();
        instance.i_marked = false;
        instance.i_deactivated = false;
    }
    Variable_Global_Init();
    return 0;
}
