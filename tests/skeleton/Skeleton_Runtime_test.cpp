// The skeleton runtime over a small skeleton (three bones; a region, a
// weighted mesh and a bounding box; a walk and a wave animation with
// linear, stepped and curved keys): bone positions against an independent
// computation in Python from the same file, mixing, skins, world vertices,
// bounding polygons, and damaged texts refused with a line naming the fault.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "foundation/skeleton/Skeleton_Pose.h"
#include "gamedata/Skeleton_Sprite.h"

namespace {

// WF_SOURCE_DIR comes from the build as the source root, so the fixtures are found whatever
// directory the test runs in.
std::string DataPath(const char* name) { return std::string(WF_SOURCE_DIR) + "/tests/skeleton/data/" + name; }

// Reads the whole file byte for byte. A file that cannot be opened gives an empty string instead
// of an error, so a missing fixture shows up later, when the caller's parse is asserted.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// bone name -> (x, y) per query, from tests/skeleton/skeleton_reference.py.
std::vector<std::map<std::string, std::pair<double, double>>> Reference(const std::vector<std::string>& queries) {
    // Each argument is put in single quotes because the mixing queries contain ">", which the
    // shell would otherwise take as a redirection. A source path that itself holds a single quote
    // would break the command.
    std::string command = "python3 '" + std::string(WF_SOURCE_DIR) + "/tests/skeleton/skeleton_reference.py' '" +
                          DataPath("hero.json") + "'";
    for (const std::string& q : queries) command += " '" + q + "'";
    std::vector<std::map<std::string, std::pair<double, double>>> out;
    // popen fails only when the shell cannot be started. A missing interpreter or script still
    // gives a valid pipe that simply holds no answer lines, so callers must compare the size of
    // the result with their number of queries before indexing it.
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char line[4096];
    // The script answers with one line per query, in query order, which is what lets callers pair
    // want[i] with queries[i]. A line of 4096 characters or more would arrive in pieces and count
    // as several answers.
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::istringstream in(line);
        std::map<std::string, std::pair<double, double>> bones;
        std::string name;
        // Reads "name x y" triples until one fails to parse. An empty line therefore gives an
        // empty map, which ExpectBones rejects by its size.
        double x, y;
        while (in >> name >> x >> y) bones[name] = {x, y};
        out.push_back(bones);
    }
    pclose(p);
    return out;
}

// Fixture shared by the hero tests: SetUp parses the texts into a sprite that each test poses
// through its own skeletons or instances. The texts are kept as members so that the damage tests
// can alter a copy and load it again.
class SkeletonRuntime : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body but still run TearDown, so a broken
    // fixture is reported once and not as a string of null accesses.
    void SetUp() override {
        json = ReadFile(DataPath("hero.json"));
        atlasText = ReadFile(DataPath("hero.atlas"));
        ASSERT_TRUE(sprite.LoadFromText(json, atlasText, nullptr, error)) << error;
        // The y direction is a setting of the whole runtime, not of one sprite. With y down, as in
        // a room, a bone above the root has the smaller y: the torso centre 30 above a root at 200
        // lies at 170.
        Sk_SetYDown(true);
    }
    // Puts the shared direction back so that tests outside this fixture do not depend on the order
    // in which they run.
    void TearDown() override { Sk_SetYDown(false); }

    // Poses a skeleton the way an instance does (root at 100, 200, scale 1, no turn).
    static void Place(CSkSkeleton& sk) {
        // Must come after the animation is applied: the root's scale and turn are overwritten
        // here, and the world positions are then worked out from the final local values. Skipping
        // the update would leave worldX and worldY from the earlier pose.
        sk.x = 100, sk.y = 200;
        sk.bones[0].scaleX = sk.bones[0].scaleY = 1;
        sk.bones[0].rotation = 0;
        sk.UpdateWorldTransform();
    }
    static void ExpectBones(const CSkSkeleton& sk, const std::map<std::string, std::pair<double, double>>& want,
                            const std::string& what) {
        // The size check together with at() makes the two sets of bone names equal: a bone unknown
        // to the reference throws instead of being compared with zero. A fatal failure leaves only
        // this helper, and the calling test goes on.
        ASSERT_EQ(want.size(), sk.bones.size()) << what;
        for (const SSkBone& b : sk.bones) {
            EXPECT_NEAR(b.worldX, want.at(b.data->name).first, 1e-3) << what << " bone " << b.data->name;
            EXPECT_NEAR(b.worldY, want.at(b.data->name).second, 1e-3) << what << " bone " << b.data->name;
        }
    }

    std::string json, atlasText, error;
    CSkeletonSprite sprite;
};

TEST_F(SkeletonRuntime, BonePositionsMatchTheIndependentComputation) {
    // The times fall on and between keys, and some run past the end to test looping: the walk
    // lasts 1 s, so 1.3 means 0.3 of its second round, and the wave lasts 2 s, so 2.5 means 0.5.
    const std::vector<std::pair<const char*, float>> poses = {
        {"walk", 0},    {"walk", 0.2f}, {"walk", 0.4f}, {"walk", 0.45f}, {"walk", 0.5f}, {"walk", 0.75f},
        {"walk", 1.3f}, {"wave", 0.3f}, {"wave", 1.0f}, {"wave", 1.6f},  {"wave", 2.5f},
    };
    std::vector<std::string> queries;
    // Builds queries such as "walk:0.200000"; to_string writes six decimals, far finer than the
    // 1e-3 tolerance on positions.
    for (const auto& p : poses) queries.push_back(std::string(p.first) + ":" + std::to_string(p.second));
    const auto want = Reference(queries);
    ASSERT_EQ(want.size(), poses.size()) << "the reference script did not answer";
    const CSkData& data = *sprite.Data();
    for (size_t i = 0; i < poses.size(); ++i) {
        // A new skeleton and state for each pose, so that no time, mix or bone value carries over
        // from the pose before.
        CSkSkeleton sk(data);
        CSkStateData stateData(data);
        CSkAnimationState state(stateData);
        state.SetAnimation(0, data.FindAnimation(poses[i].first), true);
        // Update only moves the track's time and Apply writes the bones from it, so the order
        // matters: applying first would pose the skeleton at time 0.
        state.Update(poses[i].second);
        state.Apply(sk);
        Place(sk);
        ExpectBones(sk, want[i], queries[i]);
    }
}

TEST_F(SkeletonRuntime, InstancePosesFramesAtTheRoomSpeed) {
    // 30 frames a second: frame 15 of the walk is 0.5 s, frame 21 is 0.7 s.
    const auto want = Reference({"walk:0.5", "walk:0.7", "walk:0.2"});
    ASSERT_EQ(want.size(), 3u);
    // No animation is set here: a new instance already plays the walk on track 0.
    CSkeletonInstance instance(sprite.Data());
    instance.Pose(15, 100, 200, 1, 1, 0, nullptr);
    ExpectBones(*instance.Skeleton(), want[0], "frame 15");
    instance.Pose(21, 100, 200, 1, 1, 0, nullptr);
    ExpectBones(*instance.Skeleton(), want[1], "frame 21");
    // Frame 36 wraps to 6 of the next loop: forward by 15 frames, not back.
    instance.Pose(36, 100, 200, 1, 1, 0, nullptr);
    ExpectBones(*instance.Skeleton(), want[2], "frame 36");
    // The track time runs on across loops instead of wrapping: 36 / 30 = 1.2 s, while the pose is
    // the one at 0.2 s.
    EXPECT_NEAR(instance.State()->GetCurrent(0)->trackTime, 36.0f / 30.0f, 1e-4);
}

TEST_F(SkeletonRuntime, PosingStepsByTheFramesBetweenAcrossTheLoop) {
    CSkeletonInstance instance(sprite.Data());
    instance.SetAnimation("wave");  // 2 s: 60 frames a loop
    instance.Pose(59, 0, 0, 1, 1, 0, nullptr);
    // Kept so that the next step is measured as a difference. Going from frame 59 to frame 60
    // crosses the end of the loop and must add one frame, 2 s / 60, not jump back by 59.
    const float before = instance.State()->GetCurrent(0)->trackTime;
    EXPECT_NEAR(before, 59.0f / 30.0f, 1e-4);
    instance.Pose(60, 0, 0, 1, 1, 0, nullptr);
    EXPECT_NEAR(instance.State()->GetCurrent(0)->trackTime - before, 2.0f / 60.0f, 1e-4);
    // The same pose again steps nothing.
    instance.Pose(60, 0, 0, 1, 1, 0, nullptr);
    EXPECT_NEAR(instance.State()->GetCurrent(0)->trackTime - before, 2.0f / 60.0f, 1e-4);
    // A negative x scale flips; the root's scale stays positive.
    instance.Pose(60, 0, 0, -2, 1, 0, nullptr);
    // The instance splits a signed scale in two: the sign goes to flipX and the size to the root
    // bone, so -2 gives flipX with a scale of 2.
    EXPECT_TRUE(instance.Skeleton()->flipX);
    EXPECT_FLOAT_EQ(instance.Skeleton()->bones[0].scaleX, 2);
}

// A scale that only changes sign flips the pose at once, for drawing and
// collisions alike: the bones and the hit box mirror about the root.
TEST_F(SkeletonRuntime, ASignChangeAloneFlipsThePose) {
    CSkeletonInstance instance(sprite.Data());
    instance.Pose(0, 100, 200, 1, 1, 0, nullptr);
    // A reference into the skeleton, so each later Pose is seen through it, whereas ax, ay, top
    // and bottom are copies of the unflipped pose. Bone 2 is the arm, after the root and the body.
    const SSkBone& arm = instance.Skeleton()->bones[2];
    const float ax = arm.worldX, ay = arm.worldY;
    const float top = instance.Bounds().minY, bottom = instance.Bounds().maxY;
    // An arm straight above or below the root would mirror onto itself, and the flipX checks on
    // its position would then pass without proving anything.
    ASSERT_GT(std::fabs(ax - 100), 1) << "the arm stands off the root's vertical";
    // Mirroring about the root at (100, 200) turns x into 200 - x and y into 400 - y. A vertical
    // flip also swaps the box's edges: a box from 154 to 186 becomes one from 214 to 246.
    const struct {
        float xscale, yscale;
        float wantX, wantY, wantTop, wantBottom;
    } steps[] = {
        {-1, 1, 200 - ax, ay, top, bottom},
        {-1, -1, 200 - ax, 400 - ay, 400 - bottom, 400 - top},
        {1, -1, ax, 400 - ay, 400 - bottom, 400 - top},
        {1, 1, ax, ay, top, bottom},
    };
    // Each round changes the sign of just one scale and leaves the frame, place, size and angle
    // alone, so a pose kept because "nothing else changed" would be caught. The last round returns
    // to the start.
    for (const auto& s : steps) {
        const std::string what = "scale " + std::to_string(s.xscale) + ", " + std::to_string(s.yscale);
        instance.Pose(0, 100, 200, s.xscale, s.yscale, 0, nullptr);
        EXPECT_EQ(instance.Skeleton()->flipX, s.xscale < 0) << what;
        EXPECT_EQ(instance.Skeleton()->flipY, s.yscale < 0) << what;
        EXPECT_NEAR(arm.worldX, s.wantX, 1e-3) << what;
        EXPECT_NEAR(arm.worldY, s.wantY, 1e-3) << what;
        EXPECT_NEAR(instance.Bounds().minY, s.wantTop, 1e-3) << what;
        EXPECT_NEAR(instance.Bounds().maxY, s.wantBottom, 1e-3) << what;
        // The collision path poses the same way.
        EXPECT_TRUE(instance.CollidePoint(0, 100, 200, s.xscale, s.yscale, 0, 100, (s.wantTop + s.wantBottom) / 2))
            << what;
    }
}

TEST_F(SkeletonRuntime, MixingFollowsTheMixTime) {
    // A mixing query reads "old:time>new:time@weight", the weight being the share of the new
    // animation. The third query names the wave alone because the mix is over by then.
    const auto want = Reference({"walk:0.4>wave:0.1@0.25", "walk:0.6>wave:0.3@0.75", "wave:0.5"});
    ASSERT_EQ(want.size(), 3u);
    const CSkData& data = *sprite.Data();
    CSkStateData stateData(data);
    // The mix time belongs to the ordered pair walk to wave, and is set before the wave starts
    // because the change of animation is what looks it up.
    ASSERT_TRUE(stateData.SetMixByName("walk", "wave", 0.4f));
    CSkAnimationState state(stateData);
    CSkSkeleton sk(data);
    state.SetAnimation(0, data.FindAnimation("walk"), true);
    state.Update(0.3f);
    state.SetAnimation(0, data.FindAnimation("wave"), true);
    // The walk stands at 0.3 s when the wave starts. After 0.1 s the walk is at 0.4 and the weight
    // is 0.1 / 0.4 = 0.25; after 0.2 s more they are 0.6 and 0.75. The last step brings the wave
    // to 0.5 s, past the 0.4 s mix.
    const std::pair<float, int> steps[] = {{0.1f, 0}, {0.2f, 1}, {0.2f, 2}};
    for (const auto& [step, i] : steps) {
        state.Update(step);
        state.Apply(sk);
        Place(sk);
        ExpectBones(sk, want[size_t(i)], "mix step " + std::to_string(i));
    }
    EXPECT_EQ(state.GetCurrent(0)->mixingFrom, nullptr) << "the mix ends after its time";
    // Without a mix the new animation takes over at once.
    CSkStateData plain(data);
    CSkAnimationState direct(plain);
    direct.SetAnimation(0, data.FindAnimation("walk"), true);
    direct.SetAnimation(0, data.FindAnimation("wave"), true);
    EXPECT_EQ(direct.GetCurrent(0)->mixingFrom, nullptr);
}

TEST_F(SkeletonRuntime, SkinSwitchChangesTheAttachments) {
    CSkeletonInstance instance(sprite.Data());
    EXPECT_EQ(instance.GetSkin(), "default");
    const int limb = sprite.Data()->FindSlot("limb");
    // A slot that is not found gives a negative index, which would become a huge one in the size_t
    // casts below.
    ASSERT_GE(limb, 0);
    const SSkAttachment* before = instance.Skeleton()->slots[size_t(limb)].attachment;
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->type, ESkAttachmentType::Mesh);
    EXPECT_TRUE(before->weighted);
    instance.SetSkin("alt");
    EXPECT_EQ(instance.GetSkin(), "alt");
    // Read again from the slot: the pointer taken before the switch still names the old skin's
    // mesh.
    const SSkAttachment* after = instance.Skeleton()->slots[size_t(limb)].attachment;
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->type, ESkAttachmentType::Region);
    EXPECT_EQ(after->path, "arm2");
    // The attachment goes by the name it is listed under in the skin, "arm", although the region
    // drawn for it is "arm2". That is why the slot can keep its attachment name while the skin
    // changes.
    EXPECT_EQ(instance.GetAttachment("limb"), "arm");
    // Slots the new skin has nothing for keep the default skin's.
    EXPECT_EQ(instance.GetAttachment("torso"), "torso");
    // An unknown skin name leaves the current skin in place and does not fall back to the default.
    instance.SetSkin("no such skin");
    EXPECT_EQ(instance.GetSkin(), "alt");
    // A null name empties the slot, which then reports an empty name. Setting "arm" below fills it
    // again from the current skin.
    instance.SetAttachment("limb", nullptr);
    EXPECT_EQ(instance.GetAttachment("limb"), "");
    instance.SetAttachment("limb", "hitbox");  // not an attachment of that slot
    EXPECT_EQ(instance.GetAttachment("limb"), "");
    instance.SetAttachment("limb", "arm");
    EXPECT_EQ(instance.GetAttachment("limb"), "arm");
}

TEST_F(SkeletonRuntime, WorldVerticesOfRegionsMeshesAndBounds) {
    CSkeletonInstance instance(sprite.Data());
    instance.SetAnimation("walk");
    instance.Pose(0, 100, 200, 1, 1, 0, nullptr);
    CSkSkeleton& sk = *instance.Skeleton();
    std::vector<float> v;
    // The torso: 16 x 32 standing with its centre 30 above the root.
    const SSkSlot& torso = sk.slots[size_t(sk.FindSlot("torso"))];
    // The return value counts vertices while v holds x, y pairs, so 4 vertices fill 8 floats.
    ASSERT_EQ(Sk_WorldVertices(sk, torso, *torso.attachment, v), 4);
    // The centre is (100, 200 - 30) = (100, 170), and half of 16 x 32 is 8 and 16, giving x from
    // 92 to 108 and y from 154 to 186. The order runs bottom left, top left, top right, bottom
    // right on screen.
    const float corners[8] = {92, 186, 92, 154, 108, 154, 108, 186};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(v[size_t(i)], corners[i], 1e-3) << "corner value " << i;
    // The mesh's second vertex follows the arm bone alone: (12, -4) in its space.
    const SSkSlot& limb = sk.slots[size_t(sk.FindSlot("limb"))];
    ASSERT_EQ(Sk_WorldVertices(sk, limb, *limb.attachment, v), 4);
    const SSkBone& arm = sk.bones[2];
    // A bone takes a local point to the world with its matrix a, b, c, d plus its world position.
    // This vertex is stored as "1, 2, 12, -4, 1": one bone, number 2, the point (12, -4), weight
    // 1.
    EXPECT_NEAR(v[2], arm.a * 12 + arm.b * -4 + arm.worldX, 1e-3);
    EXPECT_NEAR(v[3], arm.c * 12 + arm.d * -4 + arm.worldY, 1e-3);
    // The first vertex is half body, half arm.
    const SSkBone& body = sk.bones[1];
    // A weighted vertex holds a separate local point for each bone. Each point is taken to the
    // world by its own bone, and the results are added by weight; here both points are (-4, -4)
    // and both weights 0.5.
    EXPECT_NEAR(v[0], 0.5f * (body.a * -4 + body.b * -4 + body.worldX) + 0.5f * (arm.a * -4 + arm.b * -4 + arm.worldX),
                1e-3);
    // The hit box covers the torso.
    const CSkBounds& b = instance.Bounds();
    ASSERT_EQ(b.polygons.size(), 1u);
    EXPECT_NEAR(b.minX, 92, 1e-3);
    EXPECT_NEAR(b.maxX, 108, 1e-3);
    EXPECT_NEAR(b.minY, 154, 1e-3);
    EXPECT_NEAR(b.maxY, 186, 1e-3);
}

TEST_F(SkeletonRuntime, CollisionsThroughTheBoundingPolygons) {
    CSkeletonInstance instance(sprite.Data());
    SRect box;
    // The box query refuses an instance that has never been posed, even though it is handed a full
    // placement. The same call succeeds after the first Pose.
    EXPECT_FALSE(instance.GetBoundingBox(box, 0, 100, 200, 1, 1, 0)) << "never posed";
    instance.Pose(0, 100, 200, 1, 1, 0, nullptr);
    ASSERT_TRUE(instance.GetBoundingBox(box, 0, 100, 200, 1, 1, 0));
    EXPECT_EQ(box.left, 92);
    EXPECT_EQ(box.top, 154);
    EXPECT_EQ(box.right, 108);
    EXPECT_EQ(box.bottom, 186);
    // Arguments run frame, x, y, x scale, y scale, angle, then the shape. Each call brings its own
    // placement, so a case does not rely on the one before it, and the turned case can stand in
    // the same table. The hit box of the unturned pose is 92, 154 to 108, 186.
    struct {
        const char* what;
        bool (*test)(CSkeletonInstance&);
        bool want;
    } cases[] = {
        {"point inside", [](CSkeletonInstance& s) { return s.CollidePoint(0, 100, 200, 1, 1, 0, 100, 170); }, true},
        {"point outside", [](CSkeletonInstance& s) { return s.CollidePoint(0, 100, 200, 1, 1, 0, 120, 170); }, false},
        {"line across", [](CSkeletonInstance& s) { return s.CollideLine(0, 100, 200, 1, 1, 0, 80, 170, 120, 170); },
         true},
        {"line beside", [](CSkeletonInstance& s) { return s.CollideLine(0, 100, 200, 1, 1, 0, 80, 140, 120, 150); },
         false},
        {"rectangle over the edge",
         [](CSkeletonInstance& s) { return s.CollideRectangle(0, 100, 200, 1, 1, 0, 104, 160, 140, 170); }, true},
        {"polygon wholly inside the rectangle, touching neither diagonal nor edges",
         [](CSkeletonInstance& s) { return s.CollideRectangle(0, 100, 200, 1, 1, 0, 85, 150, 400, 200); }, true},
        {"polygon inside a wide flat rectangle",
         [](CSkeletonInstance& s) { return s.CollideRectangle(0, 100, 200, 1, 1, 0, 60, 100, 400, 230); }, true},
        {"rectangle wholly inside the polygon",
         [](CSkeletonInstance& s) { return s.CollideRectangle(0, 100, 200, 1, 1, 0, 98, 160, 102, 170); }, true},
        {"rectangle beside the polygon",
         [](CSkeletonInstance& s) { return s.CollideRectangle(0, 100, 200, 1, 1, 0, 110, 150, 400, 200); }, false},
        {"only the diagonal crosses",
         [](CSkeletonInstance& s) { return s.CollideRectangle(0, 100, 200, 1, 1, 0, 60, 150, 140, 190); }, true},
        {"ellipse over the box",
         [](CSkeletonInstance& s) {
             // The rectangle gives the ellipse's bounds: its centre (100, 170) lies inside the hit
             // box.
             return s.CollideEllipse(0, 100, 200, 1, 1, 0, SRect{90, 160, 110, 180});
         },
         true},
        {"ellipse of zero width",
         [](CSkeletonInstance& s) {
             // This line at x = 100 runs through the middle of the hit box, yet an ellipse without
             // width hits nothing.
             return s.CollideEllipse(0, 100, 200, 1, 1, 0, SRect{100, 160, 100, 180});
         },
         false},
        {"ellipse away",
         [](CSkeletonInstance& s) {
             return s.CollideEllipse(0, 100, 200, 1, 1, 0, SRect{0, 0, 20, 20});
         },
         false},
        {"turned 90 degrees: the torso lies left of the root",
         [](CSkeletonInstance& s) { return s.CollidePoint(0, 100, 200, 1, 1, 90, 70, 200); }, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.test(instance), c.want) << c.what;
    CSkeletonInstance other(sprite.Data());
    // The other instance has not been posed before; the call places it too. At x = 110 its box
    // spans 102 to 118 and overlaps 92 to 108, while at 140 it spans 132 to 148 and stands clear.
    EXPECT_TRUE(instance.CollideSkeleton(0, 100, 200, 1, 1, 0, other, 0, 110, 200, 1, 1, 0));
    EXPECT_FALSE(instance.CollideSkeleton(0, 100, 200, 1, 1, 0, other, 0, 140, 200, 1, 1, 0));
}

TEST_F(SkeletonRuntime, InstanceControlAndBoneMaps) {
    // Maps and lists live in pools shared by the whole process, so they are emptied before and
    // after to keep ids and contents from leaking between tests.
    DS_Pools_Reset();
    CSkeletonInstance instance(sprite.Data());
    EXPECT_EQ(instance.GetAnimation(0), "walk");
    // An unknown animation name is ignored and the track keeps playing what it had.
    instance.SetAnimation("no such animation");
    EXPECT_EQ(instance.GetAnimation(0), "walk");
    // A value other than 0, so that the checks below can tell "left alone" from "reset". Only a
    // change on track 0 starts the frame count again.
    instance.frame = 7;
    instance.SetAnimationExt("wave", 1);
    EXPECT_EQ(instance.GetAnimation(1), "wave");
    EXPECT_EQ(instance.frame, 7) << "track 1 leaves the frame";
    EXPECT_EQ(instance.GetAnimation(5), "");
    instance.SetAnimationExt("wave", 0);
    EXPECT_EQ(instance.frame, 0);
    instance.ClearTrack(1);
    EXPECT_EQ(instance.GetAnimation(1), "");
    EXPECT_FLOAT_EQ(instance.GetDuration("wave"), 2);
    EXPECT_FLOAT_EQ(instance.GetDuration("none"), 0);

    const int32_t map = DS_Map_Create();
    // Puts in "x" beforehand to show that GetBoneData adds only the keys the map lacks.
    DS_Map_AddReal(map, "x", 99);
    ASSERT_TRUE(instance.GetBoneData("arm", map));
    CDS_Map* m = DS_GetMap(map);
    // Looks up a number by name. The temporary key must be freed on every path, so that happens
    // before the result is tested; the entry belongs to the map and outlives the key. A missing
    // key gives -12345, which none of the checks expect.
    auto real = [&](const char* key) {
        SValue k = SValue_Undefined();
        SValue_SetString(&k, key);
        const CDS_MapEntry* e = m->Find(&k);
        SValue_Free(&k);
        return e != nullptr ? SValue_ToReal(&e->value) : -12345.0;
    };
    EXPECT_DOUBLE_EQ(real("x"), 99) << "a key the map holds keeps its value";
    EXPECT_DOUBLE_EQ(real("length"), 20);
    EXPECT_NEAR(real("angle"), -60, 1e-4);
    EXPECT_NEAR(real("xscale"), 1.5, 1e-6);
    // Both ways to fail: a bone the skeleton lacks, and a map id that was not created.
    EXPECT_FALSE(instance.GetBoneData("no bone", map));
    EXPECT_FALSE(instance.GetBoneData("arm", 1000));

    const int32_t set = DS_Map_Create();
    DS_Map_AddReal(set, "angle", 45);
    ASSERT_TRUE(instance.SetBoneState("arm", set));
    // The map's angle goes to the bone's local rotation, relative to its parent, not to its angle
    // in the world.
    EXPECT_FLOAT_EQ(instance.Skeleton()->bones[2].rotation, 45);
    EXPECT_FLOAT_EQ(instance.Skeleton()->bones[2].scaleX, 1.5f) << "keys the map lacks stay";

    const int32_t list = DS_List_Create();
    // Both calls append to the same list, so the 5 entries are 3 slots and 2 animations.
    sprite.ListSlots(list);
    sprite.ListAnimations(list);
    EXPECT_EQ(DS_GetList(list)->Size(), 5);
    DS_Pools_Reset();
}

TEST_F(SkeletonRuntime, CopiesCarryTracksSkinAttachmentsMixesAndPose) {
    // Each value set here differs from what a new instance has, so the copy cannot match by its
    // defaults alone.
    CSkeletonInstance original(sprite.Data());
    original.SetAnimation("wave");
    original.SetAnimationExt("walk", 2);
    original.SetSkin("alt");
    original.SetAttachment("torso", nullptr);
    original.SetMix("wave", "walk", 0.5f);
    original.drawCollision = true;
    // Posed last, because setting an animation on track 0 puts the frame back to 0. The copy is
    // expected to take over this frame, place, scale and turn without a Pose of its own.
    original.Pose(12, 40, 50, 2, 1, 30, nullptr);
    CSkeletonInstance copy(sprite.Data());
    copy.CopyFrom(original);
    EXPECT_EQ(copy.GetAnimation(0), "wave");
    EXPECT_EQ(copy.GetAnimation(2), "walk");
    EXPECT_EQ(copy.GetSkin(), "alt");
    EXPECT_EQ(copy.GetAttachment("torso"), "");
    EXPECT_EQ(copy.GetAttachment("limb"), "arm");
    EXPECT_TRUE(copy.drawCollision);
    EXPECT_EQ(copy.frame, 12);
    const CSkSkeleton& a = *original.Skeleton();
    const CSkSkeleton& b = *copy.Skeleton();
    EXPECT_FLOAT_EQ(b.x, 40);
    EXPECT_FLOAT_EQ(b.bones[0].scaleX, a.bones[0].scaleX);
    EXPECT_FLOAT_EQ(b.bones[0].rotation, 30);
    // A mix set on the original fades in the copy too.
    copy.SetAnimation("walk");
    // The copy was never given a mix time itself; without the one carried over, the walk would
    // replace the wave at once and mixingFrom would be null.
    EXPECT_NE(copy.State()->GetCurrent(0)->mixingFrom, nullptr);
}

// ---------------------------------------------------------------- damaged texts

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // Only the first match is replaced. If the fixture no longer holds the passage, the test fails
    // here with its text, so a case cannot quietly go on with an undamaged file.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "the fixture lacks " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(SkeletonRuntime, DamagedFilesAreRefusedWithALineNamingTheFault) {
    // Each "from" must match the fixture character for character, line breaks and indents
    // included, so reformatting the hero files breaks these cases. The numbers follow the weighted
    // layout: a bone count, then bone, x, y and weight for each. Bounds of 16, 28, 16, 8 fail
    // because 28 + 8 = 36 passes the 32 pixel page.
    const struct {
        const char* what;
        bool inAtlas;
        std::string from, to;
        const char* message;
    } cases[] = {
        {"parent missing", false, R"("parent": "body", "length": 20)", R"("parent": "leg", "length": 20)",
         "names parent \"leg\""},
        {"parent listed after (a cycle)", false, R"("name": "body", "parent": "root")",
         R"("name": "body", "parent": "arm")", "names parent \"arm\""},
        {"bone listed twice", false, R"({"name": "arm", "parent")", R"({"name": "body", "parent")", "listed twice"},
        {"slot on a missing bone", false, R"("bone": "arm", "color")", R"("bone": "leg", "color")",
         "names bone \"leg\""},
        {"weight naming a missing bone", false, "1, 2, 12, -4, 1,", "1, 7, 12, -4, 1,", "bone 7 which does not exist"},
        // Numbers far outside the int range are refused without being converted.
        {"weight naming bone 1.8e19", false, "1, 2, 12, -4, 1,", "1, 1.8e19, 12, -4, 1,", "which does not exist"},
        {"weight naming bone -1e19", false, "1, 2, 12, -4, 1,", "1, -1e19, 12, -4, 1,", "which does not exist"},
        {"bone count of 1e12", false, "1, 2, 12, -4, 1,", "1e12, 2, 12, -4, 1,", "bad bone count"},
        {"triangle index of 5e9", false, "[0, 1, 2, 2, 3, 0]", "[0, 1, 2, 2, 5e9, 0]", "outside the vertex list"},
        {"hull of -3e10", false, R"("hull": 4)", R"("hull": -3e10)", "not a whole number"},
        {"triangle outside the vertex list", false, "[0, 1, 2, 2, 3, 0]", "[0, 1, 2, 2, 4, 0]",
         "outside the vertex list"},
        {"triangles not in threes", false, "[0, 1, 2, 2, 3, 0]", "[0, 1, 2, 2, 3]", "multiple of 3"},
        {"weighted list ends early", false, "2, 1, -4, 4, 0.25, 2, -4, 4, 0.75", "2, 1, -4, 4, 0.25, 2, -4, 4",
         "ends early"},
        {"vertices beyond the count", false, "2, 1, -4, 4, 0.25, 2, -4, 4, 0.75",
         "2, 1, -4, 4, 0.25, 2, -4, 4, 0.75, 1", "does not match"},
        {"hull longer than the vertices", false, R"("hull": 4)", R"("hull": 9)", "hull"},
        {"region not in the atlas", false, R"("name": "arm2")", R"("name": "leg")", "region \"leg\""},
        {"timeline on a missing bone", false, R"("arm": {
          "scale")",
         R"("leg": {
          "scale")",
         "bone \"leg\" does not exist"},
        {"times going backwards", false, R"({"time": 0.4, "x": 6)", R"({"time": 1.4, "x": 6)", "backwards"},
        {"not a number", false, R"("length": 40)", R"("length": "long")", "is not a number"},
        {"bad colour", false, R"("color": "ffffffff")", R"("color": "fffzffff")", "RRGGBBAA"},
        {"newer version", false, R"("spine": "3.8.99")", R"("spine": "4.1.00")", "version 4.1.00"},
        {"not JSON", false, R"("bones": [)", R"("bones": [[)", "does not parse"},
        {"skin on a missing slot", false, R"("limb": {
          "arm": {"name")",
         R"("foot": {
          "arm": {"name")",
         "slot \"foot\""},
        {"region outside its page", true, "bounds: 16, 16, 16, 8", "bounds: 16, 28, 16, 8", "outside its page"},
        {"page without a size", true, "size: 32,32", "format: RGBA8888", "no size"},
        {"bad numbers", true, "xy: 0, 0", "xy: 0, zero", "whole numbers"},
        {"number beyond the long range", true, "xy: 0, 0", "xy: 0, 99999999999999999999999", "whole numbers"},
        {"odd rotation", true, "rotate: false", "rotate: 45", "multiple of 90"},
    };
    for (const auto& c : cases) {
        // Only one of the two texts is damaged in a case, so the message must come from that
        // change.
        const std::string j = c.inAtlas ? json : Replace(json, c.from, c.to);
        const std::string a = c.inAtlas ? Replace(atlasText, c.from, c.to) : atlasText;
        // A new sprite each time, so that IsLoaded shows what the refused load left behind and not
        // an earlier success.
        CSkeletonSprite s;
        std::string e;
        EXPECT_FALSE(s.LoadFromText(j, a, nullptr, e)) << c.what;
        EXPECT_NE(e.find(c.message), std::string::npos) << c.what << ": " << e;
        EXPECT_FALSE(s.IsLoaded()) << c.what;
    }
}

TEST_F(SkeletonRuntime, UnsupportedPartsAreReportedNotRefused) {
    // Adds a physics list ahead of the skins and keeps the rest, so the file stays valid apart
    // from a part the runtime does not support.
    const std::string j = Replace(json, R"("skins": [)", R"("physics": [{"name": "sway", "bone": "arm"}],
  "skins": [)");
    CSkeletonSprite s;
    std::string e;
    ASSERT_TRUE(s.LoadFromText(j, atlasText, nullptr, e)) << e;
    EXPECT_NE(s.Data()->unsupported.find("physics constraints"), std::string::npos);
    // The untouched fixture must report nothing, or the check above could pass on a notice that is
    // there in any case.
    EXPECT_TRUE(sprite.Data()->unsupported.empty()) << sprite.Data()->unsupported;
}

TEST_F(SkeletonRuntime, AtlasReadsBothSpellingsAndRotatedRegions) {
    // The "old" region uses separate xy, size, orig and offset lines, and "new" packs the same
    // facts into bounds and offsets. The blank line ends the first page, so "second.png" is read
    // as a page and not as a region.
    const std::string text =
        "page.png\nsize: 64, 32\nfilter: Linear, Linear\npma: true\n"
        "old\n  rotate: true\n  xy: 2, 4\n  size: 10, 20\n  orig: 12, 22\n  offset: 1, 1\n  index: -1\n"
        "new\n  bounds: 40, 0, 8, 8\n  offsets: 1, 2, 10, 12\n  rotate: 90\n\n"
        "second.png\nsize: 16, 16\nthird\nbounds: 0, 0, 16, 16\n";
    CSkAtlas atlas;
    std::string e;
    // Counts the page callback, which must run once for each page. The parser also takes a null
    // callback, as the older forms test does.
    int hooked = 0;
    ASSERT_TRUE(SkAtlas_Parse(
        text.data(), text.size(), atlas, [&](SSkAtlasPage&) { ++hooked; }, e))
        << e;
    EXPECT_EQ(hooked, 2);
    ASSERT_EQ(atlas.pages.size(), 2u);
    EXPECT_TRUE(atlas.pages[0].pma);
    ASSERT_EQ(atlas.regions.size(), 3u);
    const SSkAtlasRegion& old = atlas.regions[0];
    EXPECT_EQ(old.degrees, 90);
    EXPECT_EQ(old.width, 10);
    EXPECT_EQ(old.originalWidth, 12);
    // Size is given as before turning, 10 x 20. Turned by 90 degrees the region covers 20 across
    // and 10 down from (2, 4), so it ends at 22 of 64 and 14 of 32, while width stays 10.
    EXPECT_FLOAT_EQ(old.u2, (2 + 20) / 64.0f) << "turned: 20 pixels across the page";
    EXPECT_FLOAT_EQ(old.v2, (4 + 10) / 32.0f);
    // The four offsets are x, y, original width and original height: 1, 2, 10, 12.
    EXPECT_EQ(atlas.regions[1].offsetY, 2);
    EXPECT_EQ(atlas.regions[1].originalHeight, 12);
    EXPECT_EQ(atlas.regions[2].page, 1);
}

TEST(SkeletonText, UnscrambleUndoesTheScrambling) {
    std::string text = "{\"bones\": []}";
    std::string scrambled = text;
    // The scrambling is written out here so that the function is checked against a separate
    // forward step. The key depends only on the position, never on the text, so both directions
    // can step through the same keys.
    uint8_t key = kSkeletonTextSeed;
    for (char& c : scrambled) {
        // Addition wraps at 256, which makes it reversible by subtraction for any byte value.
        c = char(uint8_t(c) + key);
        // The product is worked out as an int and cut back to 8 bits; a wider key would run
        // differently from the second byte on.
        key = uint8_t(key * (key + 1));
    }
    // Works in place and keeps the length.
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(scrambled.data()), scrambled.size());
    EXPECT_EQ(scrambled, text);
}

}  // namespace

namespace {

// Older forms: skins keyed by name, curves as lists, linked meshes, a
// draw-order key, an attachment key that empties the slot, a clipping
// attachment without vertices.
TEST(SkeletonOlderForms, ReadAndApplied) {
    // Uses the fuzzing corpus file as its fixture, so a change to that file for fuzzing also
    // changes this test.
    const std::string json = ReadFile(std::string(WF_SOURCE_DIR) + "/tests/fuzz/corpus/fuzz_skeleton/old_skins.json");
    const std::string atlasText =
        "page.png\nsize: 64, 64\ntorso\n  bounds: 0, 0, 16, 32\narm\n  bounds: 16, 0, 16, 8\n";
    CSkAtlas atlas;
    CSkData data;
    std::string e;
    // The atlas is read first because the skeleton's attachments are matched to its regions by
    // name while the JSON is read.
    ASSERT_TRUE(SkAtlas_Parse(atlasText.data(), atlasText.size(), atlas, nullptr, e)) << e;
    ASSERT_TRUE(SkData_ReadJson(json.data(), json.size(), atlas, data, e)) << e;
    const SSkSkin* skin = data.DefaultSkin();
    ASSERT_NE(skin, nullptr);
    // Find takes the slot's index and the attachment's name; the clipping shape and the linked
    // mesh are both listed under slot 1.
    const SSkAttachment* clip = skin->Find(1, "c");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->type, ESkAttachmentType::Clipping);
    EXPECT_EQ(clip->endSlot, 0) << "ends after slot \"s\"";
    EXPECT_EQ(clip->vertexCount, 0) << "an old clipping attachment without vertices clips nothing";
    const SSkAttachment* linked = skin->Find(1, "l");
    ASSERT_NE(linked, nullptr);
    // A linked mesh has no triangles of its own; the 3 indices, one triangle, come from its
    // parent.
    EXPECT_EQ(linked->triangles.size(), 3u) << "the parent mesh's geometry";
    EXPECT_EQ(linked->path, "torso");
    CSkSkeleton sk(data);
    // The skin goes in before the setup pose, because the pose takes each slot's attachment from
    // the current skin. The check that slot 0 is filled makes the emptying below mean something.
    sk.SetSkin(skin);
    sk.SetToSetupPose();
    ASSERT_NE(sk.slots[0].attachment, nullptr);
    SkAnimation_Apply(data.animations[0], sk, 0.3f, false, 1);
    EXPECT_EQ(sk.slots[0].attachment, nullptr) << "the key without a name empties the slot";
    // The draw order lists slot indices, so {1, 0} means the two slots have changed places.
    EXPECT_EQ(sk.drawOrder, (std::vector<int>{1, 0}));
    // Applied to the same skeleton without going back to the setup pose, so the later keys
    // themselves must refill the slot and restore the order.
    SkAnimation_Apply(data.animations[0], sk, 0.7f, false, 1);
    EXPECT_NE(sk.slots[0].attachment, nullptr);
    EXPECT_EQ(sk.drawOrder, (std::vector<int>{0, 1})) << "a key without offsets restores the setup order";
}

}  // namespace
