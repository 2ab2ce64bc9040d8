// Fuzz target of the tree interpreter: any bytes that compile as a program
// run on a small world (self, other and three instances of object 0) and
// must end in a value or a recorded error, never a crash, a hang or a leak.
// Loops run: the host asks for a stop at the first message pump (loops pump
// every few thousand passes, and a stop ends every loop), as a player's
// close of the window does. Inputs that could grow without bound are
// skipped: loops with joins or repetition (a text doubled at each pass),
// many joins, nested withs past a few (each visits up to five instances),
// long texts. They are fine for the engine, not for a fuzzer's time and
// memory limits. So are array indexes: an array stored into one of its own
// elements holds itself and is never freed, which is the value model's rule
// and would only show here as a leak.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Fuzz_World.h"
#include "platform/os/OS_Signals.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Compiler.h"
#include "script/Code_Constants.h"
#include "script/Code_Error.h"
#include "script/Code_Interpret.h"
#include "script/VM_Exec.h"
#include "script/Variable_Main.h"
#include "world/instances/World_Instances.h"

namespace {

// Self, other, then the room's three (Fuzz_World.h).
CGameInstance* g_instances = nullptr;

// Asks for a stop at the first pump: a loop without end ends there.
class StopAtPump : public IVMHost {
public:
    void PumpMessages() override { OS_SetStopRequested(true); }
};

void Setup() {
    Code_ErrorSettings().headless = true;
    World_InstallAccess();
    // Fatal errors of the variable store return instead of ending the process.
    struct NoExit : IErrorWorld {
        void ExitProcess(int) override {}
    };
    static NoExit world;
    g_ErrorWorld.Install(&world);
    Code_Function_Add(
        "any",
        [](SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
            if (argc > 0) SValue_Copy(result, &args[0]);
        },
        -1);
    Code_Constant_RegisterBuiltins();
    Variable_Global_Init();
    static StopAtPump host;
    VM_SetHost(&host);
    g_instances = FuzzWorld_Instances();
}

// The times `word` appears in the text.
size_t Count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
    return n;
}

bool Runnable(const std::string& text) {
    if (text.size() > 256 || text.find_first_of("*[") != std::string::npos) return false;
    const auto joins = std::count(text.begin(), text.end(), '+');
    bool loops = false;
    for (const char* word : {"while", "do", "for", "repeat", "until"})
        loops = loops || text.find(word) != std::string::npos;
    // Each with visits up to five instances, and nested ones multiply: a
    // few keep a run within the fuzzer's time.
    return (loops ? joins == 0 : joins <= 6) && Count(text, "with") <= 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (Setup(), true);
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);  // stops at an embedded NUL
    if (!Runnable(text)) return 0;
    SCodeSource code;
    code.text = text.c_str();
    SCodeNode root;
    Code_ClearErrorPending();
    if (Code_CompileTree(&code, &root)) {
        Code_ClearErrorPending();
        SValue result = SValue_Undefined();
        Code_Interpret(&code, &root, false, &g_instances[0], &g_instances[1], &result);
        SValue_Free(&result);
    }
    Code_Tree_Free(&root, false);
    Code_ClearErrorPending();
    // Every run starts from the same world.
    OS_SetStopRequested(false);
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
