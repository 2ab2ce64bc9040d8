// The per-device mouse builtins over the step's input state, and the window's
// focus query.
#include <gtest/gtest.h>

#include <vector>

#include "builtins/Builtin_TestSupport.h"
#include "builtins/input/Function_DeviceMouse.h"
#include "foundation/Service.h"
#include "graphics/Window_Mapping.h"
#include "world/input/IO_Main.h"
#include "world/run/Game.h"
#include "world/run/MainWindow_Messages.h"

namespace {

// The answer starts at -99, a value no check expects, so a routine that leaves its result
// unwritten fails instead of passing as 0.
double Call(BuiltinFn routine, std::vector<double> args) {
    std::vector<SValue> values;
    for (double a : args) values.push_back(SValue_Real(a));
    SValue result = SValue_Real(-99.0);
    routine(&result, nullptr, nullptr, int(values.size()), values.data());
    return result.real;
}

// The window mapping without a room: positions as the window has them.
class NoRoom : public IWindowMapServices {
public:
    // Hands on the device's own position, so with this service F_DeviceMouseX and F_DeviceMouseY
    // must agree with the raw routines.
    void RawMouse(int device, int* x, int* y) override {
        *x = IO_MouseX(device);
        *y = IO_MouseY(device);
    }
};

class DeviceMouse : public ::testing::Test {
protected:
    DeviceMouse() {
        IO_Init();
        IO_Update();
    }
    // Clears the moves and buttons a test has fed in, so they do not reach the next one.
    ~DeviceMouse() override { IO_Init(); }
    NoRoom services_;
    // Declared after services_ and so destroyed before it, while the object it was given still
    // exists.
    TServiceGuard<IWindowMapServices> guard_{g_WindowMapServices, &services_};
};

TEST_F(DeviceMouse, PositionsOfEachDevice) {
    IO_OnMouseMove(30, 17);
    // The queries read the state of a step, so an event is followed by an update before it is
    // checked.
    IO_Update();
    // The raw routines truncate the device and the mapped ones round it: 0.9 is still device 0 for
    // the raw Y, while 0.6 is already device 1 for the mapped X. Devices -1 and 10 answer 0.
    const struct {
        BuiltinFn routine;
        double device, answer;
    } cases[] = {
        {F_DeviceMouseRawX, 0, 30}, {F_DeviceMouseRawY, 0.9, 17},  // truncated
        {F_DeviceMouseRawX, 1, 0},  {F_DeviceMouseRawX, 10, 0},   {F_DeviceMouseRawY, -1, 0},
        {F_DeviceMouseX, 0.4, 30},  {F_DeviceMouseY, 0, 17},  // no room mapping: the window's place
        {F_DeviceMouseX, 0.6, 0},                             // rounded to device 1
        {F_DeviceMouseY, 10, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.routine, {c.device}), c.answer) << c.device;
}

TEST_F(DeviceMouse, ButtonsOfEachDevice) {
    IO_OnMouseDown(2, 5, 5);
    IO_Update();
    EXPECT_EQ(Call(F_DeviceMouseCheckButton, {0, 2}), 1);
    EXPECT_EQ(Call(F_DeviceMouseCheckButton, {0.4, 1.6}), 1);  // both rounded
    EXPECT_EQ(Call(F_DeviceMouseCheckButton, {0, -1}), 1);     // any
    EXPECT_EQ(Call(F_DeviceMouseCheckButton, {0, 0}), 0);      // none
    EXPECT_EQ(Call(F_DeviceMouseCheckButton, {0, 1}), 0);
    EXPECT_EQ(Call(F_DeviceMouseCheckButton, {1, 2}), 0);  // another device
    // Button 0 asks whether nothing is held, so the idle device answers 1 where device 0 answered
    // 0 above.
    EXPECT_EQ(Call(F_DeviceMouseCheckButton, {1, 0}), 1);
    EXPECT_EQ(Call(F_DeviceMouseCheckButtonPressed, {0, 2}), 1);
    EXPECT_EQ(Call(F_DeviceMouseCheckButtonReleased, {0, 2}), 0);
    IO_OnMouseUp(2, 5, 5);
    IO_Update();
    EXPECT_EQ(Call(F_DeviceMouseCheckButton, {0, 2}), 0);
    // Pressed and released each describe the change in the latest step, so this update ends the
    // one and starts the other.
    EXPECT_EQ(Call(F_DeviceMouseCheckButtonPressed, {0, 2}), 0);
    EXPECT_EQ(Call(F_DeviceMouseCheckButtonReleased, {0, 2}), 1);
    EXPECT_EQ(Call(F_DeviceMouseCheckButtonReleased, {12, 2}), 0);
}

TEST(WindowFocus, FollowsTheMainWindow) {
    const bool saved = Game().mainWindow.active;
    for (bool active : {true, false}) {
        Game().mainWindow.active = active;
        EXPECT_EQ(Call(F_WindowHasFocus, {}), active ? 1 : 0);
    }
    // Reached even when a check above fails, because EXPECT does not leave the test.
    Game().mainWindow.active = saved;
}

}  // namespace
