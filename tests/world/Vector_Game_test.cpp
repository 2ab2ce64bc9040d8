// A packed game with a vector sprite written by gamepack: a solid square, a
// linear and a radial gradient, a bitmap fill, a clipping layer with the
// objects it clips and one above it, and a colour transform. The same
// sprite is also written as a ".zrs" file into the save area and loaded with
// sprite_add. The dumped frame shows each fill's colours, the two copies
// alike, and an anti-aliased fringe only along the outline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"
#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

struct SRgb {
    int r, g, b;
};

SRgb At(const SDecodedImage& image, int x, int y) {
    const uint32_t p = image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

bool Near(const SRgb& a, const SRgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Text(const SRgb& c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

// Writes the project's vector sprite as a ".zrs" file.
void WriteZrs(const std::string& out) {
    const RunResult r = RunCommand("python3 " + Quote(std::string(WF_SOURCE_DIR) + "/tools/gamepack/gamepack") + " " +
                                   Quote(GameProject("vector_sprites")) + " --zrs spr_vec -o " + Quote(out));
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

// The red square drawn at (4, 4) to (24, 24) of a copy whose top is at `top`:
// with the fringe, pixels that are neither background nor the square's red
// lie only in the one-pixel ring around its outline, and every side has
// some; without it there are none.
void CheckSquareEdge(const SDecodedImage& image, int top, bool fringe, const char* form) {
    int ring = 0;
    for (int y = top; y < top + 28; ++y)
        for (int x = 0; x < 28; ++x) {
            const SRgb c = At(image, x, y);
            const bool background = Near(c, {0, 0, 0}, 2), red = Near(c, {253, 0, 0}, 3);
            if (background || red) continue;
            const int fy = y - top;
            const bool onRing = (x == 3 || x == 24 || fy == 3 || fy == 24) && x >= 3 && x <= 24 && fy >= 3 && fy <= 24;
            EXPECT_TRUE(fringe && onRing && c.g == 0 && c.b == 0)
                << "pixel " << x << "," << y << " is " << Text(c) << (fringe ? " with" : " without") << " the fringe ("
                << form << ")";
            ring += onRing ? 1 : 0;
        }
    if (fringe) EXPECT_GE(ring, 4 * 18) << "the fringe covers the square's outline (" << form << ")";
}

TEST(VectorGame, FillsClipLayersFringeAndTheZrsCopy) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("save/VectorGame"));
    WriteZrs(dir.File("save/VectorGame/vec.ZRS"));
    const std::vector<std::string> expected = Lines(ReadText(GameProject("vector_sprites") + "/expected.log"));
    EnvGuard dump("WF_TEST_DUMP_FRAME", "2:frame.png");
    RunGameInBothForms(dir, "vector_sprites", 4, {"-headless"}, [&](const GameRun& run) {
        ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(Lines(run.log), expected) << run.Form();
        SDecodedImage image;
        ASSERT_TRUE(ReadDumpedFrame(dir, "frame.png", &image)) << "no frame written";
        ASSERT_EQ(image.width, 256);
        ASSERT_EQ(image.height, 128);
        const struct {
            int x, y;
            SRgb want;
            int tolerance;
            const char* what;
        } pixels[] = {
            {14, 14, {253, 0, 0}, 3, "the solid square"},
            {2, 14, {0, 0, 0}, 0, "left of the square"},
            {30, 12, {255, 0, 0}, 8, "the linear gradient's start"},
            {50, 12, {128, 0, 127}, 8, "the linear gradient's middle"},
            {69, 12, {0, 0, 255}, 8, "the linear gradient's end"},
            {88, 16, {255, 255, 255}, 24, "the radial gradient's centre"},
            {77, 5, {0, 255, 0}, 4, "the radial gradient's corner"},
            {8, 34, {255, 0, 0}, 2, "the bitmap's top-left quarter"},
            {16, 34, {0, 255, 0}, 2, "the bitmap's top-right quarter"},
            {8, 42, {0, 0, 255}, 2, "the bitmap's bottom-left quarter"},
            {16, 42, {255, 255, 0}, 2, "the bitmap's bottom-right quarter"},
            {38, 38, {0, 253, 0}, 3, "the clipped square inside the layer"},
            {28, 28, {0, 0, 0}, 0, "the clipped square outside the layer"},
            {38, 52, {0, 0, 0}, 0, "the clipped square below the layer"},
            {50, 50, {253, 253, 0}, 3, "the square above the layer's depth, outside it"},
            {45, 50, {253, 0, 253}, 3, "that square's outline"},
            {86, 42, {127, 0, 100}, 2, "the square with a colour transform"},
        };
        for (const auto& p : pixels)
            EXPECT_TRUE(Near(At(image, p.x, p.y), p.want, p.tolerance))
                << p.what << " at " << p.x << "," << p.y << " is " << Text(At(image, p.x, p.y)) << " (" << run.Form()
                << ")";
        // The ".zrs" copy on the right draws as the data file's on the left
        // (a gradient's texel may round one step apart 128 pixels over).
        int differences = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                if (!Near(At(image, x, y), At(image, x + 128, y), 2)) ++differences;
        EXPECT_EQ(differences, 0) << run.Form();
        CheckSquareEdge(image, 0, false, run.Form());
        CheckSquareEdge(image, 64, true, run.Form());
        MemoryManager::Free(image.pixels);
    });
}

}  // namespace
