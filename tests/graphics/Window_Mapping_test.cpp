// The application-surface rectangle (letterboxing) and the mappings between
// window positions and room positions through plain, several and turned
// views, and back again.
#include <gtest/gtest.h>

#include "graphics/Device_Main.h"
#include "graphics/Window_Mapping.h"

namespace {

// A room of 640 x 480 with views 0..7 visible and a mouse that the test moves.
class FakeWorld : public IWindowMapServices {
public:
    bool room = true;
    int mouseX = 0, mouseY = 0;
    bool RoomSize(int* w, int* h) override {
        *w = 640;
        *h = 480;
        return room;
    }
    bool RoomViewVisible(int) override { return room; }
    void RawMouse(int, int* x, int* y) override {
        *x = mouseX;
        *y = mouseY;
    }
};

class WindowMapping : public ::testing::Test {
protected:
    SGraphicsDevice savedDevice_ = GR_GraphicsDevice();
    SWindowMapState savedMap_ = GR_WindowMap();
    FakeWorld world_;
    TServiceGuard<IWindowMapServices> guard_{g_WindowMapServices, &world_};

    void SetUp() override {
        GR_WindowMap() = SWindowMapState{};
        Screen(640, 480, 640, 480, false);
    }
    void TearDown() override {
        GR_GraphicsDevice() = savedDevice_;
        GR_WindowMap() = savedMap_;
    }
    static void Screen(int w, int h, int appW, int appH, bool keepAspect) {
        GR_GraphicsDevice().screenWidth = GR_GraphicsDevice().clientWidth = w;
        GR_GraphicsDevice().screenHeight = GR_GraphicsDevice().clientHeight = h;
        GR_GraphicsDevice().keepAspect = keepAspect;
        GR_WindowMap().appSurfaceEnabled = true;
        GR_WindowMap().appSurfaceWidth = appW;
        GR_WindowMap().appSurfaceHeight = appH;
    }
    static void Rect(int out[4]) { GR_Window_GetAppSurfaceRect(&out[0], &out[1], &out[2], &out[3]); }
    static std::pair<int, int> ToRoom(int x, int y) {
        int rx = -1, ry = -1;
        GR_Window_MouseToRoom(x, y, &rx, &ry);
        return {rx, ry};
    }
};

TEST_F(WindowMapping, AppSurfaceRectangleLetterboxes) {
    struct Case {
        int w, h, appW, appH;
        bool keep, enabled;
        int rect[4];
    };
    const Case cases[] = {
        {1000, 500, 800, 600, true, true, {166, 0, 832, 500}},  // pillars left and right
        {800, 800, 640, 480, true, true, {0, 100, 800, 700}},   // 800 x 600 at y 100
        {800, 800, 640, 480, false, true, {0, 0, 800, 800}},    // no letterbox: stretched
        {800, 800, 640, 480, true, false, {0, 0, 800, 800}},    // no application surface
        {640, 480, 640, 480, true, true, {0, 0, 640, 480}},     // same aspect
    };
    for (const Case& c : cases) {
        Screen(c.w, c.h, c.appW, c.appH, c.keep);
        GR_WindowMap().appSurfaceEnabled = c.enabled;
        int r[4];
        Rect(r);
        EXPECT_EQ(std::vector<int>(r, r + 4), std::vector<int>(c.rect, c.rect + 4)) << c.w << "x" << c.h;
    }
}

TEST_F(WindowMapping, LetterboxedMouseMapsThroughTheDrawnArea) {
    // 800 x 800 window, 640 x 480 surface shown 800 x 600 at y 100, one
    // full-room view.
    Screen(800, 800, 640, 480, true);
    GR_Window_SetViewMapping(0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1);
    EXPECT_EQ(ToRoom(0, 100), std::make_pair(0, 0));
    EXPECT_EQ(ToRoom(400, 400), std::make_pair(320, 240));
    EXPECT_EQ(ToRoom(799, 699), std::make_pair(639, 479));
}

TEST_F(WindowMapping, MouseToRoomThroughSeveralViews) {
    // Two side-by-side ports of 320 x 480: view 0 shows the room's left part
    // at half scale, view 1 a 160 x 240 part at (400, 100) doubled.
    GR_Window_SetViewMapping(0, 0, 0, 320, 480, 0, 0, 640, 960, 0, -1);
    GR_Window_SetViewMapping(1, 320, 0, 320, 480, 400, 100, 160, 240, 0, -1);
    struct Case {
        int x, y, rx, ry;
    };
    const Case cases[] = {
        {10, 20, 20, 40},      // view 0
        {330, 20, 405, 110},   // view 1
        {638, 478, 559, 339},  // near view 1's last pixel
    };
    for (const Case& c : cases) EXPECT_EQ(ToRoom(c.x, c.y), std::make_pair(c.rx, c.ry)) << c.x << "," << c.y;

    // A point in no view's rectangle (below both ports): the lowest
    // candidate's conversion, not the raw position.
    GR_Window_SetViewMapping(0, 0, 0, 320, 240, 0, 0, 100, 100, 0, -1);
    GR_Window_SetViewMapping(1, 320, 0, 320, 240, 400, 100, 160, 240, 0, -1);
    EXPECT_EQ(ToRoom(100, 400), std::make_pair(31, 167));

    // Views drawing into a surface are no candidates; without candidates
    // the window scales to the room.
    GR_Window_SetViewMapping(0, 0, 0, 320, 480, 0, 0, 640, 960, 0, 5);
    GR_Window_ClearViewMapping(1);
    EXPECT_EQ(ToRoom(320, 240), std::make_pair(320, 240));
    world_.room = false;  // no room: the raw position
    EXPECT_EQ(ToRoom(123, 45), std::make_pair(123, 45));
}

TEST_F(WindowMapping, TurnedViewMapsAndComesBack) {
    // A 200 x 200 view turned by 90 degrees shown in a 200 x 200 port.
    Screen(200, 200, 200, 200, false);
    GR_Window_SetViewMapping(0, 0, 0, 200, 200, 100, 100, 200, 200, 90, -1);
    // The port's right edge lands on the view's top or bottom edge.
    const auto right = ToRoom(199, 100);
    EXPECT_EQ(right.first, 200);
    EXPECT_TRUE(right.second == 101 || right.second == 299) << right.second;
    // The centre stays the centre.
    EXPECT_EQ(ToRoom(100, 100), std::make_pair(200, 200));
    // Room to port brings converted points back within rounding.
    for (auto [px, py] : {std::pair{10, 20}, std::pair{150, 60}, std::pair{199, 199}}) {
        int rx, ry, bx, by;
        ASSERT_TRUE(GR_Window_MapThroughView(0, px, py, &rx, &ry));
        GR_Window_RoomToPort(0, float(rx), float(ry), &bx, &by);
        EXPECT_NEAR(bx, px, 1);
        EXPECT_NEAR(by, py, 1);
    }
}

TEST_F(WindowMapping, UnusableEntriesWriteNothing) {
    int x = 7, y = 8;
    EXPECT_FALSE(GR_Window_MapThroughView(40, 1, 1, &x, &y));
    EXPECT_FALSE(GR_Window_MapThroughView(3, 1, 1, &x, &y));  // not active
    GR_Window_SetViewMapping(3, 0, 0, 0, 100, 0, 0, 100, 100, 0, -1);
    EXPECT_FALSE(GR_Window_MapThroughView(3, 1, 1, &x, &y));  // port without width
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(7, 8));
    GR_Window_RoomToPort(9, 2.6f, 3.4f, &x, &y);  // inactive: the position rounded
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(3, 3));
    world_.mouseX = 50;
    world_.mouseY = 60;
    GR_Window_GetMouse(&x, &y, 10);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
    EXPECT_EQ(GR_Window_GetMouseX(0), 50);
    EXPECT_EQ(GR_Window_RawMouseY(), 60);
    GR_Window_ResetViewMappings();
    EXPECT_EQ(GR_WindowMap().activeCount, 0);
}

}  // namespace

#include "foundation/Console.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/Window_Calls.h"

namespace {

// The window calls reach the (hidden, offscreen) window and answer quietly
// without one.
TEST(WindowCalls, ReachTheWindowOrAnswerQuietly) {
    const SWindowCallState saved = GR_WindowCalls();
    EXPECT_EQ(GR_Window_GetClientHeight(), 0);  // no window: neutral answers
    EXPECT_EQ(GR_Window_GetX(), 0);
    GR_Window_SetPosition(10, 10);
    GR_Window_Center();
    GR_Window_SetCursor(-30);  // kept, whatever it selects
    EXPECT_EQ(GR_Window_GetCursor(), -30);
    GR_Window_SetCaption(nullptr);
    ASSERT_NE(GR_Window_GetCaption(), nullptr);
    EXPECT_STREQ(GR_Window_GetCaption(), "");
    {
        wftest::LeakCheckPause pause;
        wftest::GraphicsDevice dev(ED3DBackend::OpenGL, 200, 100);
        ASSERT_TRUE(dev.ok());
        GR_Window_SetCaption("Caption \xc3\xa9");
        EXPECT_STREQ(GR_Window_GetCaption(), "Caption \xc3\xa9");
        EXPECT_EQ(GR_Window_GetClientWidth(), 200);
        EXPECT_EQ(GR_Window_GetClientHeight(), 100);
        GR_Window_Center();
        GR_Window_SetPosition(30, 40);
    }
    GR_WindowCalls() = saved;
}

}  // namespace
