// The keyboard, mouse and gamepad builtins over the input state and the pad
// records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/Builtin_Registrars.h"
#include "builtins/Builtin_TestSupport.h"
#include "builtins/input/Function_Input.h"
#include "foundation/Console.h"
#include "script/Code_Error.h"
#include "script/Error_Capture.h"
#include "world/input/Gamepad_Class.h"
#include "world/input/IO_Main.h"

namespace {

// Runs a builtin directly, without a script: every argument goes in as a real, and both instance
// pointers are null. The result starts at -99, which no check here expects, so a routine that
// never writes its result cannot pass for one answering 0 or 1.
SValue Call(BuiltinFn routine, std::vector<double> args) {
    std::vector<SValue> values;
    for (double a : args) values.push_back(SValue_Real(a));
    SValue result = SValue_Real(-99.0);
    routine(&result, nullptr, nullptr, int(values.size()), values.data());
    return result;
}

// A clean input state before and after.
class InputBuiltins : public ::testing::Test {
protected:
    InputBuiltins() {
        IO_Init();
        IO_Update();  // the first latch
    }
    // The input state is global, so a key, button or key map left by one test would otherwise
    // reach the next.
    ~InputBuiltins() override { IO_Init(); }
};

// Key 0 answers whether no key is held and key 1 whether some key is. A fraction is dropped, so
// 65.4 reads key 65, while 300 and -1 answer 0 in both states.
TEST_F(InputBuiltins, KeyboardChecksWithThePseudoKeys) {
    struct SCase {
        double key;
        double none, held;  // the answer with no key held, with A held
    } cases[] = {
        {0, 1, 0}, {1, 0, 1}, {65, 0, 1}, {65.4, 0, 1}, {66, 0, 0}, {300, 0, 0}, {-1, 0, 0},
    };
    for (const SCase& c : cases) EXPECT_EQ(Call(F_KeyboardCheck, {c.key}).real, c.none) << c.key;
    Call(F_KeyboardKeyPress, {65});  // the game's own state only, seen at the next step
    EXPECT_EQ(Call(F_KeyboardCheck, {65}).real, 0.0);
    IO_Update();
    for (const SCase& c : cases) EXPECT_EQ(Call(F_KeyboardCheck, {c.key}).real, c.held) << c.key;
    // Still a fresh press, because only one update has run since it and the checks above merely
    // read the state.
    EXPECT_EQ(Call(F_KeyboardCheckPressed, {1}).real, 1.0);
    Call(F_KeyboardKeyRelease, {65});
    IO_Update();
    EXPECT_EQ(Call(F_KeyboardCheckReleased, {65}).real, 1.0);
    EXPECT_EQ(Call(F_KeyboardCheck, {0}).real, 1.0);
    Call(F_KeyboardSetMap, {65, 66});
    EXPECT_EQ(Call(F_KeyboardGetMap, {65}).real, 66.0);
    // A key outside the table maps to itself.
    EXPECT_EQ(Call(F_KeyboardGetMap, {999}).real, 999.0);
    Call(F_KeyboardUnsetMap, {});
    EXPECT_EQ(Call(F_KeyboardGetMap, {65}).real, 65.0);
}

TEST_F(InputBuiltins, MouseChecksAndClear) {
    IO_OnMouseDown(2, 0, 0);
    IO_Update();
    // Button -1 asks for any button and 0 for none, so with button 2 held they answer 1 and 0.
    EXPECT_EQ(Call(F_MouseCheckButton, {-1}).real, 1.0);
    EXPECT_EQ(Call(F_MouseCheckButton, {0}).real, 0.0);
    EXPECT_EQ(Call(F_MouseCheckButton, {2}).real, 1.0);
    EXPECT_EQ(Call(F_MouseCheckButtonPressed, {2}).real, 1.0);
    EXPECT_EQ(Call(F_MouseCheckButton, {4}).real, 0.0);
    Call(F_MouseClear, {-2});  // clears nothing
    EXPECT_EQ(Call(F_MouseCheckButton, {2}).real, 1.0);
    // Rounding would turn -1.6 into -2, which clears nothing as shown above, so the cleared state
    // proves the truncation.
    Call(F_MouseClear, {-1.6});  // truncated to -1: every button
    EXPECT_EQ(Call(F_MouseCheckButton, {-1}).real, 0.0);
    EXPECT_EQ(Call(F_MouseCheckButton, {0}).real, 1.0);
    // The pending copy is cleared too: the next step does not bring it back.
    IO_Update();
    EXPECT_EQ(Call(F_MouseCheckButton, {2}).real, 0.0);
}

// The routine a builtin is registered with.
BuiltinFn Routine(const char* name) {
    // An unregistered name gives null, which Call would then invoke, so registration has to come
    // first.
    int id = -1;
    return Code_Function_Find(name, &id) ? Code_Function_Get(id)->routine : nullptr;
}

TEST(GamepadBuiltins, RecordsRangesMessagesAndTheColourLine) {
    BuiltinTableEmpty table;
    InitGamepadFunctions();
    ErrorCapture errors;
    DebugConsoleCapture console;
    EXPECT_EQ(Call(Routine("gamepad_get_device_count"), {}).real, 4.0);
    EXPECT_EQ(Call(Routine("gamepad_is_connected"), {0}).real, 0.0);
    EXPECT_EQ(Call(Routine("gamepad_button_check"), {0, 0x8001}).real, 0.0);
    EXPECT_EQ(Call(Routine("gamepad_is_connected"), {9}).real, 0.0);  // outside the slots
    // LastMessage holds one message at a time, so each check directly follows the call that raises
    // its error.
    Call(Routine("gamepad_is_connected"), {});
    EXPECT_NE(errors.LastMessage().find("Wrong number of arguments to function or script."), std::string::npos);
    Call(Routine("gamepad_set_button_threshold"), {0, 1.5});
    EXPECT_NE(errors.LastMessage().find("Button threshold is outside the accepted range"), std::string::npos);
    // The refused 1.5 left the threshold at 0.5.
    EXPECT_FLOAT_EQ(float(Call(Routine("gamepad_get_button_threshold"), {0}).real), 0.5f);
    Call(Routine("gamepad_set_axis_deadzone"), {0, -0.1});
    EXPECT_NE(errors.LastMessage().find("Axis dead zone is outside the accepted range"), std::string::npos);
    Call(Routine("gamepad_set_axis_deadzone"), {1, 0.25});
    EXPECT_FLOAT_EQ(float(Call(Routine("gamepad_get_axis_deadzone"), {1}).real), 0.25f);
    // Motor strengths are clamped instead of refused: 2 becomes 1 and -1 becomes 0, with no error
    // expected.
    Call(Routine("gamepad_set_vibration"), {0, 2, -1});
    EXPECT_EQ(GamePad_Get(0)->m_vibrationLeft, 1.0f);
    EXPECT_EQ(GamePad_Get(0)->m_vibrationRight, 0.0f);
    // 255 is 0xff in the lowest byte; the printed value has it moved up to 0xff0000, with
    // 0x1000000 added.
    Call(Routine("gamepad_set_colour"), {0, 255});
    EXPECT_NE(console.Text().find("setting pad color to 0x1ff0000\n"), std::string::npos) << console.Text();
    // A string result, unlike the reals above, has to be kept and freed by the caller.
    SValue description = Call(Routine("gamepad_get_description"), {0});
    EXPECT_STREQ(description.str, "");
    SValue_Free(&description);
    GamePad_Quit();
}

}  // namespace
