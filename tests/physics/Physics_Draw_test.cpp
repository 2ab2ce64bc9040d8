// Physics debug drawing, read back from a dumped frame: the library's view
// of the world (shapes filled in its colours, a weld joint's segments,
// bounding boxes, centres of mass, liquid particles) and an instance's own
// view of its circle, drawn around the body's origin in the current colour;
// liquid particles drawn as sprite quads.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"
#include "physics/Physics_Draw.h"
#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(PhysicsDrawTest, LibraryColoursBecomeScriptColoursCappedAt255) {
    EXPECT_EQ(Physics_ScriptColour(b2Color(1, 1, 1)), 0xFFFFFFu);
    EXPECT_EQ(Physics_ScriptColour(b2Color(0.5f, 0.9f, 0.5f)), 0x80E680u);  // red 128, green 230, blue 128
    EXPECT_EQ(Physics_ScriptColour(b2Color(0, 0, 2)), 0xFF0000u);           // blue in bits 16-23
    EXPECT_EQ(Physics_DebugDrawFlags(1 | 2 | 4 | 8),
              uint32_t(b2Draw::e_shapeBit | b2Draw::e_jointBit | b2Draw::e_centerOfMassBit | b2Draw::e_aabbBit));
    EXPECT_EQ(Physics_DebugDrawFlags(16 | 32), 0u);
}

TEST(PhysicsDrawTest, WorldAndInstanceDebugViewsInTheDumpedFrame) {
    TempDir dir;
    ASSERT_EQ(Pack(GameProject("physics_draw"), dir.File("game.win"), false), "");
    EnvGuard dump("WF_TEST_DUMP_FRAME", "2:frame.png");
    const RunResult r = RunRunner(dir, {"-game", dir.File("game.win"), "-headless"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    SDecodedImage image;
    ASSERT_TRUE(ReadDumpedFrame(dir, "frame.png", &image)) << "no frame written";
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 240);
    auto at = [&](int x, int y) { return image.pixels[size_t(y) * 320 + x] & 0xFFFFFFu; };
    // Somewhere in the window around (x, y), give or take `reach` pixels.
    auto near = [&](int x, int y, int reach, uint32_t colour) {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (at(x + dx, y + dy) == colour) return true;
        return false;
    };
    // Pixels are 0xRRGGBB here; the library's colours × 256.
    EXPECT_EQ(at(100, 160), 0x80E680u) << "the static floor, filled";
    EXPECT_EQ(at(104, 64), 0xE6B3B3u) << "an awake dynamic box, filled";
    EXPECT_TRUE(near(60, 150, 1, 0xE64CE6u)) << "the floor's bounding box";
    EXPECT_TRUE(near(111, 68, 1, 0xFF0000u)) << "the box's centre of mass, x axis in red";
    EXPECT_TRUE(near(108, 71, 1, 0x0000FFu)) << "the box's centre of mass, y axis in blue";
    EXPECT_TRUE(near(175, 64, 2, 0x80CCCCu)) << "the weld joint's segment";
    EXPECT_TRUE(near(290, 200, 1, 0xFFFF00u)) << "the wheel's circle around its body origin, in yellow";
    // Particles: as sprite quads of their own colour, selected by category;
    // scaled quads all in one colour; circles of the debug view.
    EXPECT_EQ(at(288, 48), 0xFF0000u) << "the category-2 particle's 16-pixel quad, in its red";
    EXPECT_EQ(at(300, 60), 0u) << "the doubled quad is for category 1 only";
    EXPECT_EQ(at(66, 66), 0x0000FFu) << "the category-1 particle's doubled quad, in blue";
    EXPECT_TRUE(near(45, 40, 1, 0x00FF00u)) << "the debug view's circle of the lime particle";
    EXPECT_EQ(at(5, 5), 0u) << "background";
    MemoryManager::Free(image.pixels);
}

}  // namespace
