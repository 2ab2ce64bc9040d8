// Precise collision tests on hand-made masks: a table of point, rectangle,
// ellipse, line and sprite-against-sprite cases with the rotation and
// scaling thresholds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/Sprite_Class.h"

namespace {

// A one-frame sprite whose mask is the art ('#' solid), origin as given.
void Make(CSprite& s, const std::vector<std::string>& art, int xo = 0, int yo = 0, bool masks = true) {
    s.height = int(art.size());
    s.width = int(art[0].size());
    s.xOrigin = xo;
    s.yOrigin = yo;
    s.frameCount = 1;
    s.bbox = {0, 0, s.width - 1, s.height - 1};
    if (!masks) return;
    std::vector<uint8_t> mask;
    for (const std::string& row : art)
        for (char c : row) mask.push_back(c == '#');
    s.masks = {mask};
    s.masksBuilt = true;
}

const SRect kEverywhere{-100000, -100000, 100000, 100000};

struct SPlaced {
    int x, y;
    float xs, ys, angle;
};

TEST(PreciseCollision, Points) {
    CSprite s;
    Make(s, {"....", ".#..", "...."}, 1, 1);
    struct Case {
        const char* what;
        SPlaced at;
        int px, py;
        bool hit;
    } cases[] = {
        {"the origin tests mask pixel (x origin, y origin)", {10, 10, 1, 1, 0}, 10, 10, true},
        {"one to the right is empty", {10, 10, 1, 1, 0}, 11, 10, false},
        {"outside the frame", {10, 10, 1, 1, 0}, 7, 10, false},
        {"scaled by 2: the solid pixel covers two room pixels", {10, 10, 2, 1, 0}, 11, 10, true},
        {"scaled by -1: mirrored", {10, 10, -1, 1, 0}, 10, 10, true},
        {"turned by 90 degrees about the origin", {10, 10, 1, 1, 90}, 10, 10, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.CollidePoint(0, kEverywhere, c.at.x, c.at.y, c.at.xs, c.at.ys, c.at.angle, c.px, c.py), c.hit)
            << c.what;
}

TEST(PreciseCollision, RotationThresholdOfThePointTest) {
    // A long solid row: 1000 pixels left of the origin, the slightest turn
    // moves the row to -0.0035, which floors to -1 (outside).
    CSprite s;
    Make(s, {std::string(2001, '#')}, 1000, 0);
    EXPECT_TRUE(s.CollidePoint(0, kEverywhere, 0, 0, 1, 1, 0.00005f, -1000, 0));
    EXPECT_FALSE(s.CollidePoint(0, kEverywhere, 0, 0, 1, 1, 0.0002f, -1000, 0));
}

TEST(PreciseCollision, RotatedShapes) {
    // A vertical bar turned by 90 degrees lies along the x axis (the origin
    // on the bar's right edge, away from the rounding of cos 90).
    CSprite bar;
    Make(bar, {"##", "##", "##", "##"}, 1, 0);
    EXPECT_TRUE(bar.CollidePoint(0, kEverywhere, 0, 0, 1, 1, 90, 3, 0));
    EXPECT_FALSE(bar.CollidePoint(0, kEverywhere, 0, 0, 1, 1, 90, 0, 3));
    EXPECT_TRUE(bar.CollideRectangle(0, kEverywhere, 0, 0, 1, 1, 90, {2, -1, 2, 1}));
    EXPECT_FALSE(bar.CollideRectangle(0, kEverywhere, 0, 0, 1, 1, 90, {-1, 2, 1, 3}));
}

TEST(PreciseCollision, HalfPixelFloorsInTheShapeTestsButTruncatesAgainstSprites) {
    // x scale 2: room pixel 9 maps to column -0.5.
    CSprite s;
    Make(s, {"##"});
    EXPECT_FALSE(s.CollidePoint(0, kEverywhere, 10, 0, 2, 1, 0, 9, 0));
    EXPECT_FALSE(s.CollideRectangle(0, kEverywhere, 10, 0, 2, 1, 0, {9, 0, 9, 0}));
    EXPECT_FALSE(s.CollideEllipse(0, kEverywhere, 10, 0, 2, 1, 0, {9, 0, 9, 0}));
    EXPECT_FALSE(s.CollideLine(0, kEverywhere, 10, 0, 2, 1, 0, 9, -5, 9, 5));
    CSprite dot;
    Make(dot, {"#"});
    EXPECT_TRUE(s.CollideSprite(0, {9, 0, 13, 0}, 10, 0, 2, 1, 0, &dot, 0, {9, 0, 9, 0}, 9, 0, 1, 1, 0));
}

TEST(PreciseCollision, Rectangles) {
    CSprite s;
    Make(s, {"#...", "....", "...#"});
    EXPECT_TRUE(s.CollideRectangle(0, kEverywhere, 0, 0, 1, 1, 0, {3, 2, 10, 10}));
    EXPECT_FALSE(s.CollideRectangle(0, kEverywhere, 0, 0, 1, 1, 0, {1, 0, 2, 2}));
    // Only the part of the rectangle inside the box is examined.
    EXPECT_FALSE(s.CollideRectangle(0, {0, 0, 2, 2}, 0, 0, 1, 1, 0, {3, 2, 10, 10}));
}

TEST(PreciseCollision, EllipsesHalveTheirRectangleByIntegers) {
    // (0, 0, 9, 9): centre (4, 4), radii 4 and 4, so column 9 lies outside.
    CSprite s;
    Make(s, {"..........", "..........", "..........", "..........", ".........#", "..........", "..........",
             "..........", "..........", ".........."});
    EXPECT_FALSE(s.CollideEllipse(0, kEverywhere, 0, 0, 1, 1, 0, {0, 0, 9, 9}));
    EXPECT_TRUE(s.CollideEllipse(0, kEverywhere, 0, 0, 1, 1, 0, {0, 0, 10, 9}));
    // A boundary pixel counts: (8, 4) is exactly one radius from the centre.
    CSprite edge;
    Make(edge, {".........", ".........", ".........", ".........", "........#"});
    EXPECT_TRUE(edge.CollideEllipse(0, kEverywhere, 0, 0, 1, 1, 0, {0, 0, 9, 9}));
    // A flat ellipse keeps its centre row only.
    EXPECT_TRUE(edge.CollideEllipse(0, kEverywhere, 0, 0, 1, 1, 0, {0, 4, 9, 4}));
    EXPECT_FALSE(edge.CollideEllipse(0, kEverywhere, 0, 0, 1, 1, 0, {0, 3, 9, 3}));
}

TEST(PreciseCollision, Lines) {
    CSprite s;
    Make(s, {"....", "..#.", "....", "...."});
    struct Case {
        const char* what;
        int x1, y1, x2, y2;
        bool hit;
    } cases[] = {
        {"horizontal, left to right", 0, 1, 3, 1, true},  {"horizontal, right to left", 3, 1, 0, 1, true},
        {"vertical beside the pixel", 1, 0, 1, 3, false}, {"shallow through (2, 1)", 0, 0, 4, 2, true},
        {"steep through (2, 1)", 1, -1, 3, 3, true},      {"steep, missing", 0, 0, 1, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.CollideLine(0, kEverywhere, 0, 0, 1, 1, 0, c.x1, c.y1, c.x2, c.y2), c.hit) << c.what;
}

TEST(PreciseCollision, SpriteAgainstSprite) {
    CSprite a, b, boxOnly;
    Make(a, {"#..", "...", "..#"});
    Make(b, {".#", "##"});
    Make(boxOnly, {"....", "....", "...."}, 0, 0, false);
    const SRect boxA{0, 0, 2, 2};
    // b at (1, 1): its solid pixels are (2, 1), (1, 2), (2, 2); (2, 2) is a's.
    EXPECT_TRUE(a.CollideSprite(0, boxA, 0, 0, 1, 1, 0, &b, 0, {1, 1, 2, 2}, 1, 1, 1, 1, 0));
    // b at (0, 0): (1, 0), (0, 1), (1, 1) against a's (0, 0), (2, 2): none.
    EXPECT_FALSE(a.CollideSprite(0, boxA, 0, 0, 1, 1, 0, &b, 0, {0, 0, 1, 1}, 0, 0, 1, 1, 0));
    // Without masks every pixel of the frame is solid.
    EXPECT_TRUE(boxOnly.CollideSprite(0, {10, 10, 13, 12}, 10, 10, 1, 1, 0, &a, 0, {12, 12, 14, 14}, 10, 10, 1, 1, 0));
    EXPECT_FALSE(boxOnly.CollideSprite(0, {10, 10, 20, 20}, 10, 10, 1, 1, 0, &a, 0, {14, 10, 16, 12}, 14, 10, 1, 1, 0));
    // Turned: a turned by 180 degrees about (0, 0) puts its pixels at
    // (0, 0) and (-2, -2).
    EXPECT_TRUE(a.CollideSprite(0, kEverywhere, 0, 0, 1, 1, 180, &b, 0, {-3, -3, -1, -1}, -3, -3, 1, 1, 0));
    EXPECT_FALSE(a.CollideSprite(0, kEverywhere, 0, 0, 1, 1, 0, nullptr, 0, kEverywhere, 0, 0, 1, 1, 0));
}

TEST(PreciseCollision, FramesMasksAndMissingMasks) {
    CSprite s;
    Make(s, {"#."});
    s.frameCount = 4;  // 4 frames, 1 mask: the mask serves them all
    for (int frame : {0, 1, 3, -1, 7})
        EXPECT_TRUE(s.CollidePoint(0 + frame, kEverywhere, 0, 0, 1, 1, 0, 0, 0)) << frame;
    CSprite unmasked;
    Make(unmasked, {"..", ".."}, 0, 0, false);
    EXPECT_TRUE(unmasked.CollidePoint(0, kEverywhere, 0, 0, 1, 1, 0, 50, 50));  // the box test stands
    CSprite none;
    EXPECT_FALSE(none.CollideSprite(0, kEverywhere, 0, 0, 1, 1, 0, &s, 0, kEverywhere, 0, 0, 1, 1, 0));
}

}  // namespace
