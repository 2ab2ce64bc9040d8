// The window size limits that game code sets reach the window itself.
#include <gtest/gtest.h>

#include "graphics/Graphics_TestSupport.h"
#include "graphics/Window_Calls.h"
#include "platform/window/Window_Main.h"
#include "support/Restore.h"

namespace {

// Sets limits through the game-facing setters on a real offscreen window, then reads them back
// from the window itself, so a value that was only stored would fail.
TEST(WindowLimits, LimitsSetByTheGameReachTheWindow) {
    wftest::LeakCheckPause pause;
    wftest::GraphicsDevice device(ED3DBackend::OpenGL, 160, 120);
    ASSERT_TRUE(device.ok()) << "no window under the offscreen driver";
    Restore<SWindowCallState> calls{GR_WindowCalls()};
    GR_GraphicsDevice().window = device.window();
    GR_Window_SetMinWidth(100);
    GR_Window_SetMinHeight(80);
    GR_Window_SetMaxWidth(640);
    int minW, minH, maxW, maxH;
    Window_GetSizeLimits(device.window(), &minW, &minH, &maxW, &maxH);
    EXPECT_EQ(minW, 100);
    EXPECT_EQ(minH, 80);
    EXPECT_EQ(maxW, 640);
    EXPECT_EQ(maxH, 0);  // no limit
    // A negative limit means none: -1 reads back as 0, just as the untouched maximum height did
    // above.
    GR_Window_SetMinWidth(-1);
    GR_Window_SetMaxWidth(-1);
    Window_GetSizeLimits(device.window(), &minW, &minH, &maxW, &maxH);
    EXPECT_EQ(minW, 0);
    EXPECT_EQ(maxW, 0);
}

}  // namespace
