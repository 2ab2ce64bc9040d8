// The instance collision tests as a table: points, rectangles, ellipses,
// lines and two instances, against the bounding box and, when precise,
// against the mask of a packed sprite whose top-left pixel is empty.
#include <gtest/gtest.h>

#include <functional>

#include "Resource_TestSupport.h"
#include "gamedata/Resource_Lists.h"
#include "world/instances/Collision_Tests.h"

namespace {

// Every case starts from the same freshly loaded game. The sprites get their indices from their
// order in the JSON list, 0 for spr and 1 for spr_rough, and At and the table refer to them by
// those numbers.
class CollisionTest : public testing::Test {
protected:
    void SetUp() override {
        ResetGameData();
        Resources_Install();
        // Both sprites share one image, so a different answer between them comes from the precise
        // flag alone. Adding a sprite ahead of these two would shift the indices that the poses
        // use.
        const LoadResult r = PackAndLoad(R"({"name": "c", "sprites": [
            {"name": "spr", "frames": ["f.png"], "bbox_mode": 1, "precise": true},
            {"name": "spr_rough", "frames": ["f.png"], "bbox_mode": 1, "precise": false}]})",
                                         {{"f.png", ArtPNG({".###", "####", "####", "####"})}});
        // A fatal failure here makes gtest skip the test body, so no query runs against game data
        // that did not load; TearDown still runs.
        ASSERT_TRUE(r.load) << r.error;
    }
    void TearDown() override { ResetGameData(); }
};

// The 4 x 4 sprite at (10, 10): box 10..13 both ways.
SCollisionPose At(float x, float y, int32_t sprite = 0) {
    SCollisionPose p;
    p.x = x;
    p.y = y;
    // The right and bottom edges are inclusive, hence + 3 for four pixels. The casts drop
    // fractions, so pass whole coordinates to keep the box in line with x and y.
    p.box = SRect{int32_t(x), int32_t(y), int32_t(x) + 3, int32_t(y) + 3};
    p.sprite = sprite;
    // Repeats the flags of the JSON above and must change with them: sprite 0 is precise, while 1
    // and -1 are not.
    p.precise = sprite == 0;
    return p;
}

// The query is stored as a callable and runs only when the loop reaches its row. The lambdas
// capture the poses by reference, so the table must not outlive the test body that owns them.
struct SCase {
    const char* name;
    std::function<bool()> test;
    bool expected;
};

TEST_F(CollisionTest, Table) {
    const SCollisionPose p = At(10, 10);
    // Differs from p in the flag alone, so a miss where p would be hit is due to the flag.
    SCollisionPose marked = p;
    marked.marked = true;
    // Still carries the box 10..13, so the misses expected for it come from the sprite index and
    // not from an empty box. The rectangle query is expected to hit it all the same.
    const SCollisionPose spriteless = At(10, 10, -1);
    // The precise pairs turn on which pixels are shared. At(7, 7) covers 7..10 and shares only
    // (10, 10), the empty pixel of p. At(13, 13) shares only (13, 13), solid in p but the empty
    // corner of the other. At(12, 12) shares 12..13 both ways, and three of those four pixels are
    // solid in both.
    const SCase cases[] = {
        // Points: the box covers up to but not including right + 1.
        {"point inside near the far corner", [&] { return Collision_Point(p, 13.9f, 13.9f, false); }, true},
        {"point at right + 1", [&] { return Collision_Point(p, 14, 10, false); }, false},
        {"point just left of the box", [&] { return Collision_Point(p, 9.99f, 10, false); }, false},
        {"point on the empty pixel, rough", [&] { return Collision_Point(p, 10, 10, false); }, true},
        {"point on the empty pixel, precise", [&] { return Collision_Point(p, 10, 10, true); }, false},
        {"point on a solid pixel, precise", [&] { return Collision_Point(p, 11, 10, true); }, true},
        {"point on a sprite that is not precise", [&] { return Collision_Point(At(10, 10, 1), 10, 10, true); }, true},
        {"point on an instance without sprite", [&] { return Collision_Point(spriteless, 10, 10, false); }, false},
        {"point on a marked instance", [&] { return Collision_Point(marked, 11, 11, false); }, false},
        // Rectangles: corners in any order.
        {"rectangle given backwards", [&] { return Collision_Rectangle(p, 30, 30, 12, 12, false); }, true},
        {"rectangle touching at right + 1", [&] { return Collision_Rectangle(p, 14, 10, 20, 13, false); }, false},
        {"rectangle over the empty pixel only, precise", [&] { return Collision_Rectangle(p, 0, 0, 10, 10, true); },
         false},
        {"rectangle over the empty pixel only, rough", [&] { return Collision_Rectangle(p, 0, 0, 10, 10, false); },
         true},
        {"rectangle on an instance without sprite",
         [&] { return Collision_Rectangle(spriteless, 0, 0, 20, 20, false); }, true},
        {"rectangle on a marked instance", [&] { return Collision_Rectangle(marked, 0, 0, 20, 20, false); }, false},
        // Ellipses: a degenerate one is a rectangle; corners outside the curve miss.
        {"ellipse of equal rounded x is a rectangle", [&] { return Collision_Ellipse(p, 10.2f, 0, 9.8f, 20, false); },
         true},
        {"ellipse whose box only grazes the corner", [&] { return Collision_Ellipse(p, 0, 0, 10.9f, 10.9f, false); },
         false},
        {"the same area as a rectangle", [&] { return Collision_Rectangle(p, 0, 0, 10.9f, 10.9f, false); }, true},
        {"ellipse whose centre column crosses the box", [&] { return Collision_Ellipse(p, 8, 0, 16, 10, false); },
         true},
        {"ellipse holding a corner of the box", [&] { return Collision_Ellipse(p, 0, 0, 24, 24, false); }, true},
        // Lines: clipped to the box's columns first.
        {"vertical line ending above the box", [&] { return Collision_Line(p, 11, 0, 11, 9.5f, false); }, false},
        {"vertical line reaching the top row", [&] { return Collision_Line(p, 11, 0, 11, 10, false); }, true},
        {"diagonal through the box", [&] { return Collision_Line(p, 20, 20, 0, 0, false); }, true},
        {"shallow line passing above", [&] { return Collision_Line(p, 0, 0, 20, 2, false); }, false},
        {"line left of the box", [&] { return Collision_Line(p, 0, 20, 9, 11, false); }, false},
        {"line through the empty pixel only, precise", [&] { return Collision_Line(p, 8, 10, 10.4f, 10, true); },
         false},
        {"line through a solid pixel, precise", [&] { return Collision_Line(p, 8, 11, 10.4f, 11, true); }, true},
        // Two instances.
        {"boxes touching at right + 1", [&] { return Collision_Poses(p, At(14, 10), false); }, false},
        {"boxes overlapping", [&] { return Collision_Poses(p, At(13, 13), false); }, true},
        {"overlap on the empty pixel, rough", [&] { return Collision_Poses(p, At(7, 7), false); }, true},
        {"overlap on the empty pixel, precise", [&] { return Collision_Poses(p, At(7, 7), true); }, false},
        {"overlap on solid pixels, precise", [&] { return Collision_Poses(p, At(12, 12), true); }, true},
        {"overlap where the other is empty, precise", [&] { return Collision_Poses(p, At(13, 13), true); }, false},
        {"a marked one", [&] { return Collision_Poses(p, marked, false); }, false},
        {"one without sprite", [&] { return Collision_Poses(p, spriteless, false); }, false},
    };
    // EXPECT lets the remaining rows run after a failure, and the name tells which row failed.
    for (const SCase& c : cases) EXPECT_EQ(c.test(), c.expected) << c.name;
}

// Plain geometry that needs no loaded game, hence no fixture.
TEST(EllipseTest, ContainsPoint) {
    const SRect r{0, 0, 10, 6};  // centre (5, 3), half sizes 5 and 3
    EXPECT_TRUE(EllipseContainsPoint(r, 5, 3));
    // Points on the curve count as inside: ((0 - 5) / 5)² + 0 is exactly 1.
    EXPECT_TRUE(EllipseContainsPoint(r, 0, 3));
    EXPECT_TRUE(EllipseContainsPoint(r, 5, 6));
    // A corner of the bounding rectangle gives 1 + 1 = 2, beyond the limit of 1.
    EXPECT_FALSE(EllipseContainsPoint(r, 0, 0));
    EXPECT_FALSE(EllipseContainsPoint(r, 11, 3));
}

}  // namespace
