// Straight and potential-field steps and the paths recorded from them, with
// an 8 x 8 mover among 16 x 16 solid walls and non-solid crates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Object_TestSupport.h"
#include "Resource_TestSupport.h"
#include "builtins/game/Function_Game.h"
#include "gamedata/Path_Class.h"
#include "support/Restore.h"
#include "world/motion/Motion_Grid.h"
#include "world/motion/Motion_Planning.h"
#include "world/run/Run_Commands.h"

namespace {

// Drives the straight-step, potential-step, path and grid routines against a small loaded game and
// checks where the mover ends up, which way it faces and which points a path records. The fixture
// loads the game and sets the global potential settings for each test, and a test then adds walls
// and crates before asking for a step or path. Steps change the instance itself, while path
// planning must leave it as it was and write only to the path. The later tests reach the same
// workers through the builtins, where argument rounding and grid indices matter too.
constexpr int32_t kMover = 0, kWall = 1, kCrate = 2;

// The order of the objects gives them their indices, so it must match kMover, kWall and kCrate.
// Only the wall is solid, which is what separates it from the equally large crate.
const char* kProject = R"({"name": "Planning",
  "sprites": [{"name": "spr_small", "frames": ["s.png"], "bbox_mode": 1},
              {"name": "spr_block", "frames": ["b.png"], "bbox_mode": 1}],
  "objects": [{"name": "obj_mover", "sprite": "spr_small"},
              {"name": "obj_wall", "sprite": "spr_block", "solid": true},
              {"name": "obj_crate", "sprite": "spr_block"}]})";

std::vector<std::string> Square(int side) {
    return std::vector<std::string>(size_t(side), std::string(size_t(side), '#'));
}

using Points = std::vector<std::pair<float, float>>;
// Drops each point's speed, so a comparison covers positions alone. The floats are compared
// exactly, which suits the whole-number coordinates used here.
Points PointsOf(const CPath& path) {
    Points points;
    for (int i = 0; i < path.GetPointCount(); ++i) points.emplace_back(path.GetPoint(i).x, path.GetPoint(i).y);
    return points;
}

class MotionPlanning : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadGame(kProject, {{"s.png", ArtPNG(Square(8))}, {"b.png", ArtPNG(Square(16))}}));
    }
    CGameInstance* Mover(float x, float y, float direction = 0) {
        CGameInstance* i = room.AddInstance(x, y, kMover);
        i->SetDirection(direction);
        return i;
    }
    // Grids are global and outlive the room. Without this a later test would not get index 0 for
    // its first grid, as Builtins expects.
    void TearDown() override {
        Motion_GridFreeAll();
        WorldTest::TearDown();
    }
    // The settings are global and several tests change them. GoogleTest builds a new fixture for
    // each test, so each one starts from the default values.
    Restore<SPotentialSettings> m_settings{g_PotentialSettings, SPotentialSettings{}};
};

TEST_F(MotionPlanning, SettingsAndDirections) {
    EXPECT_EQ(g_PotentialSettings.maxrot, 30);
    EXPECT_EQ(g_PotentialSettings.rotstep, 10);
    EXPECT_EQ(g_PotentialSettings.ahead, 3);
    EXPECT_TRUE(g_PotentialSettings.onspot);
    // Zero, negative and NaN values are raised to 1, while a fraction above 1, such as the 2.5
    // below, is kept.
    Motion_PotentialSettings(0, 0, 0, false);
    EXPECT_EQ(g_PotentialSettings.maxrot, 1);
    EXPECT_EQ(g_PotentialSettings.rotstep, 1);
    EXPECT_EQ(g_PotentialSettings.ahead, 1);
    EXPECT_FALSE(g_PotentialSettings.onspot);
    Motion_PotentialSettings(NAN, -5, 2.5, true);
    EXPECT_EQ(g_PotentialSettings.maxrot, 1);
    EXPECT_EQ(g_PotentialSettings.rotstep, 1);
    EXPECT_EQ(g_PotentialSettings.ahead, 2.5);

    // Angles run counter-clockwise while y grows downwards, so a target below, (0, 5), lies at 270
    // and (5, -5) at 45. Equal points give 0.
    const struct {
        double x2, y2, direction;
    } cases[] = {{0, 0, 0}, {0, 5, 270}, {0, -5, 90}, {5, 0, 0}, {-5, 0, 180}, {5, -5, 45}, {-5, 5, 225}};
    for (const auto& c : cases) EXPECT_NEAR(Motion_Direction(0, 0, c.x2, c.y2), c.direction, 1e-9) << c.x2 << c.y2;
}

TEST_F(MotionPlanning, LinearSteps) {
    room.AddInstance(100, 0, kWall);
    room.AddInstance(100, 50, kCrate);
    struct Case {
        const char* what;
        float x, y;
        double gx, gy, step;
        int32_t avoid;
        bool all;
        bool answer;
        float ex, ey;
    };
    // The mover is 8 wide and the obstacles begin at x = 100: at 88 it covers 88 to 96 and is
    // free, at 94 it would cover 94 to 102 and overlap. Rows with y = 0 meet only the wall, rows
    // with y = 50 only the crate. The answer tells whether the goal was within one step, not
    // whether the mover got there.
    const Case cases[] = {
        {"on the goal", 10, 10, 10, 10, 5, kSelectAll, false, true, 10, 10},
        {"goal within the step", 0, 0, 3, 4, 5, kSelectAll, false, true, 3, 4},
        {"on the way", 0, 0, 30, 40, 5, kSelectAll, false, false, 3, 4},
        {"blocked last step answers true in place", 88, 0, 94, 0, 10, kSelectAll, false, true, 88, 0},
        {"blocked step on the way", 88, 0, 200, 0, 10, kSelectAll, false, false, 88, 0},
        {"a crate is no obstacle for solids only", 88, 50, 94, 50, 10, kSelectAll, false, true, 94, 50},
        {"a crate is one when all count", 88, 50, 94, 50, 10, kSelectAll, true, true, 88, 50},
        {"avoiding crates passes walls", 88, 0, 94, 0, 10, kCrate, true, true, 94, 0},
        {"avoiding crates stops at one", 88, 50, 94, 50, 10, kCrate, true, true, 88, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGameInstance* i = Mover(c.x, c.y, 123);
        EXPECT_EQ(Motion_LinearStep(i, c.gx, c.gy, c.step, c.avoid, c.all), c.answer);
        EXPECT_NEAR(i->i_x, c.ex, 1e-4);
        EXPECT_NEAR(i->i_y, c.ey, 1e-4);
        // A step that moves turns the instance towards its travel; one that stays put must leave
        // the starting direction of 123 alone.
        const bool moved = c.ex != c.x || c.ey != c.y;
        EXPECT_NEAR(i->i_direction, moved ? Motion_Direction(c.x, c.y, c.ex, c.ey) : 123, 1e-3);
    }
}

TEST_F(MotionPlanning, PotentialStepsTurnWithinTheLimitAroundAWall) {
    room.AddInstance(100, 0, kWall);
    // At y = 4 the mover covers 4 to 12, inside the wall's 0 to 16, so the straight line to the
    // goal is blocked and it has to go round.
    CGameInstance* i = Mover(50, 4, 0);
    bool reached = false;
    // The straight way is 150 long, about 38 steps of 4, so 200 steps leave ample room for the
    // detour and still end the loop if the goal is missed.
    for (int n = 0; n < 200 && !reached; ++n) {
        const float before = i->i_direction;
        reached = Motion_PotentialStep(i, 200, 4, 4, kSelectAll, false);
        double turn = std::fabs(double(i->i_direction) - before);
        // Directions wrap at 360: from 350 to 10 the plain difference is 340, but the turn is 20.
        if (turn > 180) turn = 360 - turn;
        EXPECT_LE(turn, 30 + 1e-3) << "step " << n;
        EXPECT_TRUE(Command_PlaceFree(i, i->i_x, i->i_y)) << "step " << n;
    }
    EXPECT_TRUE(reached);
    EXPECT_FLOAT_EQ(i->i_x, 200);
    EXPECT_FLOAT_EQ(i->i_y, 4);
}

TEST_F(MotionPlanning, PotentialStepsBoxedInTurnOnTheSpot) {
    // The four walls enclose a 16 x 16 hole from (100, 100) to (116, 116), with the mover in its
    // middle and 4 free on each side.
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{84, 100}, {116, 100}, {100, 84}, {100, 116}})
        room.AddInstance(x, y, kWall);
    CGameInstance* i = Mover(104, 104, 0);
    EXPECT_FALSE(Motion_PotentialStep(i, 300, 104, 4, kSelectAll, false));
    // With no way out the instance only turns, by the largest rotation allowed: 0 + 30 here, then
    // 30 + 45 = 75 under the next settings. With turning on the spot off it stays at 75.
    EXPECT_EQ(i->i_direction, 30);
    Motion_PotentialSettings(45, 10, 3, true);
    EXPECT_FALSE(Motion_PotentialStep(i, 300, 104, 4, kSelectAll, false));
    EXPECT_EQ(i->i_direction, 75);
    Motion_PotentialSettings(45, 10, 3, false);
    EXPECT_FALSE(Motion_PotentialStep(i, 300, 104, 4, kSelectAll, false));
    EXPECT_EQ(i->i_direction, 75);
    EXPECT_EQ(i->i_x, 104);
    // Within one step it is a straight step, answered true even when blocked.
    EXPECT_TRUE(Motion_PotentialStep(i, 109, 104, 5, kSelectAll, false));
    EXPECT_EQ(i->i_x, 104);
}

TEST_F(MotionPlanning, LinearPaths) {
    room.AddInstance(100, 0, kWall);
    CPath path;
    // A marker point: it shows below that a refused call leaves the path untouched and that an
    // accepted one replaces the old points.
    path.AddPoint(1, 1, 50);
    CGameInstance* i = Mover(0, 0, 90);
    i->SetSpeed(2);
    // Refused: the path keeps its point.
    EXPECT_FALSE(Motion_LinearPath(i, &path, 20, 0, 0, kSelectAll, false));
    EXPECT_FALSE(Motion_LinearPath(i, nullptr, 20, 0, 8, kSelectAll, false));
    EXPECT_EQ(PointsOf(path), (Points{{1, 1}}));

    EXPECT_TRUE(Motion_LinearPath(i, &path, 20, 0, 8, kSelectAll, false));
    // Steps of 8 reach 16, and the last one is cut short to land on the goal at 20.
    EXPECT_EQ(PointsOf(path), (Points{{0, 0}, {8, 0}, {16, 0}, {20, 0}}));
    EXPECT_EQ(path.GetKind(), PATH_STRAIGHT);
    EXPECT_FALSE(path.GetClosed());
    EXPECT_EQ(path.GetPoint(2).speed, 100);
    EXPECT_EQ(i->i_x, 0);
    EXPECT_EQ(i->i_direction, 90);
    // Speed 2 at direction 90 points up, so the vertical part is -2. It is checked as well as the
    // direction because planning must leave both as they were.
    EXPECT_FLOAT_EQ(i->i_vspeed, -2);

    i->SetPosition(70, 0);
    EXPECT_FALSE(Motion_LinearPath(i, &path, 130, 0, 8, kSelectAll, false));
    // The next point, 94, would overlap the wall at 100, so the path ends at 86. A failed search
    // still leaves the points found so far.
    EXPECT_EQ(PointsOf(path), (Points{{70, 0}, {78, 0}, {86, 0}}));
    EXPECT_EQ(i->i_x, 70);
}

TEST_F(MotionPlanning, PotentialPaths) {
    room.AddInstance(100, 0, kWall);
    CPath path;
    CGameInstance* i = Mover(50, 4, 180);
    // A length factor below 1, a NaN factor and a negative step are each refused before a point is
    // added.
    EXPECT_FALSE(Motion_PotentialPath(i, &path, 200, 4, 4, 0.99, kSelectAll, false));
    EXPECT_FALSE(Motion_PotentialPath(i, &path, 200, 4, 4, NAN, kSelectAll, false));
    EXPECT_FALSE(Motion_PotentialPath(i, &path, 200, 4, -1, 2, kSelectAll, false));
    EXPECT_EQ(path.GetPointCount(), 0);

    ASSERT_TRUE(Motion_PotentialPath(i, &path, 200, 4, 4, 2, kSelectAll, false));
    ASSERT_GT(path.GetPointCount(), 30);
    EXPECT_EQ(PointsOf(path).front(), (std::pair<float, float>{50, 4}));
    EXPECT_EQ(PointsOf(path).back(), (std::pair<float, float>{200, 4}));
    EXPECT_GT(path.GetLength(), 150);  // around the wall
    // The factor limits the length to a multiple of the straight distance: 2 x 150 = 300.
    EXPECT_LE(path.GetLength(), 300);
    for (int n = 0; n < path.GetPointCount(); ++n)
        EXPECT_TRUE(Command_PlaceFree(i, path.GetPoint(n).x, path.GetPoint(n).y)) << n;
    EXPECT_EQ(i->i_x, 50);
    EXPECT_EQ(i->i_direction, 180);

    // Factor 1 allows no way around the wall.
    EXPECT_FALSE(Motion_PotentialPath(i, &path, 200, 4, 4, 1, kSelectAll, false));
    // The path may pass its limit by the one step of 4 that ends the search.
    EXPECT_LE(path.GetLength(), 150 + 4);

    // Boxed in: the length stops changing and the search gives up.
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{184, 100}, {216, 100}, {200, 84}, {200, 116}})
        room.AddInstance(x, y, kWall);
    i->SetPosition(204, 104);
    // The factor of 10 allows a length of 1960, so it is the lack of progress, not the limit, that
    // ends this search.
    EXPECT_FALSE(Motion_PotentialPath(i, &path, 400, 104, 4, 10, kSelectAll, false));
    EXPECT_EQ(path.GetPointCount(), 1 + 101);  // the start, then 101 steps without a change
    EXPECT_EQ(i->i_x, 204);
}

// The builtins over the workers: their error for a missing path, their
// on/off arguments (on from 0.5) and the instance selections of a grid.
TEST_F(MotionPlanning, Builtins) {
    CGameInstance* self = Mover(0, 0);
    CGameInstance* wall = room.AddInstance(40, 0, kWall);
    room.AddInstance(100, 100, kCrate);
    auto call = [&](auto routine, std::vector<double> reals) {
        std::vector<SValue> args;
        for (const double r : reals) args.push_back(SValue_Real(r));
        // Starts at -99 so that a routine that sets no result cannot pass for one that answers 0.
        SValue result = SValue_Real(-99);
        routine(&result, self, wall, int(args.size()), args.data());
        return result.real;
    };
    // Neither 99 nor -1 names a path. The grid case has no grid 0 yet either, and must still
    // report the path.
    for (const auto& [routine, args] :
         std::vector<std::pair<void (*)(SValue*, CInstance*, CInstance*, int, SValue*), std::vector<double>>>{
             {&F_MpLinearPath, {99, 20, 0, 8, 0}},
             {&F_MpLinearPathObject, {-1, 20, 0, 8, kWall}},
             {&F_MpPotentialPath, {99, 20, 0, 8, 2, 0}},
             {&F_MpPotentialPathObject, {99, 20, 0, 8, 2, kWall}},
             {&F_MpGridPath, {0, 99, 0, 0, 5, 5, 0}}}) {
        errors.Rearm();
        EXPECT_EQ(call(routine, args), 0);
        EXPECT_NE(errors.LastMessage().find("Trying to assign to a non-existing path."), std::string::npos)
            << errors.LastMessage();
    }
    call(&F_MpPotentialSettings, {0, 0, 0, 0.5});
    EXPECT_TRUE(g_PotentialSettings.onspot);
    call(&F_MpPotentialSettings, {0, 0, 0, 0.49});
    EXPECT_FALSE(g_PotentialSettings.onspot);
    // The check-all flag from 0.5: the crate blocks then.
    self->SetPosition(88, 100);
    // Both calls answer 1 because the goal is within one step, so only the position shows whether
    // the crate at x = 100 blocked.
    EXPECT_EQ(call(&F_MpLinearStep, {94, 100, 10, 0.5}), 1);
    EXPECT_EQ(self->i_x, 88);
    EXPECT_EQ(call(&F_MpLinearStep, {94, 100, 10, 0.4}), 1);
    EXPECT_EQ(self->i_x, 94);
    self->SetPosition(0, 0);

    errors.Rearm();
    // A grid without columns is refused and uses up no index: the next one created gets 0.
    EXPECT_EQ(call(&F_MpGridCreate, {0, 0, 0, 5, 16, 16}), -1);
    ASSERT_EQ(call(&F_MpGridCreate, {0, 0, 10, 10, 16, 16}), 0);
    ASSERT_EQ(call(&F_MpGridCreate, {0, 0, 10, 10, 16, 16}), 1);
    // Self and other take the rounded grid index, other selections the truncated one.
    call(&F_MpGridAddInstances, {0.7, -1, 0});
    // 0.7 rounds to grid 1 for self (-1), so grid 0 stays empty at the mover's cell.
    EXPECT_EQ(Motion_GridGetCell(1, 0, 0), -1);
    EXPECT_EQ(Motion_GridGetCell(0, 0, 0), 0);
    // Here 0.7 is cut to grid 0. The wall covers x from 40 to 56, so with cells 16 wide it fills
    // columns 2 and 3.
    call(&F_MpGridAddInstances, {0.7, kWall, 0});
    EXPECT_EQ(Motion_GridGetCell(0, 2, 0), -1);  // the wall at (40, 0)
    EXPECT_EQ(Motion_GridGetCell(0, 6, 6), 0);
    call(&F_MpGridAddInstances, {0, -3, 0});
    EXPECT_EQ(Motion_GridGetCell(0, 6, 6), -1);  // the crate at (100, 100)
    call(&F_MpGridAddInstances, {1, double(wall->i_id), 0});
    EXPECT_EQ(Motion_GridGetCell(1, 3, 0), -1);
    call(&F_MpGridAddInstances, {1, -2, 0});  // other: the wall again, no change
    EXPECT_EQ(call(&F_MpGridGetCell, {1, 3.4, 0}), -1);
    // Column 4 begins at x = 64, past the wall's end at 56.
    EXPECT_EQ(call(&F_MpGridGetCell, {1, 4, 0}), 0);
}

TEST_F(MotionPlanning, MoveRandomStaysInTheRoomOnTheSnapGrid) {
    room.m_width = 64;
    room.m_height = 64;
    CGameInstance* self = Mover(5, 7);
    SValue args[2] = {SValue_Real(32), SValue_Real(32)};
    SValue result;
    for (int n = 0; n < 40; ++n) {
        F_MoveRandom(&result, self, nullptr, 2, args);
        // In a room 64 wide, a snap of 32 leaves 0 and 32 as the places inside it.
        EXPECT_TRUE(self->i_x == 0 || self->i_x == 32) << self->i_x;
        EXPECT_TRUE(self->i_y == 0 || self->i_y == 32) << self->i_y;
    }
    // A room full of walls: every attempt fails and the instance stays.
    for (int x = 0; x < 64; x += 16)
        for (int y = 0; y < 64; y += 16) room.AddInstance(float(x), float(y), kWall);
    // Sixteen walls now cover the whole room. The start lies off the snap grid, so a move to a
    // snapped place would show.
    self->SetPosition(5, 7);
    F_MoveRandom(&result, self, nullptr, 2, args);
    EXPECT_EQ(self->i_x, 5);
    EXPECT_EQ(self->i_y, 7);
}

}  // namespace
