// The keyboard and mouse stages of the step: which events run on which
// instances for the step's input.
#include <gtest/gtest.h>

#include "Object_TestSupport.h"
#include "Resource_TestSupport.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Services.h"
#include "graphics/Window_Mapping.h"
#include "world/input/IO_Main.h"
#include "world/input/IO_Variables.h"
#include "world/objects/Object_EventLists.h"
#include "world/rooms/Room_Draw.h"
#include "world/run/Run_InputStages.h"

namespace {

// obj_keys logs its keyboard events; obj_button (a 4 x 4 sprite) its mouse
// events under the mouse and global ones.
const char* kProject = R"({"name": "InputStages",
  "sprites": [{"name": "spr", "frames": ["f.png"], "bbox_mode": 1}],
  "objects": [
    {"name": "obj_keys", "events": [
        {"type": "keyboard", "subtype": 65, "code": "log(\"A\");"},
        {"type": "keyboard", "subtype": 66, "code": "log(\"B\");"},
        {"type": "keyboard", "subtype": 5, "code": "log(\"five\");"},
        {"type": "keyboard", "subtype": 1, "code": "log(\"any\");"},
        {"type": "keyboard", "subtype": 0, "code": "log(\"none\");"},
        {"type": "keypress", "subtype": 65, "code": "log(\"press A\");"},
        {"type": "keypress", "subtype": 1, "code": "log(\"press any\");"},
        {"type": "keyrelease", "subtype": 66, "code": "log(\"release B\");"},
        {"type": "keyrelease", "subtype": 0, "code": "log(\"release none\");"},
        {"type": "keyboard", "subtype": 8, "code": "log(\"eight\");"},
        {"type": "keypress", "subtype": 255, "code": "log(\"press 255\");"},
        {"type": "keyrelease", "subtype": 255, "code": "log(\"release 255\");"}]},
    {"name": "obj_button", "sprite": "spr", "events": [
        {"type": "mouse", "subtype": 0, "code": "log(\"left\");"},
        {"type": "mouse", "subtype": 3, "code": "log(\"no button\");"},
        {"type": "mouse", "subtype": 4, "code": "log(\"left pressed\");"},
        {"type": "mouse", "subtype": 7, "code": "log(\"left released\");"},
        {"type": "mouse", "subtype": 10, "code": "log(\"enter\");"},
        {"type": "mouse", "subtype": 11, "code": "log(\"leave\");"},
        {"type": "mouse", "subtype": 50, "code": "log(\"glob left\");"},
        {"type": "mouse", "subtype": 53, "code": "log(\"glob left pressed\");"},
        {"type": "mouse", "subtype": 60, "code": "log(\"wheel up\");"},
        {"type": "mouse", "subtype": 61, "code": "log(\"wheel down\");"}]}
]})";

class InputStages : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Room_DrawInstall();  // the raw mouse of input reaches the window mappings
        ASSERT_TRUE(LoadGame(kProject, {{"f.png", ArtPNG({"####", "####", "####", "####"})}}));
        Object_BuildEventLists();
        IO_Init();
        IO_Update();
    }
    void TearDown() override {
        IO_Init();
        WorldTest::TearDown();
    }

    // The texts logged by one step's stages (the hooks' input latched first).
    std::vector<std::string> RunStep(void (*stage)()) {
        WorldLog().clear();
        IO_Update();
        stage();
        std::vector<std::string> texts;
        for (const SLogLine& line : WorldLog()) texts.push_back(line.text + "@" + std::to_string(line.self));
        return texts;
    }
    using Texts = std::vector<std::string>;

private:
    TServiceGuard<IWindowMapServices> m_map{g_WindowMapServices, nullptr};
    TServiceGuard<IDeviceServices> m_device{g_DeviceServices, nullptr};
    // The window maps the mouse into the room one to one: no window size, no
    // application surface and no views, whatever tests before left there.
    Restore<SGraphicsDevice> m_deviceState{GR_GraphicsDevice(), SGraphicsDevice{}};
    Restore<SWindowMapState> m_windowMap{GR_WindowMap(), SWindowMapState{}};
};

TEST_F(InputStages, KeyboardEventsPerStep) {
    CGameInstance* keys = room.AddInstance(0, 0, 0);
    const std::string id = "@" + std::to_string(keys->i_id);
    EXPECT_EQ(RunStep(Run_KeyboardEvents), (Texts{"none" + id, "release none" + id}));
    IO_OnKeyDown('A', false);
    IO_OnKeyDown('B', false);
    IO_OnKeyDown(5, false);  // below 8: no event of its own
    EXPECT_EQ(RunStep(Run_KeyboardEvents),
              (Texts{"A" + id, "press A" + id, "B" + id, "any" + id, "press any" + id, "release none" + id}));
    IO_OnKeyUp('B');
    EXPECT_EQ(RunStep(Run_KeyboardEvents), (Texts{"A" + id, "release B" + id, "any" + id}));
    IO_OnKeyUp('A');
    IO_OnKeyUp(5);
    EXPECT_EQ(RunStep(Run_KeyboardEvents), (Texts{"none" + id}));
}

// After steps with no key active, a key that becomes active by any route
// (the hooks or the flags the virtual buttons set), alone and at either end
// of the scanned codes, still raises its events; a key below 8 alone none.
TEST_F(InputStages, KeysActiveAfterQuietStepsStillRaiseTheirEvents) {
    CGameInstance* keys = room.AddInstance(0, 0, 0);
    const std::string id = "@" + std::to_string(keys->i_id);
    const Texts quiet{"none" + id, "release none" + id};
    const struct {
        const char* what;
        void (*make)();
        Texts logged;
    } cases[] = {
        {"held 8 by the flags",
         [] { IO_SetKeyFlags(8, false, true, false); },
         {"eight" + id, "any" + id, "release none" + id}},
        {"pressed 255 alone by the flags",
         [] { IO_SetKeyFlags(255, true, false, false); },
         {"press 255" + id, "any" + id, "press any" + id, "release none" + id}},
        {"released 255 alone by the flags",
         [] { IO_SetKeyFlags(255, false, false, true); },
         {"release 255" + id, "none" + id}},
        {"held 5 by the flags", [] { IO_SetKeyFlags(5, false, true, false); }, quiet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunStep(Run_KeyboardEvents), quiet);
        EXPECT_EQ(RunStep(Run_KeyboardEvents), quiet);
        WorldLog().clear();
        IO_Update();
        c.make();
        Run_KeyboardEvents();
        Texts texts;
        for (const SLogLine& line : WorldLog()) texts.push_back(line.text + "@" + std::to_string(line.self));
        EXPECT_EQ(texts, c.logged);
        IO_Init();  // the flags' held keys let go
        IO_Update();
    }
    IO_OnKeyDown(255, false);
    EXPECT_EQ(RunStep(Run_KeyboardEvents),
              (Texts{"press 255" + id, "any" + id, "press any" + id, "release none" + id}));
    IO_OnKeyUp(255);
    EXPECT_EQ(RunStep(Run_KeyboardEvents), (Texts{"release 255" + id, "none" + id}));
}

TEST_F(InputStages, MouseButtonsEnterLeaveAndWheel) {
    CGameInstance* over = room.AddInstance(10, 10, 1);  // covers 10..13
    CGameInstance* away = room.AddInstance(100, 100, 1);
    const std::string o = "@" + std::to_string(over->i_id), a = "@" + std::to_string(away->i_id);
    IO_OnMouseMove(11, 12);
    EXPECT_EQ(RunStep(HandleMouse), (Texts{"no button" + o, "enter" + o}));
    IO_OnMouseDown(1, 11, 12);
    IO_OnWheelUp();
    EXPECT_EQ(RunStep(HandleMouse),
              (Texts{"left" + o, "glob left" + o, "glob left" + a, "left pressed" + o, "glob left pressed" + o,
                     "glob left pressed" + a, "wheel up" + o, "wheel up" + a}));
    IO_OnMouseMove(200, 200);
    IO_OnMouseUp(1, 200, 200);
    IO_OnWheelDown();
    EXPECT_EQ(RunStep(HandleMouse), (Texts{"leave" + o, "wheel down" + o, "wheel down" + a}));
    EXPECT_EQ(RunStep(HandleMouse), (Texts{}));
}

// The pointer is read in the room through the window and view mappings:
// a view scrolled to (100, 100), shown in a window twice the size of its port.
TEST_F(InputStages, MouseIsReadInTheRoomThroughViewsAndWindow) {
    Restore<SGraphicsDevice> device{GR_GraphicsDevice()};
    Restore<SWindowMapState> map{GR_WindowMap()};
    struct Case {
        int client;  // the window is client x (client * 3 / 4); the port 200 x 150
        int windowX, windowY, roomX, roomY;
    };
    const Case cases[] = {
        {200, 105, 105, 205, 205},
        {400, 210, 210, 205, 205},
        {400, 0, 0, 100, 100},
    };
    room.m_views[0].visible = true;
    CGameInstance* target = room.AddInstance(204, 204, 1);  // covers 204..207
    const std::string t = "@" + std::to_string(target->i_id);
    for (const Case& c : cases) {
        GR_GraphicsDevice().screenWidth = GR_GraphicsDevice().clientWidth = c.client;
        GR_GraphicsDevice().screenHeight = GR_GraphicsDevice().clientHeight = c.client * 3 / 4;
        GR_WindowMap().appSurfaceWidth = 200;
        GR_WindowMap().appSurfaceHeight = 150;
        GR_Window_SetViewMapping(0, 0, 0, 200, 150, 100, 100, 200, 150, 0, -1);
        IO_Init();
        IO_Update();
        target->i_mousestate = 0;
        IO_OnMouseMove(c.windowX, c.windowY);
        IO_OnMouseDown(1, c.windowX, c.windowY);
        const Texts texts = RunStep(HandleMouse);
        EXPECT_EQ(IO_RoomMouseX(), float(c.roomX)) << c.client;
        EXPECT_EQ(IO_RoomMouseY(), float(c.roomY)) << c.client;
        const bool over = c.roomX >= 204;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "left pressed" + t), over ? 1 : 0) << c.client;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "enter" + t), over ? 1 : 0) << c.client;
        IO_OnMouseUp(1, c.windowX, c.windowY);
        RunStep(HandleMouse);
    }
    GR_Window_ResetViewMappings();
}

}  // namespace
