// The device's start-up, frame, clears and resets, on the null backend.
#include "Graphics_TestSupport.h"
#include "graphics/RenderState_Workers.h"

namespace {

using wftest::GraphicsDevice;

TEST(DeviceFrame, StartsOnTheNullBackendAndRunsFrames) {
    GraphicsDevice dev(ED3DBackend::Null, 640, 480, GR_DISPLAY_INTERPOLATE);
    ASSERT_TRUE(dev.ok());
    EXPECT_EQ(D3D_DeviceBackend(GR_Device()), ED3DBackend::Null);
    // A reference to the live state, so the checks in the loop see each change as it happens.
    const SGraphicsDevice& g = GR_GraphicsDevice();
    EXPECT_EQ(g.screenWidth, 640);
    EXPECT_EQ(g.screenHeight, 480);
    EXPECT_EQ(g.frameNesting, 0);
    EXPECT_TRUE(g.interpolateAtStart);
    ASSERT_GE(g.whiteTexture, 0);
    EXPECT_TRUE(GR_Texture_Exists(g.whiteTexture));
    EXPECT_EQ(g.renderTargetCount, 4);
    EXPECT_TRUE(GR_D3D_ShadersSupported());

    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(GR_Start_Frame());
        EXPECT_EQ(g.frameNesting, 1);
        GR_D3D_Clear(0x0000FF, 1.0f, 0, 7);
        EXPECT_TRUE(GR_End_Frame(true));
        EXPECT_EQ(g.frameNesting, 0);
    }
    EXPECT_FALSE(g.windowNotShown);
    // The counter is not a plain count of this loop's three frames, so compare it with 13 and not
    // with 3.
    EXPECT_EQ(GR_BatchPool().frameCounter, 13u);
}

TEST(DeviceFrame, NothingHappensWithoutADevice) {
    // The device state is global and shared by the tests in this process, so it is cleared first
    // to make sure that no device is left from an earlier one.
    wftest::ResetGraphicsGlobals();
    EXPECT_FALSE(GR_Start_Frame());
    EXPECT_FALSE(GR_End_Frame(true));
    EXPECT_FALSE(GR_D3D_Reset());
    GR_D3D_Clear(0, 1.0f, 0, 7);  // no crash, nothing to clear
    GR_D3D_LeaveFullscreen();
    GR_D3D_Shutdown();
    GR_Texture_Shutdown();
    wftest::ResetGraphicsGlobals();
}

TEST(DeviceFrame, RequestLargerThanTheClientStartsWithTheClientSize) {
    wftest::ResetGraphicsGlobals();
    D3D_SetBackend(ED3DBackend::Null);
    // Without a window the client is the size asked for.
    ASSERT_TRUE(GR_D3D_Init(nullptr, 320, 200, 0));
    EXPECT_EQ(GR_GraphicsDevice().requestedWidth, 320);
    EXPECT_EQ(GR_GraphicsDevice().requestedHeight, 200);
    // Textures belong to the device, so they are released while it still exists.
    GR_Texture_Shutdown();
    GR_D3D_Shutdown();
    wftest::ResetGraphicsGlobals();
}

TEST(DeviceFrame, ResetTakesThePendingSizeKeepsTexturesAndRestoresInterpolation) {
    GraphicsDevice dev(ED3DBackend::Null, 640, 480, 0);
    ASSERT_TRUE(dev.ok());
    const int id = GR_Texture_Create(16, 16, false);
    // Set against the start option, which is off here (flags 0), so the reset has something to
    // undo.
    GR_Texture_SetInterpolation(true);
    GR_Texture_SetRepeat(true);
    GR_GraphicsDevice().pendingResetWidth = 800;
    GR_GraphicsDevice().pendingResetHeight = 600;
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_EQ(GR_GraphicsDevice().screenWidth, 800);
    EXPECT_EQ(GR_GraphicsDevice().screenHeight, 600);
    EXPECT_EQ(GR_GraphicsDevice().windowedWidth, 800);
    // The reset consumes the pending size: 800 by 600 becomes the screen size and the request goes
    // back to -1, so a later reset does not apply it again.
    EXPECT_EQ(GR_GraphicsDevice().pendingResetWidth, -1);
    EXPECT_FALSE(GR_GraphicsDevice().windowPlaced);
    EXPECT_TRUE(GR_Texture_Exists(id));
    // Interpolation is the game's start option again; repeat keeps stage 0's setting.
    EXPECT_FALSE(GR_Texture_GetInterpolation());
    // All sampler stages are checked, since restoring stage 0 alone would leave the others with
    // different settings.
    for (int stage = 0; stage < kSamplerStages; ++stage) {
        EXPECT_EQ(GR_RenderStates().GetSamplerState(stage, eSS_MagFilter), 1) << stage;
        EXPECT_EQ(GR_RenderStates().GetSamplerState(stage, eSS_AddressU), 0) << stage;
    }
    // Nothing is left pending: the restored states have already gone to the device.
    EXPECT_EQ(GR_RenderStates().dirty, 0u);
}

TEST(DeviceFrame, ClearOutsideAFrameOrWithNoFlagsDoesNothing) {
    GraphicsDevice dev(ED3DBackend::Null, 64, 64, 0);
    ASSERT_TRUE(dev.ok());
    // Manual clears are drawn as quads, which makes a clear visible in the draw call counter; the
    // zeros below rely on this.
    GR_GraphicsDevice().manualClears = true;
    GR_D3D_Clear(0xFFFFFF, 0.5f, 0, 7);  // outside a frame: no quad drawn
    EXPECT_EQ(GR_BatchStats().drawCalls, 0);
    GR_Start_Frame();
    GR_D3D_Clear(0xFFFFFF, 0.5f, 0, 0);
    EXPECT_EQ(GR_BatchStats().drawCalls, 0);
    GR_D3D_Clear(0xFFFFFF, 0.5f, 0, 3);  // manual: one quad on the one bound target
    EXPECT_EQ(GR_BatchStats().drawCalls, 1);
    EXPECT_TRUE(GR_View().halfPixel);
    // Drawing the quad needs states of its own, so the cached depth function is compared
    // afterwards to show that the clear leaves the caller's value in place.
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_ZFunc), 4);  // the cache is restored
    GR_End_Frame(false);
}

TEST(DeviceFrame, IntelDetectionAndSwitches) {
    wftest::ResetGraphicsGlobals();
    D3D_SetBackend(ED3DBackend::Null);
    // The switches are given before the device is initialised, and the flags checked next are read
    // straight after that.
    GR_D3D_SetIntelSwitches(true, true, false);  // -intel with -vanillaGFX: forced on, no detection
    ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 64, 0));
    EXPECT_TRUE(GR_GraphicsDevice().manualClears);
    EXPECT_TRUE(GR_GraphicsDevice().batchWorkarounds);
    // The minimum capacity is read after a whole frame has run. It is 4096 here, against the 16384
    // that the batch tests see for a small request.
    GR_Start_Frame();
    GR_End_Frame(false);
    EXPECT_EQ(GR_BatchPool().minimumCapacity, 4096);
    GR_Texture_Shutdown();
    GR_D3D_Shutdown();
    // The switches are turned off again so that later tests in the same process do not start with
    // them forced on.
    GR_D3D_SetIntelSwitches(false, false, false);
    wftest::ResetGraphicsGlobals();
}

TEST(DeviceFrameDeath, ADeviceThatCannotBeMadeEndsTheProcessWithMinusOne) {
    // In this style the child process runs the test anew from the start instead of continuing from
    // a fork, which is safer when threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An exit status keeps just the low 8 bits, so -1 arrives as 255. The block runs in the child,
    // so the globals and backend it changes do not reach the parent and need no cleanup.
    EXPECT_EXIT(
        {
            wftest::ResetGraphicsGlobals();
            D3D_SetBackend(ED3DBackend::OpenGL);  // OpenGL demanded, but there is no window
            GR_D3D_Init(nullptr, 64, 64, 0);
        },
        ::testing::ExitedWithCode(255), "Failed to create Direct3D Device");
}

}  // namespace
