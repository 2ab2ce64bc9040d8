// Constraints, deformation, clipping and blend modes of the skeleton
// runtime on small hand-made skeletons whose poses are worked out by hand:
// IK over one and two bones (both bends, out of reach, mixed, keyed, under
// every flip), transform constraints in world and local values, path
// constraints (positions, spacings, tangent and chained turns), deform keys
// on plain, weighted and linked meshes, clipping to convex and concave
// polygons, and the drawn pixels of blend modes and clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/skeleton/Skeleton_Pose.h"
#include "gamedata/Skeleton_Sprite.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/RenderState_Cache.h"

namespace {

constexpr const char* kAtlas = "page.png\nsize: 32, 32\nwhite\n  bounds: 0, 0, 32, 32\n";

// Skeleton data from JSON over the one-region atlas; the test fails when
// it does not read.
struct SData {
    CSkAtlas atlas;
    CSkData data;
    std::string error;
    explicit SData(const std::string& json) {
        EXPECT_TRUE(SkAtlas_Parse(kAtlas, std::strlen(kAtlas), atlas, nullptr, error)) << error;
        EXPECT_TRUE(SkData_ReadJson(json.data(), json.size(), atlas, data, error)) << error;
    }
};

// Y up (the skeleton's own space) unless a test says otherwise.
class SkeletonPosing : public ::testing::Test {
protected:
    void SetUp() override { Sk_SetYDown(false); }
    void TearDown() override { Sk_SetYDown(false); }
    static float Degrees(const SSkBone& b) { return b.WorldRotation(); }
    // The world position of a point along a bone's x axis.
    static std::pair<float, float> Along(const SSkBone& b, float length) {
        return {b.worldX + b.a * length, b.worldY + b.c * length};
    }
};

// An arm of two bones, 10 long each, from the origin along x; the target
// bone and the constraint's settings come from the test.
std::string Arm(const std::string& target, const std::string& ik) {
    return R"({"skeleton": {"spine": "3.8.99"}, "bones": [
      {"name": "root"},
      {"name": "upper", "parent": "root", "length": 10},
      {"name": "lower", "parent": "upper", "x": 10, "length": 10},
      {"name": "target", "parent": "root", )" +
           target + R"(}],
      "ik": [)" +
           ik + "]}";
}

TEST_F(SkeletonPosing, OneBoneIkPointsAtTheTarget) {
    const struct {
        const char* what;
        std::string target, ik;
        float upper;       // world rotation
        float lowerScale;  // world: the upper bone's stretch carries over
    } cases[] = {
        {"straight up", R"("x": 0, "y": 10)", R"({"name": "a", "bones": ["lower"], "target": "target"})", 0, 1},
        {"half mixed", R"("x": 10, "y": 10)", R"({"name": "a", "bones": ["upper"], "target": "target", "mix": 0.5})",
         22.5f, 1},
        {"stretched to reach", R"("x": 40, "y": 0)",
         R"({"name": "a", "bones": ["upper"], "target": "target", "stretch": true})", 0, 4},
    };
    for (const auto& c : cases) {
        SData d(Arm(c.target, c.ik));
        CSkSkeleton sk(d.data);
        sk.UpdateWorldTransform();
        const SSkBone& upper = sk.bones[1];
        const SSkBone& lower = sk.bones[2];
        EXPECT_NEAR(Degrees(upper), c.upper, 1e-3) << c.what;
        if (std::string(c.what) == "straight up") {
            // The lower bone alone turns: from (10, 0) towards (0, 10).
            EXPECT_NEAR(Degrees(lower), 135, 1e-3) << c.what;
        }
        if (std::string(c.what) == "stretched to reach") {
            EXPECT_NEAR(upper.WorldScaleX(), 4, 1e-4) << c.what << ": 10 long, the target 40 away";
            EXPECT_NEAR(Along(upper, 10).first, 40, 1e-3) << c.what;
        }
        EXPECT_NEAR(lower.WorldScaleX(), c.lowerScale, 1e-4) << c.what;
    }
}

TEST_F(SkeletonPosing, TwoBoneIkBendsToReachTheTarget) {
    const struct {
        const char* what;
        std::string target;
        bool bendPositive;
        float upper, lower;  // world rotations
    } cases[] = {
        // 10 and 10 reaching (10, 10): the elbow at (10, 0) or at (0, 10).
        {"bend positive", R"("x": 10, "y": 10)", true, 0, 90},
        {"bend negative", R"("x": 10, "y": 10)", false, 90, 0},
        {"out of reach: straight at it", R"("x": 0, "y": 30)", true, 90, 90},
        {"out of reach, negative x", R"("x": -30, "y": 0)", false, 180, 180},
    };
    for (const auto& c : cases) {
        SData d(Arm(c.target, std::string(R"({"name": "a", "bones": ["upper", "lower"], "target": "target", )") +
                                  R"("bendPositive": )" + (c.bendPositive ? "true" : "false") + "}"));
        CSkSkeleton sk(d.data);
        sk.UpdateWorldTransform();
        EXPECT_NEAR(Sk_WrapDegrees(Degrees(sk.bones[1]) - c.upper), 0, 1e-2) << c.what;
        EXPECT_NEAR(Sk_WrapDegrees(Degrees(sk.bones[2]) - c.lower), 0, 1e-2) << c.what;
    }
}

// Under every flip and the y-down screen the tip still reaches the target,
// and the elbow mirrors with the skeleton.
TEST_F(SkeletonPosing, IkHoldsUnderFlipsAndRootTurns) {
    SData d(Arm(R"("x": 10, "y": 10)", R"({"name": "a", "bones": ["upper", "lower"], "target": "target"})"));
    for (int yDown = 0; yDown < 2; ++yDown)
        for (int flip = 0; flip < 4; ++flip)
            for (float turn : {0.0f, 30.0f}) {
                Sk_SetYDown(yDown != 0);
                CSkSkeleton sk(d.data);
                sk.flipX = (flip & 1) != 0, sk.flipY = (flip & 2) != 0;
                sk.x = 50, sk.y = 60;
                sk.bones[0].rotation = turn;
                sk.UpdateWorldTransform();
                const std::string what = "y down " + std::to_string(yDown) + " flip " + std::to_string(flip) +
                                         " turn " + std::to_string(turn);
                const SSkBone& target = sk.bones[3];
                const auto tip = Along(sk.bones[2], 10);
                EXPECT_NEAR(tip.first, target.worldX, 1e-3) << what;
                EXPECT_NEAR(tip.second, target.worldY, 1e-3) << what;
                // The elbow sits where the unflipped, unturned pose has it
                // ((10, 0) from the root), carried through the same flips and turn.
                const float sx = (flip & 1) ? -1.0f : 1.0f, sy = ((flip & 2) != 0) != (yDown != 0) ? -1.0f : 1.0f;
                const float r = turn * 3.14159265f / 180.0f;
                EXPECT_NEAR(sk.bones[2].worldX, 50 + sx * 10 * std::cos(r), 1e-3) << what;
                EXPECT_NEAR(sk.bones[2].worldY, 60 + sy * 10 * std::sin(r), 1e-3) << what;
            }
}

TEST_F(SkeletonPosing, IkKeysChangeTheMixAndTheBend) {
    std::string json = Arm(R"("x": 10, "y": 10)", R"({"name": "a", "bones": ["upper", "lower"], "target": "target"})");
    json.pop_back();
    json += R"(, "animations": {"reach": {"ik": {"a": [
        {"time": 0, "mix": 0},
        {"time": 1, "mix": 1, "bendPositive": false},
        {"time": 2, "mix": 1, "bendPositive": true}]}}}})";
    SData d(json);
    CSkSkeleton sk(d.data);
    const struct {
        float time, upper, lower;
    } cases[] = {
        {0, 0, 0},      // no mix: the setup pose
        {0.5f, 0, 45},  // half way to the positive bend: the upper bone already lies at 0
        {1, 90, 0},     // the negative bend
        {1.5f, 90, 0},  // the bend holds until the next key
        {2, 0, 90},
    };
    for (const auto& c : cases) {
        sk.SetBonesToSetupPose();
        SkAnimation_Apply(d.data.animations[0], sk, c.time, false, 1);
        sk.UpdateWorldTransform();
        EXPECT_NEAR(Sk_WrapDegrees(Degrees(sk.bones[1]) - c.upper), 0, 1e-2) << "time " << c.time;
        EXPECT_NEAR(Sk_WrapDegrees(Degrees(sk.bones[2]) - c.lower), 0, 1e-2) << "time " << c.time;
    }
}

TEST_F(SkeletonPosing, TransformConstraintsFollowTheTarget) {
    // The leader: at (20, 10), turned 30 degrees, twice as long. The
    // follower starts at (5, 0) and carries a child 10 along its x axis.
    const auto json = [](const std::string& settings) {
        return R"({"skeleton": {"spine": "3.8.99"}, "bones": [
          {"name": "root"},
          {"name": "leader", "parent": "root", "x": 20, "y": 10, "rotation": 30, "scaleX": 2},
          {"name": "follower", "parent": "root", "x": 5},
          {"name": "child", "parent": "follower", "x": 10}],
          "transform": [{"name": "t", "bones": ["follower"], "target": "leader", )" +
               settings + "}]}";
    };
    const float c30 = std::cos(30 * 3.14159265f / 180), s30 = 0.5f;
    const struct {
        const char* what;
        std::string settings;
        float x, y, rotation, scaleX;
    } cases[] = {
        {"world: offsets in the leader's space", R"("x": 4, "rotation": 15)", 20 + 8 * c30, 10 + 8 * s30, 45, 2},
        {"local: the same values here", R"("x": 4, "rotation": 15, "local": true)", 24, 10, 45, 2},
        {"local relative: added to the follower's", R"("x": 4, "rotation": 15, "local": true, "relative": true)", 29,
         10, 45, 2},
        {"world, half the rotation and no translation",
         R"("rotateMix": 0.5, "translateMix": 0, "scaleMix": 0, "shearMix": 0)", 5, 0, 15, 1},
    };
    for (const auto& c : cases) {
        SData d(json(c.settings));
        CSkSkeleton sk(d.data);
        sk.UpdateWorldTransform();
        const SSkBone& f = sk.bones[2];
        EXPECT_NEAR(f.worldX, c.x, 1e-3) << c.what;
        EXPECT_NEAR(f.worldY, c.y, 1e-3) << c.what;
        EXPECT_NEAR(Degrees(f), c.rotation, 1e-3) << c.what;
        EXPECT_NEAR(f.WorldScaleX(), c.scaleX, 1e-4) << c.what;
        // The child follows the moved bone.
        const SSkBone& child = sk.bones[3];
        const float r = c.rotation * 3.14159265f / 180;
        EXPECT_NEAR(child.worldX, c.x + c.scaleX * 10 * std::cos(r), 1e-3) << c.what;
        EXPECT_NEAR(child.worldY, c.y + c.scaleX * 10 * std::sin(r), 1e-3) << c.what;
    }
}

// Two bones 10 long along x and a child at the end of the second, placed
// along a path shown in slot "rail": straight up from the origin to (0, 30),
// or right to (30, 0) and then up to (30, 30), each curve with its handles
// a third of the way along (so that distance runs evenly).
std::string OnAPath(bool corner, const std::string& settings) {
    const std::string vertices = corner ? "[-10, 0, 0, 0, 10, 0, 20, 0, 30, 0, 30, 10, 30, 20, 30, 30, 30, 40]"
                                        : "[0, -10, 0, 0, 0, 10, 0, 20, 0, 30, 0, 40]";
    return R"({"skeleton": {"spine": "3.8.99"}, "bones": [
      {"name": "root"},
      {"name": "b1", "parent": "root", "length": 10},
      {"name": "b2", "parent": "b1", "x": 10, "length": 10},
      {"name": "tip", "parent": "b2", "x": 10}],
      "slots": [{"name": "rail", "bone": "root", "attachment": "rail"}],
      "path": [{"name": "p", "bones": ["b1", "b2"], "target": "rail", )" +
           settings + R"(}],
      "skins": [{"name": "default", "attachments": {"rail": {"rail": {"type": "path", "vertexCount": )" +
           (corner ? "9" : "6") + R"(, "vertices": )" + vertices + "}}}}]}";
}

TEST_F(SkeletonPosing, PathConstraintsPlaceBonesAlongTheCurve) {
    const struct {
        const char* what;
        bool corner;
        std::string settings;
        float x1, y1, r1, x2, y2, r2, scale1;
    } cases[] = {
        {"percent position, bone lengths apart, along the tangent", false, R"("position": 0.1)", 0, 3, 90, 0, 13, 90,
         1},
        {"fixed position and spacing", false,
         R"("positionMode": "fixed", "spacingMode": "fixed", "position": 5, "spacing": 8)", 0, 5, 90, 0, 13, 90, 1},
        {"spacing in percent", false, R"("spacingMode": "percent", "spacing": 0.5)", 0, 0, 90, 0, 15, 90, 1},
        {"past the open end: straight on", false, R"("positionMode": "fixed", "position": 25)", 0, 25, 90, 0, 35, 90,
         1},
        {"round the corner, chained", true, R"("positionMode": "fixed", "position": 25, "rotateMode": "chain")", 25, 0,
         45, 30, 5, 90, 1},
        {"round the corner, chained and scaled", true,
         R"("positionMode": "fixed", "position": 25, "rotateMode": "chainScale")", 25, 0, 45, 30, 5, 90,
         0.70710678f},  // 10 long, spanning (25, 0) to (30, 5)
        {"turned by an offset", false, R"("position": 0.1, "rotation": -90)", 0, 3, 0, 0, 13, 0, 1},
    };
    for (const auto& c : cases) {
        SData d(OnAPath(c.corner, c.settings));
        CSkSkeleton sk(d.data);
        sk.SetSkin(d.data.DefaultSkin());
        sk.SetToSetupPose();
        sk.UpdateWorldTransform();
        const SSkBone& b1 = sk.bones[1];
        const SSkBone& b2 = sk.bones[2];
        EXPECT_NEAR(b1.worldX, c.x1, 1e-3) << c.what;
        EXPECT_NEAR(b1.worldY, c.y1, 1e-3) << c.what;
        EXPECT_NEAR(Sk_WrapDegrees(Degrees(b1) - c.r1), 0, 1e-2) << c.what;
        EXPECT_NEAR(b2.worldX, c.x2, 1e-3) << c.what;
        EXPECT_NEAR(b2.worldY, c.y2, 1e-3) << c.what;
        EXPECT_NEAR(Sk_WrapDegrees(Degrees(b2) - c.r2), 0, 1e-2) << c.what;
        EXPECT_NEAR(b1.WorldScaleX(), c.scale1, 1e-4) << c.what;
        // The child follows the second bone.
        const SSkBone& tip = sk.bones[3];
        const float r = c.r2 * 3.14159265f / 180;
        EXPECT_NEAR(tip.worldX, c.x2 + 10 * std::cos(r), 1e-3) << c.what;
        EXPECT_NEAR(tip.worldY, c.y2 + 10 * std::sin(r), 1e-3) << c.what;
    }
}

TEST_F(SkeletonPosing, PathKeysMoveTheBonesAlong) {
    std::string json = OnAPath(false, R"("positionMode": "fixed")");
    json.pop_back();
    json += R"(, "animations": {"slide": {"paths": {"p": {
        "position": [{"time": 0, "position": 0}, {"time": 1, "position": 10}],
        "mix": [{"time": 0, "rotateMix": 0, "translateMix": 0.5}]}}}}})";
    SData d(json);
    CSkSkeleton sk(d.data);
    sk.SetSkin(d.data.DefaultSkin());
    sk.SetToSetupPose();
    SkAnimation_Apply(d.data.animations[0], sk, 0.5f, false, 1);
    sk.UpdateWorldTransform();
    // Half way to (0, 5), with half the translation and none of the turn.
    EXPECT_NEAR(sk.bones[1].worldX, 0, 1e-3);
    EXPECT_NEAR(sk.bones[1].worldY, 2.5f, 1e-3);
    EXPECT_NEAR(Degrees(sk.bones[1]), 0, 1e-3);
}

// ---------------------------------------------------------------- deform

// Five slots: a plain square mesh, a weighted one (vertex 1 half on the
// root at (10, 0), half on bone b at (-90, 0) from it), two slots that
// each hold a square and show a linked mesh of it, one taking the square's
// deform keys and one not, and a triangular hit box.
std::string DeformSkeleton(const std::string& deform) {
    const std::string square = R"("square": {"type": "mesh", "path": "white", "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
                  "triangles": [0, 1, 2, 2, 3, 0], "vertices": [0, 0, 10, 0, 10, 10, 0, 10], "hull": 4})";
    return R"({"skeleton": {"spine": "3.8.99"},
      "bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 100}],
      "slots": [{"name": "plain", "bone": "root", "attachment": "square"},
                {"name": "weighted", "bone": "root", "attachment": "square"},
                {"name": "linked", "bone": "root", "attachment": "follows"},
                {"name": "unlinked", "bone": "root", "attachment": "own"},
                {"name": "box", "bone": "root", "attachment": "box"}],
      "skins": [{"name": "default", "attachments": {
        "plain": {)" +
           square + R"(},
        "weighted": {"square": {"type": "mesh", "path": "white", "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
                  "triangles": [0, 1, 2, 2, 3, 0],
                  "vertices": [1, 0, 0, 0, 1, 2, 0, 10, 0, 0.5, 1, -90, 0, 0.5, 1, 1, 10, 10, 1, 1, 0, 0, 10, 1],
                  "hull": 4}},
        "linked": {)" +
           square + R"(,
                   "follows": {"type": "linkedmesh", "path": "white", "parent": "square", "skin": "default"}},
        "unlinked": {)" +
           square + R"(,
                     "own": {"type": "linkedmesh", "path": "white", "parent": "square", "deform": false}},
        "box": {"box": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 10, 0, 10, 10]}}
      }}],
      "animations": {"bend": {"deform": {"default": {)" +
           deform + "}}}}}";
}

TEST_F(SkeletonPosing, DeformKeysMoveMeshVertices) {
    // The plain square's second vertex moves 6 right by time 1 (offset 2:
    // its x); the weighted square's second weight pair moves 4 up.
    SData d(DeformSkeleton(R"(
        "plain": {"square": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [6]}]},
        "weighted": {"square": [{"time": 0, "offset": 3, "vertices": [4]}]},
        "linked": {"square": [{"time": 0, "vertices": [1, 1, 1, 1, 1, 1, 1, 1]}]},
        "unlinked": {"square": [{"time": 0, "vertices": [1, 1, 1, 1, 1, 1, 1, 1]}]},
        "box": {"box": [{"time": 0, "offset": 5, "vertices": [-20]}]})"));
    ASSERT_TRUE(d.error.empty()) << d.error;
    CSkSkeleton sk(d.data);
    sk.SetSkin(d.data.DefaultSkin());
    sk.SetToSetupPose();
    CSkStateData mixes(d.data);
    CSkAnimationState state(mixes);
    state.SetAnimation(0, &d.data.animations[0], false);
    state.Update(0.5f);
    state.Apply(sk);
    sk.UpdateWorldTransform();
    std::vector<float> v;
    ASSERT_EQ(Sk_WorldVertices(sk, sk.slots[0], *sk.slots[0].attachment, v), 4);
    EXPECT_NEAR(v[2], 13, 1e-4) << "half of 6 at half the time";
    EXPECT_NEAR(v[3], 0, 1e-4);
    EXPECT_NEAR(v[4], 10, 1e-4) << "the other vertices stay";
    // The weighted vertex 1: half (10, 0) from the root, its y moved up by 4,
    // and half (-90, 0) from bone b at (100, 0).
    ASSERT_EQ(Sk_WorldVertices(sk, sk.slots[1], *sk.slots[1].attachment, v), 4);
    EXPECT_NEAR(v[2], 10, 1e-4);
    EXPECT_NEAR(v[3], 0.5f * 4, 1e-4);
    // A linked mesh of the square takes keys for it unless it says not to.
    ASSERT_EQ(Sk_WorldVertices(sk, sk.slots[2], *sk.slots[2].attachment, v), 4);
    EXPECT_NEAR(v[0], 1, 1e-4);
    ASSERT_EQ(Sk_WorldVertices(sk, sk.slots[3], *sk.slots[3].attachment, v), 4);
    EXPECT_NEAR(v[0], 0, 1e-4);
    // Bounding boxes take deform keys too: the hit box's third corner moved down.
    CSkBounds bounds;
    bounds.Update(sk);
    ASSERT_EQ(bounds.polygons.size(), 1u);
    EXPECT_NEAR(bounds.minY, -10, 1e-4);
    // A new pose starts from the setup vertices.
    state.ClearTracks();
    state.Apply(sk);
    sk.UpdateWorldTransform();
    Sk_WorldVertices(sk, sk.slots[0], *sk.slots[0].attachment, v);
    EXPECT_NEAR(v[2], 10, 1e-4);
}

TEST_F(SkeletonPosing, DamagedConstraintsAndDeformKeysAreRefused) {
    const struct {
        const char* what;
        std::string json, message;
    } cases[] = {
        {"ik on a missing bone", Arm(R"("x": 1)", R"({"name": "a", "bones": ["leg"], "target": "target"})"),
         "names bone \"leg\""},
        {"ik on a missing target", Arm(R"("x": 1)", R"({"name": "a", "bones": ["upper"], "target": "t"})"),
         "target bone \"t\""},
        {"ik on bones that are not parent and child",
         Arm(R"("x": 1)", R"({"name": "a", "bones": ["upper", "target"], "target": "lower"})"), "child"},
        {"ik turning its own target", Arm(R"("x": 1)", R"({"name": "a", "bones": ["target"], "target": "target"})"),
         "own target"},
        {"ik order far out of range",
         Arm(R"("x": 1)", R"({"name": "a", "bones": ["upper"], "target": "target", "order": 1e20})"),
         "not a whole number"},
        {"deform keys running past the vertices",
         DeformSkeleton(R"("plain": {"square": [{"time": 0, "offset": 6, "vertices": [1, 2, 3]}]})"), "run past"},
        {"deform offset far out of range",
         DeformSkeleton(R"("plain": {"square": [{"time": 0, "offset": -4e18, "vertices": [1]}]})"),
         "not a whole number"},
        {"deform of a missing attachment", DeformSkeleton(R"("plain": {"circle": [{"time": 0}]})"), "does not exist"},
        {"path on a missing slot",
         OnAPath(false, R"("target": "wire")")
             .replace(OnAPath(false, R"("target": "wire")").find(R"("target": "rail", )"), 18, ""),
         "target slot \"wire\""},
        {"path with an unknown rotate mode", OnAPath(false, R"("rotateMode": "spin")"), "unknown rotate mode"},
        {"a clipping polygon of 129 corners",
         DeformSkeleton("").replace(DeformSkeleton("").find(R"("box": {"type")"), 49,
                                    R"("box": {"type": "clipping", "vertexCount": 129, )"),
         "at most 128 vertices"},
    };
    for (const auto& c : cases) {
        CSkAtlas atlas;
        CSkData data;
        std::string e;
        ASSERT_TRUE(SkAtlas_Parse(kAtlas, std::strlen(kAtlas), atlas, nullptr, e));
        EXPECT_FALSE(SkData_ReadJson(c.json.data(), c.json.size(), atlas, data, e)) << c.what;
        EXPECT_NE(e.find(c.message), std::string::npos) << c.what << ": " << e;
    }
}

// ---------------------------------------------------------------- clipping

double Area(const std::vector<float>& triangles) {
    double sum = 0;
    for (size_t i = 0; i + 11 < triangles.size(); i += 12) {
        const float* t = &triangles[i];
        sum += std::fabs((t[4] - t[0]) * (t[9] - t[1]) - (t[5] - t[1]) * (t[8] - t[0])) / 2;
    }
    return sum;
}

TEST(SkeletonClipping, TrianglesAreCutToThePolygon) {
    // A square 0..20 drawn as two triangles, texture u = x / 20, v = y / 20.
    const float positions[8] = {0, 0, 20, 0, 20, 20, 0, 20};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const uint16_t triangles[6] = {0, 1, 2, 2, 3, 0};
    const struct {
        const char* what;
        std::vector<float> polygon;
        double area;
    } cases[] = {
        {"a square inside", {5, 5, 15, 5, 15, 15, 5, 15}, 100},
        {"the same square clockwise", {5, 5, 5, 15, 15, 15, 15, 5}, 100},
        {"a square over the right edge", {10, -10, 30, -10, 30, 30, 10, 30}, 200},
        {"an L (concave)", {0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20}, 300},
        {"apart", {40, 40, 50, 40, 50, 50}, 0},
    };
    for (const auto& c : cases) {
        CSkClipper clipper;
        ASSERT_TRUE(clipper.Begin(c.polygon, -1)) << c.what;
        std::vector<float> out;
        clipper.Clip(positions, uvs, triangles, 6, out);
        EXPECT_NEAR(Area(out), c.area, 1e-2) << c.what;
        for (size_t i = 0; i + 3 < out.size(); i += 4) {
            EXPECT_NEAR(out[i + 2], out[i] / 20, 1e-5) << c.what << ": u follows x";
            EXPECT_NEAR(out[i + 3], out[i + 1] / 20, 1e-5) << c.what << ": v follows y";
        }
    }
    CSkClipper flat;
    EXPECT_FALSE(flat.Begin({0, 0, 10, 0, 20, 0}, -1)) << "no area";
    EXPECT_FALSE(flat.Active());
}

// ---------------------------------------------------------------- drawing

// A grey square 40 x 40 at the root; an additive quarter-grey over its
// left half; a multiplying grey square over its bottom-right quarter; then
// a clipping polygon over the left half that ends after a red band across
// the middle.
constexpr const char* kDrawn = R"({"skeleton": {"spine": "3.8.99"},
  "bones": [{"name": "root"}],
  "slots": [
    {"name": "base", "bone": "root", "color": "808080ff", "attachment": "white"},
    {"name": "add", "bone": "root", "color": "404040ff", "attachment": "white", "blend": "additive"},
    {"name": "mul", "bone": "root", "color": "808080ff", "attachment": "white", "blend": "multiply"},
    {"name": "clip", "bone": "root", "attachment": "clip"},
    {"name": "red", "bone": "root", "color": "ff0000ff", "attachment": "white"},
    {"name": "after", "bone": "root", "color": "00ff00ff", "attachment": "white"}],
  "skins": [{"name": "default", "attachments": {
    "base": {"white": {"width": 40, "height": 40}},
    "add": {"white": {"x": -10, "width": 20, "height": 40}},
    "mul": {"white": {"x": 10, "y": -10, "width": 20, "height": 20}},
    "clip": {"clip": {"type": "clipping", "end": "red", "vertexCount": 4,
                      "vertices": [-30, -30, 0, -30, 0, 30, -30, 30]}},
    "red": {"white": {"width": 40, "height": 10}},
    "after": {"white": {"x": 15, "y": 25, "width": 4, "height": 4}}
  }}]})";

class SkeletonDraw : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 64;
    wftest::LeakCheckPause pause_;
    wftest::GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
    void SetUp() override {
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        GR_Start_Frame();
        GR_D3D_Clear(0x000000, 1, 0, 7);
    }
    void TearDown() override {
        GR_End_Frame(true);
        Sk_SetYDown(false);
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kW + x] & 0xFFFFFF; }
};

TEST_F(SkeletonDraw, BlendModesAndClippingDrawTheirPixels) {
    std::vector<uint32_t> white(32 * 32, 0xFFFFFFFFu);
    const SkPageHook hook = [&](SSkAtlasPage& page) { page.texture = TexturePage_CreateTexture(32, 32, white.data()); };
    CSkeletonSprite sprite;
    std::string error;
    ASSERT_TRUE(sprite.LoadFromText(kDrawn, kAtlas, hook, error)) << error;
    const int32_t source = GR_RenderStates().GetRenderState(eRS_SrcBlend);
    const int32_t destination = GR_RenderStates().GetRenderState(eRS_DestBlend);
    sprite.DrawTemporary(nullptr, nullptr, 0, 32, 32, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_SrcBlend), source) << "the game's blend is back";
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_DestBlend), destination);
    const std::vector<uint32_t> p = wftest::ReadBackBuffer();
    auto grey = [](uint32_t v) { return v * 0x010101u; };
    auto near = [&](uint32_t got, uint32_t want) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 2) return false;
        return true;
    };
    // Screen y grows down: the skeleton's y up is the screen's y down.
    const struct {
        int x, y;
        uint32_t want;
        const char* what;
    } pixels[] = {
        {44, 18, grey(0x80), "the grey square alone"},
        {20, 18, grey(0xC0), "grey plus the additive quarter-grey"},
        {20, 46, grey(0xC0), "the additive half, lower down"},
        {46, 46, grey(0x40), "the grey multiplied by grey"},
        {20, 32, 0xFF0000, "the red band inside the clipping polygon"},
        {46, 35, grey(0x40), "the red band cut off right of the polygon"},
        {47, 7, 0x00FF00, "a slot after the clipping ended draws unclipped"},
        {6, 32, 0, "outside the square"},
    };
    for (const auto& px : pixels)
        EXPECT_TRUE(near(At(p, px.x, px.y), px.want))
            << px.what << ": " << std::hex << At(p, px.x, px.y) << " wanted " << px.want;
}

}  // namespace
