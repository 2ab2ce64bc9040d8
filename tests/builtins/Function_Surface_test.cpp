// The surface builtins on an OpenGL device under SDL's offscreen driver:
// creation limits, the render-target stack, drawing into and with surfaces,
// pixel reads in script order, copies clipped at both ends, and PNG saves.
#include <filesystem>
#include <string>
#include <vector>

#include "builtins/Builtin_Registrars.h"
#include "builtins/Math_TestSupport.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/Image_Decode.h"
#include "graphics/Surface_Main.h"
#include "world/run/Run_State.h"

namespace {

// A script colour has red in its low byte and blue in its high one, so kBlue is the 16711680 that
// surface_getpixel gives back below.
constexpr uint32_t kBlue = 0xFF0000;  // script colours
constexpr uint32_t kGreen = 0x00FF00;

// Each test runs inside one open frame on a fresh 64 x 48 device. The members are built before
// SetUp and destroyed after TearDown in reverse order, so pause_ spans the whole life of dev_;
// keep it declared first.
class SurfaceBuiltins : public MathBuiltins {
protected:
    static constexpr int kW = 64, kH = 48;
    wftest::LeakCheckPause pause_;
    wftest::GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
    // Copied while the fixture is built, before a test can change it. Game() outlives the fixture,
    // so TearDown has to put the record back.
    SApplicationSurface savedApp_ = Game().run.appSurface;
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no test draws without a device.
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        InitGraphicFunctions();
        GR_Start_Frame();
        // The clear leaves pixels that are zero in all four channels, alpha included.
        // DrawingWithASurface counts on this when it expects 0 at points nothing was drawn to.
        GR_D3D_Clear(0x000000, 1, 0, 7);
    }
    // Targets are unwound first, so a test that stopped with a surface still bound cannot end the
    // frame on it or have it freed while it is stacked.
    void TearDown() override {
        while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
        GR_End_Frame(false);
        GR_Surface_FreeAll();
        Game().run.appSurface = savedApp_;
    }
    // A new surface cleared to a colour (alpha 1).
    int Filled(int width, int height, uint32_t colour) {
        const int id = int(Real("surface_create", {width, height}));
        // The clear reaches the new surface only between set and reset. Afterwards the stack is as
        // deep as before, so the helper can be used at any point of a test.
        EXPECT_EQ(Real("surface_set_target", {id}), 1);
        Call("draw_clear_alpha", {double(colour), 1});
        EXPECT_EQ(Real("surface_reset_target", {}), 1);
        return id;
    }
    // Rows are kW pixels long with the top row first, so this fits back buffer reads only: (5, 5)
    // is element 5 * 64 + 5 = 325.
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kW + x]; }
};

TEST_F(SurfaceBuiltins, CreationQueriesAndFreeing) {
    // A refused size answers 0 rather than -1, so the message is what shows the refusal. NewErrors
    // hands out a message once, which keeps the later empty check valid.
    for (double width : {0.0, -5.0}) {
        EXPECT_EQ(Real("surface_create", {width, 10}), 0) << width;
        EXPECT_NE(NewErrors().find("Invalid surface dimensions"), std::string::npos);
    }
    EXPECT_EQ(Real("surface_create_ext", {"x", 4, 4}), -1);
    EXPECT_NE(NewErrors().find("surface_create_ext() not supported"), std::string::npos);

    // Creation rounds to the nearest whole size: 16.4 gives 16 and 7.6 gives 8. Resizing truncates
    // instead, as the next test shows.
    const double id = Real("surface_create", {16.4, 7.6});
    EXPECT_GE(id, 0);
    EXPECT_EQ(Real("surface_exists", {id}), 1);
    EXPECT_EQ(Real("surface_get_width", {id}), 16);
    EXPECT_EQ(Real("surface_get_height", {id}), 8);
    // The texture id travels as the bits of a pointer value, so it is cast back through intptr_t
    // rather than dereferenced.
    const Value texture = Call("surface_get_texture", {id});
    EXPECT_EQ(texture.v.Kind(), VALUE_PTR);
    EXPECT_TRUE(GR_Texture_Exists(int(intptr_t(texture.v.ptr))));
    const double second = Real("surface_create", {4, 4});
    EXPECT_NE(second, id);
    for (const char* query : {"surface_get_width", "surface_get_height", "surface_get_texture"})
        EXPECT_EQ(Real(query, {99}), -1) << query;

    // While a surface is the application surface, surface_free leaves it alone. The same call
    // works once that role is cleared, and the last check proves that neither call reported
    // anything.
    GR_Surface_SetApplicationSurface(int(id));  // refused silently
    Call("surface_free", {id});
    EXPECT_EQ(Real("surface_exists", {id}), 1);
    GR_Surface_SetApplicationSurface(kNoApplicationSurface);
    Call("surface_free", {id});
    EXPECT_EQ(Real("surface_exists", {id}), 0);
    EXPECT_EQ(NewErrors(), "");
}

TEST_F(SurfaceBuiltins, ResizeChecksItsArgumentsAndLimits) {
    const int id = int(Real("surface_create", {8, 8}));
    // 8192 is the largest side accepted and 8193 the first refused. 0.9 fails because it truncates
    // to 0. The last row has to stay last, since the size queries after the loop read the 12 x 5
    // it leaves.
    const struct {
        std::vector<Value> args;
        double answer;
        const char* error;
    } cases[] = {
        {{id, 8192, 1}, 1, ""},
        {{id, 8193, 1}, 0, "Invalid surface dimensions"},
        {{id, 0.9, 4}, 0, "Invalid surface dimensions"},
        {{id, 4, -1}, 0, "Invalid surface dimensions"},
        {{id, "4", 4}, 0, "Invalid arguments"},
        {{id, 4}, 0, "Invalid argument count"},
        {{77, 4, 4}, 0, "Surface does not exist"},
        {{id, 12.9, 5.2}, 1, ""},
    };
    for (const auto& c : cases) {
        int fid = -1;
        Code_Function_Find("surface_resize", &fid);
        std::vector<SValue> args(c.args.size());
        // The arguments are copied into plain SValues that are freed after the call, while the
        // table's Values keep their own contents.
        for (size_t i = 0; i < args.size(); ++i) SValue_Copy(&args[i], &c.args[i].v);
        Value result;
        g_CurrentBuiltin = Code_Function_Get(fid);
        g_CurrentBuiltin->routine(&result.v, nullptr, nullptr, int(args.size()), args.data());
        g_CurrentBuiltin = nullptr;
        for (SValue& a : args) SValue_Free(&a);
        EXPECT_EQ(result.Real(), c.answer) << c.error;
        const std::string errors = NewErrors();
        // An empty error means that nothing at all may be reported. Reading the messages once per
        // row keeps one row from passing on another's message.
        if (c.error[0] == '\0')
            EXPECT_EQ(errors, "");
        else
            EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
    }
    EXPECT_EQ(Real("surface_get_width", {id}), 12);  // truncated
    EXPECT_EQ(Real("surface_get_height", {id}), 5);

    // The application surface's resize waits for the room drawing.
    GR_Surface_SetApplicationSurface(id);
    // The call answers 1 although it only stores a pending size. That size lives in the record
    // TearDown restores, so it does not reach later tests.
    EXPECT_EQ(Real("surface_resize", {id, 30, 20}), 1);
    EXPECT_EQ(Game().run.appSurface.pendingWidth, 30);
    EXPECT_EQ(Game().run.appSurface.pendingHeight, 20);
    EXPECT_EQ(Real("surface_get_width", {id}), 12);
}

TEST_F(SurfaceBuiltins, TargetStackPushesOncePerSurfaceAndIsBounded) {
    std::vector<int> ids;
    // The stack holds eight targets, so nine different surfaces are needed to overflow it; binding
    // the current one again would not push.
    for (int i = 0; i < 9; ++i) ids.push_back(int(Real("surface_create", {4, 4})));
    EXPECT_EQ(Real("surface_set_target", {ids[0]}), 1);
    EXPECT_EQ(Real("surface_set_target", {ids[0]}), 1);  // already bound: no second push
    EXPECT_EQ(GR_Surface_StackDepth(), 1);
    EXPECT_EQ(Real("surface_reset_target", {}), 1);
    EXPECT_EQ(Real("surface_reset_target", {}), 0);  // nothing stacked
    EXPECT_EQ(Real("surface_set_target", {55}), 0);
    // An existing surface is not enough here: with a first argument of 4 the call is refused. The
    // empty check after the next loop also shows that this refusal and the two before it are
    // silent.
    EXPECT_EQ(Real("surface_set_target_ext", {4, ids[0]}), 0);

    for (int i = 0; i < 8; ++i) EXPECT_EQ(Real("surface_set_target", {ids[size_t(i)]}), 1) << i;
    EXPECT_EQ(NewErrors(), "");
    // The refused ninth push leaves the eight stacked targets as they were, so exactly eight
    // resets succeed below.
    EXPECT_EQ(Real("surface_set_target", {ids[8]}), 0);
    EXPECT_NE(NewErrors().find("surface stack is full - ensure surface_reset_target() is called for each "
                               "surface_set_target()."),
              std::string::npos);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Real("surface_reset_target", {}), 1) << i;
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
}

TEST_F(SurfaceBuiltins, PixelsComeBackInScriptOrder) {
    const int id = Filled(8, 8, kBlue);
    // 16711680 is 0xFF0000, the colour without alpha. The _ext form puts alpha 255 above it:
    // 0xFFFF0000 is 4294901760.
    EXPECT_EQ(Real("surface_getpixel", {id, 3, 3}), 16711680.0);
    EXPECT_EQ(Real("surface_getpixel_ext", {id, 3, 3}), 4294901760.0);
    EXPECT_EQ(Real("surface_getpixel_ext", {id, -4, -1}), 4294901760.0);  // negative counts as 0
    EXPECT_EQ(Real("surface_getpixel_ext", {id, 8, 0}), 0);               // outside: nothing read
    EXPECT_EQ(NewErrors(), "");
    // A missing surface answers 0 just as a point outside does, but it also reports a message.
    EXPECT_EQ(Real("surface_getpixel", {42, 0, 0}), 0);
    EXPECT_NE(NewErrors().find("Trying to use non-existing surface."), std::string::npos);
}

TEST_F(SurfaceBuiltins, DrawingWithASurface) {
    // Each draw below gets its own patch of the back buffer, so every reading can be traced to one
    // call.
    const int id = Filled(4, 4, kBlue);
    Call("draw_surface", {id, 2, 2});
    // A horizontal scale of 2 makes the 4 pixels cover x 10 to 17, so 17 is the last blue column
    // and 18 is untouched.
    Call("draw_surface_ext", {id, 10, 2, 2, 1, 0, double(0xFFFFFF), 1});
    // Stretched to 8 x 2, it covers x 20 to 27 and y 2 to 3.
    Call("draw_surface_stretched", {id, 20, 2, 8, 2});
    Call("draw_surface_stretched", {id, 40, 2, 0, 8});  // nothing at a width of 0
    // The 2 x 2 part fills (30, 20) to (31, 21), whatever its position in the source.
    Call("draw_surface_part", {id, 1, 1, 2, 2, 30, 20});
    Call("draw_surface_general",
         {id, 0, 0, 4, 4, 2, 20, 1, 1, 0, double(kGreen), double(kGreen), double(kGreen), double(kGreen), 1});
    EXPECT_EQ(NewErrors(), "");
    const auto p = wftest::ReadBackBuffer();
    // The back buffer is read with blue in the low byte, the reverse of the surface_getpixel_ext
    // order. A tinted pixel that turns black still has alpha 0xFF, which tells it from an
    // untouched 0.
    const uint32_t blue = 0xFF0000FFu, untouched = 0u;
    EXPECT_EQ(At(p, 2, 2), blue);
    EXPECT_EQ(At(p, 5, 5), blue);
    EXPECT_EQ(At(p, 6, 2), untouched);
    EXPECT_EQ(At(p, 17, 5), blue);  // twice as wide
    EXPECT_EQ(At(p, 18, 5), untouched);
    EXPECT_EQ(At(p, 27, 3), blue);
    EXPECT_EQ(At(p, 27, 4), untouched);
    EXPECT_EQ(At(p, 41, 3), untouched);
    EXPECT_EQ(At(p, 31, 21), blue);
    EXPECT_EQ(At(p, 32, 21), untouched);
    EXPECT_EQ(At(p, 3, 21), 0xFF000000u);  // blue texels tinted green: black

    for (const char* name : {"draw_surface", "draw_surface_part", "draw_surface_tiled"}) {
        Call(name, {123, 0, 0, 1, 1, 0, 0});
        const std::string errors = NewErrors();
        // The first and last match are the same when the message occurs once, but also when it is
        // absent, so the check after this one is needed as well.
        EXPECT_EQ(errors.find("Trying to use non-existing surface."),
                  errors.rfind("Trying to use non-existing surface."))
            << name << ": reported once";
        EXPECT_NE(errors.find("Trying to use non-existing surface."), std::string::npos) << name;
    }
}

TEST_F(SurfaceBuiltins, CopiesAreClippedAtBothEnds) {
    const int from = Filled(4, 4, kGreen);
    const int to = Filled(8, 8, kBlue);
    // Columns past x 7 and the row at y -1 are cut off. (7, 2) is therefore the last green pixel,
    // and its neighbours (7, 3) and (5, 0) stay blue.
    Call("surface_copy", {to, 6, -1, from});                 // 2 x 3 of it lands at (6, 0)
    const uint32_t green = 0xFF00FF00u, blue = 0xFFFF0000u;  // surface_getpixel_ext order
    EXPECT_EQ(uint32_t(Real("surface_getpixel_ext", {to, 6, 0})), green);
    EXPECT_EQ(uint32_t(Real("surface_getpixel_ext", {to, 7, 2})), green);
    EXPECT_EQ(uint32_t(Real("surface_getpixel_ext", {to, 7, 3})), blue);
    EXPECT_EQ(uint32_t(Real("surface_getpixel_ext", {to, 5, 0})), blue);
    // A source rectangle starting left of the source moves the destination along.
    Call("surface_copy_part", {to, 0, 4, from, -2, 0, 3, 1});
    // The rectangle covers source columns -2 to 0, of which only column 0 exists. It lands at 0 +
    // 2 = 2, so one green pixel stands between blue ones.
    EXPECT_EQ(uint32_t(Real("surface_getpixel_ext", {to, 0, 4})), blue);
    EXPECT_EQ(uint32_t(Real("surface_getpixel_ext", {to, 1, 4})), blue);
    EXPECT_EQ(uint32_t(Real("surface_getpixel_ext", {to, 2, 4})), green);
    EXPECT_EQ(uint32_t(Real("surface_getpixel_ext", {to, 3, 4})), blue);
    // Positions at the ends of the integer range copy nothing.
    const double far = 2147483647.0, nearFar = -2147483648.0;
    // Here a position plus a size can pass the 32-bit range: 2147483647 + 4 does not fit. The
    // clipping must still come out empty and silent.
    Call("surface_copy_part", {to, 0, 0, from, nearFar, nearFar, far, far});
    Call("surface_copy_part", {to, far, far, from, 0, 0, 4, 4});
    Call("surface_copy_part", {to, nearFar, 0, from, far, 0, 4, 4});
    EXPECT_EQ(uint32_t(Real("surface_getpixel_ext", {to, 0, 0})), blue);
    EXPECT_EQ(NewErrors(), "");
    Call("surface_copy", {to, 0, 0, 99});
    EXPECT_NE(NewErrors().find("Trying to use non-existing surface."), std::string::npos);
}

TEST_F(SurfaceBuiltins, SavesKeepAlphaAndPadPastTheEdge) {
    wftest::TempDir tmp;
    // The variable is set before the save area is chosen, so the files land under data/SurfaceGame
    // in the temporary directory. tmp is declared first and so outlives this setting.
    wftest::ScopedEnv xdg("XDG_DATA_HOME", (tmp / "data").c_str());
    LoadSave_Reset();
    LoadSave_SetSaveArea("SurfaceGame", false);
    const int id = int(Real("surface_create", {4, 4}));
    Real("surface_set_target", {id});
    Call("draw_clear_alpha", {double(kBlue), 0.5});
    Real("surface_reset_target", {});
    Call("surface_save", {id, "whole.png"});
    // The surface has only columns 2 and 3 from x 2 on, so output columns 0 and 1 hold pixels and
    // 2 to 5 are padding.
    Call("surface_save_part", {id, "part.png", 2, 1, 6, 2});
    Call("surface_save_part", {id, "far.png", 2147483647.0, 0, 6, 2});  // nothing of it to read
    // A width of 9000 is over the 8192 limit, so this is reported and, like far.png, leaves no
    // file.
    Call("surface_save_part", {id, "huge.png", 0, 0, 9000, 2});
    EXPECT_NE(NewErrors().find("Invalid surface dimensions"), std::string::npos);
    Call("surface_save", {id, ""});
    EXPECT_NE(NewErrors().find("Trying to save surface to empty image file name."), std::string::npos);
    Call("surface_save", {999999, ""});  // an id no surface has
    const std::string missing = NewErrors();
    EXPECT_NE(missing.find("Trying to use non-existing surface."), std::string::npos);  // the surface first
    EXPECT_EQ(missing.find("empty image file name"), std::string::npos);

    // The decoded pixels belong to the caller, which is why both buffers are freed at the end.
    const auto decode = [&](const char* name, SDecodedImage& image) {
        const std::string bytes = wftest::ReadFileText(tmp / (std::string("data/SurfaceGame/") + name));
        return Image_DecodePNG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image);
    };
    EXPECT_FALSE(std::filesystem::exists(tmp / "data/SurfaceGame/far.png"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "data/SurfaceGame/huge.png"));
    SDecodedImage whole, part;
    ASSERT_TRUE(decode("whole.png", whole));
    ASSERT_TRUE(decode("part.png", part));
    EXPECT_EQ(whole.width, 4);
    EXPECT_EQ(whole.height, 4);
    const uint32_t halfBlue = whole.pixels[0];
    // Blue stays at 0xFF beside half alpha, so the colour is not scaled by alpha. 0.5 * 255 is
    // 127.5, hence the tolerance of 1 around 128.
    EXPECT_EQ(halfBlue & 0x00FFFFFFu, 0x000000FFu);  // decoded as 0xAARRGGBB
    EXPECT_NEAR(double(halfBlue >> 24), 128, 1);     // the surface's own alpha
    EXPECT_EQ(part.width, 6);
    EXPECT_EQ(part.height, 2);
    EXPECT_EQ(part.pixels[1], halfBlue);
    EXPECT_EQ(part.pixels[2], 0u);  // past the surface: transparent black
    // Second row, last column of a picture six pixels wide.
    EXPECT_EQ(part.pixels[6 + 5], 0u);
    MemoryManager::Free(whole.pixels);
    MemoryManager::Free(part.pixels);
    LoadSave_Reset();
}

}  // namespace

namespace {

TEST_F(SurfaceBuiltins, ADisplayChangeTakesEverySurface) {
    const double id = Real("surface_create", {8, 8});
    ASSERT_EQ(Real("surface_exists", {id}), 1);
    Call("display_set_size", {640, 480});  // the device is reset whether the mode was taken or not
    // The old id answers exactly like one that was never created, so a script has to make its
    // surfaces again after such a call.
    EXPECT_EQ(Real("surface_exists", {id}), 0);
    EXPECT_EQ(Real("surface_get_width", {id}), -1);
}

}  // namespace
