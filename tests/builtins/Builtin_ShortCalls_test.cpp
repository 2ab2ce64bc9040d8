// Every registered builtin called with fewer arguments than it reads, and
// with exactly as many as it may read: the call layer hands a routine neutral
// values for the arguments of its count that a call left out, and a routine
// reads no slot past its count (past the arguments it is given, for a routine
// of any count), so the machine may hand it the operand stack's items in
// place. Each walk runs in a child process of its own, in a scratch folder,
// on a device of the null backend, so what the builtins change stays there;
// under the sanitizers a read past what a routine was given, or a crash,
// fails the walk, whose last "calling" line names the builtin.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "builtins/Builtin_Registrars.h"
#include "builtins/Builtin_TestSupport.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "graphics/Graphics_TestSupport.h"
#include "script/VM_TestSupport.h"

namespace {

class BuiltinShortCalls : public VMTest {
protected:
    // Registers every builtin in a scratch world and calls call(id) for each;
    // the child ends with "walked <n> builtins" once every call came back.
    void WalkEveryBuiltin(const std::function<void(int id)>& call) {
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
                    call(id);
                    errors.Rearm();
                }
                std::fprintf(stderr, "walked %d builtins\n", count);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "walked [0-9]+ builtins");
    }
};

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

// Calls builtin id with n arguments of real 0 held in a block of exactly n
// values, which the address sanitizer guards at its end.
void CallWithExactArguments(CGameInstance* self, CGameInstance* other, int id, int n) {
    const std::unique_ptr<SValue[]> args(new SValue[static_cast<size_t>(n)]);
    for (int k = 0; k < n; ++k) args[k] = SValue_Real(0);
    SValue result = SValue_Real(0);
    Code_Function_Call(Code_Function_Get(id), &result, self, other, n, args.get());
    for (int k = 0; k < n; ++k) SValue_Free(&args[k]);
    SValue_Free(&result);
}

TEST_F(BuiltinShortCalls, EveryBuiltinCalledWithoutArgumentsFromBytecodeReadsOnlyNeutralValues) {
    WalkEveryBuiltin([&](int id) { CallFromBytecode(self, other, id, 0); });
}

// A routine of a fixed count is called with that many arguments; one of any
// count with none, one, two and three: none reads past them.
TEST_F(BuiltinShortCalls, EveryBuiltinReadsNoArgumentPastItsCount) {
    WalkEveryBuiltin([&](int id) {
        const int count = Code_Function_GetArgCount(id);
        if (count >= 0) {
            CallWithExactArguments(self, other, id, count);
            return;
        }
        for (int n = 0; n <= 3; ++n) CallWithExactArguments(self, other, id, n);
    });
}

}  // namespace
