// Packed games with shaders:
// - a greyscale pixel shader on a sprite, its tint uniform set every step, a
//   texture on the stage of a second sampler, and a shader that fails to
//   compile, and one the compiler crashes on; the frame dump shows the shaded
//   colours, and a pass-through shader's sprite equal to the fixed-function one;
// - a shader painting the ambient light it was given as it was selected;
// - a shader whose constants ride on the vertices, against its twin that
//   cannot carry them: the same pixels;
// - a shader whose pixel half fails, a fatal error at load: the game ends
//   before its first room starts;
// - shaders whose sources cost the check of the sources most (a long chain
//   of defines, calls left open, doubling macros in 300 shaders): the game
//   reaches its first room, and a stop during the load ends it.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"
#include "world/Runner_Process.h"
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

// A game whose vertex halves (a vertex half that fails is not fatal) are the
// sources that cost the check most: a chain of 16,000 defines, each naming
// the one before (it compiles), 64,000 calls of a macro left open, and 300
// shaders of macros each naming the one before twice, 18 deep. Packed into
// `dir`; the room's code says which shaders compiled.
std::string PackHostileShaders(const TempDir& dir) {
    const std::string project = dir.File("hostile");
    fs::create_directories(project);
    const std::string pass = ReadText(GameProject("shaders") + "/pass.vsh");
    std::string chain = "#define M0 1.0\n";
    for (int i = 1; i <= 16000; ++i) chain += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + "\n";
    std::string scaled = pass;
    scaled.replace(scaled.find("1.0)"), 3, "M16000");
    WriteText(project + "/chain.vsh", chain + scaled);
    std::string open = "#define F(x) x\n";
    for (int i = 0; i < 64000; ++i) open += "F(]\n";
    WriteText(project + "/open.vsh", open + pass);
    std::string doubling = "#define M0 1.0\n";
    for (int i = 1; i <= 18; ++i)
        doubling +=
            "#define M" + std::to_string(i) + " (M" + std::to_string(i - 1) + "+M" + std::to_string(i - 1) + ")\n";
    scaled = pass;
    scaled.replace(scaled.find("1.0)"), 3, "M18");
    WriteText(project + "/doubling.vsh", doubling + scaled);
    const std::string pixel = "float4 main(float4 col : COLOR0) : COLOR0 { return col; }";
    std::string shaders = "{\"name\": \"sh_chain\", \"vertex\": \"chain.vsh\", \"pixel_source\": \"" + pixel +
                          "\"},\n" + "{\"name\": \"sh_open\", \"vertex\": \"open.vsh\", \"pixel_source\": \"" + pixel +
                          "\"}";
    for (int i = 0; i < 300; ++i)
        shaders += ",\n{\"name\": \"sh_double" + std::to_string(i) +
                   "\", \"vertex\": \"doubling.vsh\", \"pixel_source\": \"" + pixel + "\"}";
    WriteText(project + "/project.json",
              "{\"name\": \"HostileShadersGame\", \"window\": {\"width\": 32, \"height\": 32},\n"
              "\"shaders\": [" +
                  shaders +
                  "],\n"
                  "\"rooms\": [{\"name\": \"rm_first\", \"width\": 32, \"height\": 32, \"code\": "
                  "\"show_debug_message(\\\"room \\\" + string(shader_is_compiled(sh_chain)) + "
                  "string(shader_is_compiled(sh_open)) + string(shader_is_compiled(sh_double0)) + "
                  "string(shader_is_compiled(sh_double299)));\"}]}\n");
    const std::string game = dir.File("hostile.win");
    const std::string packed = Pack(project, game, false);
    EXPECT_EQ(packed, "");
    return game;
}

// The game reaches its first room: the chain compiles; the open calls and
// the doubling macros are refused, and once the load's budget for checking
// is spent the shaders left are not tried, with one line for them all.
TEST(ShadersGame, SourcesThatCostTheCheckMostStillReachTheFirstRoom) {
    TempDir dir;
    const std::string game = PackHostileShaders(dir);
    const RunResult r = RunRunner(dir, {"-game", game, "-output", dir.File("out.txt")}, 2);
    ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 4000);
    EXPECT_NE(ReadText(dir.File("out.txt")).find("room 1000\n"), std::string::npos) << ReadText(dir.File("out.txt"));
    for (const char* line : {"Error in vertex shader \"sh_open\":\n\n the source nests brackets deeper than 128",
                             "Error in vertex shader \"sh_double0\":\n\n a macro of the source expands too far",
                             "Shaders not compiled: the macros of this load's sources expand too far;"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output.substr(0, 4000);
}

// True once the process has a handler for the signal (its "SigCgt" mask).
bool Catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    return false;
}

// A stop asked for as soon as the runner can take it, during its load of
// those shaders (or, at the latest, in its first room), ends it at once as
// a stop does: exit code 0. The wait's limit only guards against a hang.
TEST(ShadersGame, AStopDuringTheLoadOfThoseShadersEndsTheGame) {
    TempDir dir;
    const std::string game = PackHostileShaders(dir);
    RunnerProcess runner(dir, {"-game", game, "-output", dir.File("out.txt"), "-headless", "-noaudio"});
    for (int i = 0; i < 3000 && !Catches(runner.Pid(), SIGTERM); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(Catches(runner.Pid(), SIGTERM));
    runner.Signal(SIGTERM);
    EXPECT_EQ(runner.Wait(20), 0);
}

}  // namespace
