// What the window shows after a present on OpenGL (Mesa under SDL's offscreen
// driver): frames that change nothing copy nothing, but every change, and a
// window that must be painted again, reaches the window. The window's pixels
// are read straight from its framebuffer.
#include <SDL.h>

#include <functional>
#include <vector>

#include "Graphics_TestSupport.h"

#include "graphics/RenderState_Workers.h"
#include "graphics/Surface_Main.h"
#include "platform/window/Window_Events.h"

namespace {

using wftest::GraphicsDevice;
using wftest::LeakCheckPause;
using wftest::ReadBackBuffer;

constexpr int kW = 64, kH = 48;

// The few OpenGL entry points the window read needs, without OpenGL headers.
constexpr unsigned kReadFramebuffer = 0x8CA8, kBgra = 0x80E1, kUnsignedByte = 0x1401, kColourBit = 0x4000;
using BindFramebufferFn = void (*)(unsigned, unsigned);
using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
using ClearColorFn = void (*)(float, float, float, float);
using ClearFn = void (*)(unsigned);

template <typename F>
F Entry(const char* name) {
    return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

// The window's pixels as 0xAARRGGBB words, rows top first (OpenGL keeps the
// bottom row first).
std::vector<uint32_t> ReadWindow(int width = kW, int height = kH) {
    std::vector<uint32_t> rows(size_t(width) * height), out(rows.size());
    Entry<BindFramebufferFn>("glBindFramebuffer")(kReadFramebuffer, 0);
    Entry<ReadPixelsFn>("glReadPixels")(0, 0, width, height, kBgra, kUnsignedByte, rows.data());
    for (int y = 0; y < height; ++y) std::copy_n(&rows[size_t(height - 1 - y) * width], width, &out[size_t(y) * width]);
    return out;
}

// Paints the window's framebuffer behind the device's back, as a window
// system does when it loses the window's contents.
void SpoilWindow() {
    Entry<BindFramebufferFn>("glBindFramebuffer")(0x8CA9 /* draw framebuffer */, 0);
    Entry<ClearColorFn>("glClearColor")(1, 1, 1, 1);
    Entry<ClearFn>("glClear")(kColourBit);
}

// A pixel's colour as 0xRRGGBB (the window may keep no alpha).
uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kW + x] & 0xFFFFFFu; }

// The back buffer at another size than the window's, the states restored.
void ResizeBackBuffer(int width, int height) {
    D3DPRESENT_PARAMETERS params = GR_GraphicsDevice().params;
    params.BackBufferWidth = UINT(width);
    params.BackBufferHeight = UINT(height);
    ASSERT_EQ(GR_Device()->Reset(&params), D3D_OK);
    GR_RestoreStates();
}

void Quad(float x0, float y0, float x1, float y1, uint32_t colour) {
    auto* v = static_cast<SVertexPC*>(GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 6));
    const SVertexPC a{x0, y0, 0, colour}, b{x1, y0, 0, colour}, c{x0, y1, 0, colour}, d{x1, y1, 0, colour};
    v[0] = a, v[1] = b, v[2] = c, v[3] = b, v[4] = d, v[5] = c;
}

constexpr uint32_t kRed = 0x0000FF, kRedPixel = 0xFF0000u;  // colours as 0xBBGGRR, pixels as 0xRRGGBB

// One frame: a clear of the back buffer with the room colour, then `draw`.
void Frame(const std::function<void()>& draw = {}) {
    GR_Start_Frame();
    GR_D3D_Clear(kRed, 1, 0, 1);
    if (draw) draw();
    GR_End_Frame(true);
}

class PresentTest : public ::testing::Test {
protected:
    LeakCheckPause pause_;
    GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
    void SetUp() override {
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        ASSERT_EQ(D3D_DeviceBackend(GR_Device()), ED3DBackend::OpenGL);
    }
};

// After an unchanged frame (nothing copied), each kind of change shows in
// the window the right way up, and a plain clear after it is not taken for
// the unchanged clear before.
TEST_F(PresentTest, EveryChangeReachesTheWindowAfterUnchangedFrames) {
    const int surface = GR_Surface_Create(kW, kH, -1);
    ASSERT_GE(surface, 0);
    const struct {
        const char* what;
        std::function<void()> draw;
        uint32_t topLeft;  // the pixel at (2, 2) after it, 0xRRGGBB
    } changes[] = {
        {"a quad", [] { Quad(0, 0, 8, 8, 0xFF00FF00u); }, 0x00FF00u},
        {"a clear of another colour", [] { GR_D3D_Clear(0xFF0000, 1, 0, 1); }, 0x0000FFu},
        {"a surface drawn",
         [&] {
             ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
             Quad(0, 0, kW, kH, 0xFF00FF00u);
             GraphicsFlush();
             GR_Surface_ResetTarget();
             ASSERT_TRUE(GR_Surface_Draw(surface, 0, 0));
         },
         0x00FF00u},
        {"the surface shown as the back buffer",
         [&] {
             ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
             Quad(0, 0, 4, 4, 0xFFFFFFFFu);
             GraphicsFlush();
             GR_Surface_ResetTarget();
             ASSERT_TRUE(GR_D3D_ShowSurfaceAsBackBuffer(surface));
         },
         0xFFFFFFu},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        Frame();
        Frame();  // unchanged
        auto w = ReadWindow();
        EXPECT_EQ(At(w, 2, 2), kRedPixel);
        EXPECT_EQ(At(w, kW - 1, kH - 1), kRedPixel);

        Frame(c.draw);
        w = ReadWindow();
        EXPECT_EQ(At(w, 2, 2), c.topLeft);
        EXPECT_EQ(At(ReadBackBuffer(), 2, 2), c.topLeft);

        Frame();  // the same clear as two frames ago, with drawing between
        EXPECT_EQ(At(ReadBackBuffer(), 2, 2), kRedPixel);
        EXPECT_EQ(At(ReadWindow(), 2, 2), kRedPixel);
        GR_D3D_ForgetBackBufferSource();
    }
    GR_Surface_Free(surface, false);
}

// A window whose contents were lost gets the unchanged picture again once
// the window system asks for it.
TEST_F(PresentTest, AnUncoveredWindowIsPaintedAgain) {
    Frame([] { Quad(0, 0, 8, 8, 0xFF00FF00u); });
    Frame([] { Quad(0, 0, 8, 8, 0xFF00FF00u); });
    Window_TakeRepaintRequest();
    SpoilWindow();
    Frame([] { Quad(0, 0, 8, 8, 0xFF00FF00u); });  // a draw: copied anyway
    EXPECT_EQ(At(ReadWindow(), 2, 2), 0x00FF00u);

    Frame();
    Frame();  // unchanged: not copied, so the spoilt pixels stay
    SpoilWindow();
    Frame();
    EXPECT_EQ(At(ReadWindow(), 2, 2), 0xFFFFFFu);

    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    SWindowEvent event;
    while (Window_PollEvent(&event)) {}
    Frame();
    const auto w = ReadWindow();
    EXPECT_EQ(At(w, 2, 2), kRedPixel);
    EXPECT_EQ(At(w, kW - 1, kH - 1), kRedPixel);
}

// A frame that only clears reaches the window as a clear of the window; it
// must give the very pixels the copy of the back buffer gives, with the back
// buffer at the window's size and stretched over it, and a back buffer that
// is not one colour any more is copied.
TEST_F(PresentTest, AOneColourFrameShowsAsTheCopyWould) {
    constexpr uint32_t kColour = 0x996633, kPixel = 0x336699u;  // 0xBBGGRR, 0xRRGGBB: no channel equal
    for (const int shrink : {1, 2}) {
        SCOPED_TRACE(shrink);
        const int bw = kW / shrink, bh = kH / shrink;
        if (shrink != 1) ASSERT_NO_FATAL_FAILURE(ResizeBackBuffer(bw, bh));
        const auto frame = [&](const std::function<void()>& draw) {
            GR_Start_Frame();
            GR_D3D_SetViewport(0, 0, bw, bh);
            GR_D3D_Clear(kColour, 1, 0, 1);
            if (draw) draw();
            GR_End_Frame(true);
        };
        SpoilWindow();
        frame({});  // one colour: cleared into the window
        const auto cleared = ReadWindow();
        SpoilWindow();
        frame([] { Quad(0, 0, 8, 8, 0xFF000000u | kPixel); });  // written, not changed: copied
        const auto copied = ReadWindow();
        for (size_t i = 0; i < cleared.size(); ++i) {
            ASSERT_EQ(cleared[i] & 0xFFFFFFu, copied[i] & 0xFFFFFFu) << "pixel " << i;
            ASSERT_EQ(cleared[i] & 0xFFFFFFu, kPixel) << "pixel " << i;
        }

        SpoilWindow();
        frame([&] {  // a clear of part of it last: copied
            GR_D3D_SetViewport(0, 0, bw / 2, bh / 2);
            GR_D3D_Clear(0x00FF00, 1, 0, 1);
        });
        const auto parts = ReadWindow();
        EXPECT_EQ(At(parts, 1, 1), 0x00FF00u);
        EXPECT_EQ(At(parts, kW - 2, kH - 2), kPixel);
    }
}

// The back buffer, or a surface shown in its place, reaches a window of its
// size pixel for pixel: the window holds exactly the back buffer's pixels,
// the right way up. Stretched over a larger window, the surface and the back
// buffer give the same pixels too.
TEST_F(PresentTest, ShownSurfacesReachTheWindowAsTheBackBufferDoes) {
    // Colours in no channel alike, a corner that tells the rows apart, and a
    // half-transparent one.
    const auto pattern = [] {
        Quad(0, 0, kW, kH, 0xFF204060u);
        Quad(0, 0, 5, 3, 0xFFFF8001u);
        Quad(kW - 7, kH - 2, kW, kH, 0x80123456u);
        Quad(kW / 2, 1, kW / 2 + 1, kH - 1, 0xFF0000FEu);
    };
    for (const int shrink : {1, 2}) {
        SCOPED_TRACE(shrink);
        const int bw = kW / shrink, bh = kH / shrink;
        if (shrink != 1) ASSERT_NO_FATAL_FAILURE(ResizeBackBuffer(bw, bh));
        const int surface = GR_Surface_Create(bw, bh, -1);
        ASSERT_GE(surface, 0);

        SpoilWindow();
        Frame([&] {  // the back buffer itself: copied
            GR_D3D_SetViewport(0, 0, bw, bh);
            GR_SetViewProjection(0, 0, float(bw), float(bh), 0);
            pattern();
        });
        const auto copied = ReadWindow();
        const auto backBuffer = ReadBackBuffer();

        SpoilWindow();
        Frame([&] {
            ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
            GR_D3D_Clear(kRed, 1, 0, 1);
            pattern();
            GraphicsFlush();
            GR_Surface_ResetTarget();
            ASSERT_TRUE(GR_D3D_ShowSurfaceAsBackBuffer(surface));
        });
        const auto shown = ReadWindow();
        for (size_t i = 0; i < shown.size(); ++i)
            ASSERT_EQ(shown[i] & 0xFFFFFFu, copied[i] & 0xFFFFFFu) << "pixel " << i;
        if (shrink == 1) {
            for (size_t i = 0; i < shown.size(); ++i)
                ASSERT_EQ(shown[i] & 0xFFFFFFu, backBuffer[i] & 0xFFFFFFu) << "pixel " << i;
            EXPECT_EQ(At(shown, 1, 1), 0xFF8001u);
        }
        GR_D3D_ForgetBackBufferSource();
        GR_Surface_Free(surface, false);
    }
}

}  // namespace
