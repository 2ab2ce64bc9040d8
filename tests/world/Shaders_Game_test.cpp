// Packed games with shaders:
// - a greyscale pixel shader on a sprite, its tint uniform set every step, a
//   texture on the stage of a second sampler, and a shader that fails to
//   compile, and one the compiler crashes on; the frame dump shows the shaded
//   colours, and a pass-through shader's sprite equal to the fixed-function one;
// - a shader painting the ambient light it was given as it was selected;
// - a shader whose constants ride on the vertices, against its twin that
//   cannot carry them: the same pixels;
// - a shader whose pixel half fails, a fatal error at load: the game ends
//   before its first room starts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"
#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(ShadersGame, GreyscaleTintedSpriteWithASecondTexture) {
    TempDir dir;
    EnvGuard dump("WF_TEST_DUMP_FRAME", "2:frame.png");
    RunGameInBothForms(dir, "shaders", 3, {}, [&](const GameRun& run) {
        ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_NE(run.log.find("supported 1 compiled 1010 uniform 1 sampler 1 type -1 index 2\n"), std::string::npos)
            << run.Form() << "\n"
            << run.log;
        // The tint of the second frame, as the game logged it.
        size_t at = run.log.find("tint ");
        ASSERT_NE(at, std::string::npos) << run.log;
        at = run.log.find("tint ", at + 1);
        ASSERT_NE(at, std::string::npos) << run.log;
        const double t = std::atof(run.log.c_str() + at + 5);
        EXPECT_GT(t, 0);
        EXPECT_LT(t, 1);
        SDecodedImage image;
        ASSERT_TRUE(ReadDumpedFrame(dir, "frame.png", &image)) << "no frame written";
        ASSERT_EQ(image.width, 96);
        auto px = [&](int x, int y) { return image.pixels[size_t(y) * 96 + x]; };
        const double grey = 0.299 * 255;
        const uint32_t shaded = px(12, 12);
        EXPECT_NEAR(int((shaded >> 16) & 0xFF), grey * t, 1.0) << std::hex << shaded;
        EXPECT_NEAR(int((shaded >> 8) & 0xFF), grey * (1 - t), 1.0) << std::hex << shaded;
        EXPECT_EQ(shaded & 0xFF, 0xFFu);
        EXPECT_EQ(px(44, 12) & 0xFFFFFFu, 0xFF0000u);  // the fixed-function copy stays red
        EXPECT_EQ(px(4, 4) & 0xFFFFFFu, 0u);
        // A pass-through shader draws a turned, scaled, blended sprite as the
        // fixed-function path does, 48 pixels to the right.
        int differ = 0, drawn = 0;
        for (int y = 17; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                differ += px(x, y) != px(x + 48, y);
                drawn += (px(x, y) & 0xFFFFFFu) != 0;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(drawn, 60);
        MemoryManager::Free(image.pixels);
        EXPECT_NE(run.result.output.find("Error in vertex shader \"sh_broken\""), std::string::npos)
            << run.result.output;
        // A vertex shader that crashes the compiler fails alone; the game runs on.
        EXPECT_NE(run.result.output.find("Error in vertex shader \"sh_crash\""), std::string::npos)
            << run.result.output;
    });
}

// Each rectangle is painted with the ambient colour as it stood when the
// shader was selected, whatever the light says by the time it is drawn.
TEST(ShadersGame, SelectingAShaderUploadsTheLightsOfThatMoment) {
    TempDir dir;
    EnvGuard dump("WF_TEST_DUMP_FRAME", "2:frame.png");
    RunGameInBothForms(dir, "shader_lights", 3, {}, [&](const GameRun& run) {
        ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
        SDecodedImage image;
        ASSERT_TRUE(ReadDumpedFrame(dir, "frame.png", &image)) << "no frame written";
        ASSERT_EQ(image.width, 64);
        const struct {
            int x;
            uint32_t colour;
            const char* what;
        } cases[] = {
            {8, 0xFF0000u, "selected under red, drawn after the light turned blue"},
            {24, 0xFF0000u, "the current shader selected again: nothing new is sent"},
            {40, 0x00FF00u, "reset, selected again under lime, drawn under blue"},
            {56, 0xFFFFFFu, "no shader: the draw colour"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(image.pixels[size_t(8) * 64 + size_t(c.x)] & 0xFFFFFFu, c.colour)
                << c.what << " (" << run.Form() << ")";
        MemoryManager::Free(image.pixels);
    });
}

// Two rows drawn alike, the first with a shader whose constants the
// vertices carry (sprites with a tint each in one batch), the second with
// its twin that draws through the constant registers; between the sprites
// the tint changes before a rectangle, a primitive, text and two draws of a
// vertex buffer. The rows' pixels are the same, and every sprite has its own tint.
TEST(ShadersGame, ConstantsCarriedByTheVerticesDrawAsTheRegistersDo) {
    TempDir dir;
    EnvGuard dump("WF_TEST_DUMP_FRAME", "2:frame.png");
    RunGameInBothForms(dir, "shader_carried", 3, {}, [&](const GameRun& run) {
        ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_NE(run.log.find("compiled 11\n"), std::string::npos) << run.Form() << "\n" << run.log;
        SDecodedImage image;
        ASSERT_TRUE(ReadDumpedFrame(dir, "frame.png", &image)) << "no frame written";
        ASSERT_EQ(image.width, 128);
        ASSERT_EQ(image.height, 48);
        auto px = [&](int x, int y) { return image.pixels[size_t(y) * 128 + x]; };
        int differ = 0, drawn = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 128; ++x) {
                differ += px(x, y) != px(x, y + 24);
                drawn += (px(x, y) & 0xFFFFFFu) != 0;
            }
        EXPECT_EQ(differ, 0) << run.Form();
        EXPECT_GT(drawn, 8 * 64 + 64 + 32) << run.Form();
        for (int i = 1; i < 8; ++i) EXPECT_NE(px(i * 8 + 4, 4), px(i * 8 - 4, 4)) << "sprite " << i;
        EXPECT_NE(px(124, 4), px(60, 4));
        MemoryManager::Free(image.pixels);
    });
}

// The fatal error of a shader whose pixel half does not compile ends the
// game at load: no room code, no create event, no step.
TEST(ShadersGame, AFatalErrorAtLoadEndsTheGameBeforeTheFirstRoom) {
    TempDir dir;
    RunGameInBothForms(dir, "shader_fatal", 3, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 255) << run.Form() << "\n" << run.result.output;  // -1 as the parent sees it
        EXPECT_NE(run.result.output.find("Error in fragment shader \"sh_broken\""), std::string::npos)
            << run.result.output;
        EXPECT_NE(run.log.find("FATAL ERROR"), std::string::npos) << run.Form() << "\n" << run.log;
        for (const char* line : {"room code", "created", "stepped"})
            EXPECT_EQ(run.log.find(line), std::string::npos) << line << " (" << run.Form() << ")\n" << run.log;
    });
}

}  // namespace
