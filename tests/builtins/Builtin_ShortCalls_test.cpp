// Every registered builtin called from bytecode with no arguments at all: the
// call layer hands each routine neutral values for the arguments it reads, so
// none of them reads past what it was given (under the sanitizers any such
// read, or a crash, fails the walk). The walk runs in a child process of its
// own, in a scratch folder, on a device of the null backend, so what the
// builtins change stays there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "builtins/Builtin_Registrars.h"
#include "builtins/Builtin_TestSupport.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "graphics/Graphics_TestSupport.h"
#include "script/VM_TestSupport.h"

namespace {

class BuiltinShortCalls : public VMTest {};

// Calls builtin id with n arguments of real 0 from assembled bytecode.
void CallFromBytecode(CGameInstance* self, CGameInstance* other, int id, int n) {
    std::string listing;
    for (int k = 0; k < n; ++k) listing += "push.e 0\nconv.i.v\n";
    listing += "call.i " + std::to_string(id) + " " + std::to_string(n) + "\npopz.v\nexit.i\n";
    std::vector<uint32_t> words;
    std::string err;
    ASSERT_TRUE(VM_Assemble(listing, words, &err)) << err;
    VMBuffer buffer(reinterpret_cast<uint8_t*>(words.data()), static_cast<int32_t>(words.size() * 4), false);
    SValue result = SValue_Real(0);
    VM_Execute("Test.asm", self, other, &buffer, &result, nullptr, nullptr);
    SValue_Free(&result);
}

TEST_F(BuiltinShortCalls, EveryBuiltinCalledWithoutArgumentsFromBytecodeReadsOnlyNeutralValues) {
    EXPECT_EXIT(
        {
            wftest::TempDir tmp;
            if (chdir(tmp.MakeDir("work").c_str()) != 0) std::_Exit(3);
            LoadSave_Reset();
            LoadSave_SetGameDirectory(tmp.MakeDir("game").c_str());
            wftest::ScopedEnv home("HOME", tmp.MakeDir("home").c_str());
            wftest::ScopedEnv data("XDG_DATA_HOME", tmp.MakeDir("data").c_str());
            wftest::ScopedEnv path("PATH", "/nonexistent");
            LoadSave_SetSaveArea("ShortCalls", false);
            wftest::GraphicsDevice device(ED3DBackend::Null, 64, 64);
            if (!device.ok()) std::_Exit(5);
            BuiltinSlotsInstalled slots;
            BuiltinTableEmpty table;
            DebugConsoleCapture console;
            InitWFLFunctions();
            const int count = Code_Function_GetCount();
            if (count < 2000) std::_Exit(4);
            for (int id = 0; id < count; ++id) {
                std::fprintf(stderr, "calling %s\n", Code_Function_GetName(id));
                CallFromBytecode(self, other, id, 0);
                errors.Rearm();
            }
            std::fprintf(stderr, "walked %d builtins\n", count);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "walked [0-9]+ builtins");
}

}  // namespace
