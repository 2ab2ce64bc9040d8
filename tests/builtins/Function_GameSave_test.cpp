// The saved-game builtins act only on exactly one argument of their kind,
// and answer -1 whatever happened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/game/Function_Game.h"
#include "script/Error_Capture.h"
#include "support/Restore.h"
#include "value/SValue.h"
#include "world/run/Run_State.h"

namespace {

double Call(BuiltinFn routine, std::vector<SValue> args) {
    SValue result = SValue_Real(0);
    routine(&result, nullptr, nullptr, int(args.size()), args.data());
    for (SValue& a : args) SValue_Free(&a);
    return result.real;
}

SValue Text(const char* text) {
    SValue v = SValue_Undefined();
    SValue_SetString(&v, text);
    return v;
}

TEST(GameSaveBuiltins, ActOnlyOnOneArgumentOfTheirKind) {
    Restore<int32_t> queued(Game().run.queuedLoadBuffer, -1);
    Restore<int32_t> file(Game().run.tempLoadBuffer, -1);
    DebugConsoleCapture debug;
    // Each of these does nothing at all.
    EXPECT_EQ(Call(F_GameLoad, {SValue_Real(3)}), -1);
    EXPECT_EQ(Call(F_GameLoad, {Text("a.sav"), Text("b.sav")}), -1);
    EXPECT_EQ(Call(F_GameSave, {SValue_Real(3)}), -1);
    EXPECT_EQ(Call(F_GameLoadBuffer, {Text("4242")}), -1);
    EXPECT_EQ(Call(F_GameSaveBuffer, {}), -1);
    EXPECT_EQ(debug.Text(), "");
    // One real: the buffer id is looked up (and there is none).
    EXPECT_EQ(Call(F_GameLoadBuffer, {SValue_Real(4242.4)}), -1);
    EXPECT_EQ(debug.Text(), "WARNING: No buffer available for 4242\n");
    EXPECT_EQ(Call(F_GameSaveBuffer, {SValue_Real(4242)}), -1);
    EXPECT_EQ(Game().run.queuedLoadBuffer, -1);
}

}  // namespace
