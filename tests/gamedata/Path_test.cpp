// Paths: the computed curve (straight, closed, smooth), positions along it,
// the edits and settings, the path list, and the PATH chunk read back from
// a packed game.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Resource_TestSupport.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Path_Class.h"
#include "gamedata/Path_Main.h"
#include "gamedata/Resource_Lists.h"
#include "script/Code_Error.h"

namespace {

// Checks how a path turns its points into a computed line, where a position along it lies and how
// edits and settings change it, then how paths behave in the list and when read from a packed
// game. Tests on a lone CPath need no fixture. The PathListTest ones share the process-wide list,
// so their fixture resets the game data and installs the resource lists anew. Table rows are
// loaded into a path by Fill.
struct SPoint {
    float x, y, speed;
};

// Sets kind, closed and precision each time, because a new path is closed with precision 4 and a
// reused one keeps its last settings.
void Fill(CPath& path, const std::vector<SPoint>& points, int32_t kind, bool closed, int32_t precision) {
    path.Clear();
    path.SetKind(kind);
    path.SetClosed(closed);
    path.SetPrecision(precision);
    for (const SPoint& p : points) path.AddPoint(p.x, p.y, p.speed);
}

// Two legs of 100 units with the slow point at the corner, so the open path is 200 long and its
// middle is the corner itself, at speed 50.
const std::vector<SPoint> kCorner = {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}};

struct SPositionCase {
    const char* name;
    std::vector<SPoint> points;
    int32_t kind;
    bool closed;
    // A fraction of the whole length, not of the number of points. Values below 0 or above 1 give
    // the nearest end.
    float t;
    float x, y, speed;
};

class PathPositionTest : public testing::TestWithParam<SPositionCase> {};

TEST_P(PathPositionTest, PositionAlongThePath) {
    const SPositionCase& c = GetParam();
    CPath path;
    Fill(path, c.points, c.kind, c.closed, 4);
    // GetPosition has to fill all three even when there are no points; the EmptyPath row expects
    // 0, 0 and speed 100.
    float x, y, speed;
    path.GetPosition(c.t, x, y, speed);
    EXPECT_NEAR(x, c.x, 1e-3);
    EXPECT_NEAR(y, c.y, 1e-3);
    EXPECT_NEAR(speed, c.speed, 1e-3);
}

const float kDiagonal = 100 * std::sqrt(2.0f);
// 100 + 100 for the legs and about 141.42 for the diagonal back to the start, so about 341.42.
const float kClosedLength = 200 + kDiagonal;

// On the open corner, 0.25 of 200 is 50 units along the first leg: x is 50 and the speed lies
// halfway between 100 and 50, at 75. On the closed one, about 270.71 of 341.42 is the middle of
// the diagonal, at 50, 50, between two points of speed 100. At t = 1 a closed path is back at its
// first point.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathPositionTest,
    testing::Values(SPositionCase{"StraightQuarter", kCorner, PATH_STRAIGHT, false, 0.25f, 50, 0, 75},
                    SPositionCase{"StraightThreeQuarters", kCorner, PATH_STRAIGHT, false, 0.75f, 100, 50, 75},
                    SPositionCase{"StraightStart", kCorner, PATH_STRAIGHT, false, -1, 0, 0, 100},
                    SPositionCase{"StraightEnd", kCorner, PATH_STRAIGHT, false, 2, 100, 100, 100},
                    SPositionCase{"StraightExactPoint", kCorner, PATH_STRAIGHT, false, 0.5f, 100, 0, 50},
                    // Closed: the diagonal back to the start is the last part.
                    SPositionCase{"ClosedOnTheWayBack", kCorner, PATH_STRAIGHT, true,
                                  (200 + kDiagonal / 2) / kClosedLength, 50, 50, 100},
                    SPositionCase{"ClosedEnd", kCorner, PATH_STRAIGHT, true, 1, 0, 0, 100},
                    SPositionCase{"EmptyPath", {}, PATH_STRAIGHT, false, 0.5f, 0, 0, 100},
                    SPositionCase{"OnePoint", {{7, 9, 30}}, PATH_STRAIGHT, false, 0.6f, 7, 9, 30},
                    SPositionCase{"OnePointClosed", {{7, 9, 30}}, PATH_STRAIGHT, true, 0.6f, 7, 9, 30},
                    SPositionCase{"SmoothOnePointOpen", {{7, 9, 30}}, PATH_SMOOTH, false, 0.3f, 7, 9, 30},
                    // A straight line stays a line when smoothed (no corner to round).
                    SPositionCase{"SmoothTwoPoints", {{0, 0, 100}, {10, 0, 0}}, PATH_SMOOTH, false, 0.5f, 5, 0, 50}),
    [](const testing::TestParamInfo<SPositionCase>& info) { return std::string(info.param.name); });

TEST(PathTest, LengthsOfOpenAndClosedPaths) {
    CPath path;
    Fill(path, kCorner, PATH_STRAIGHT, false, 4);
    EXPECT_FLOAT_EQ(path.GetLength(), 200);
    EXPECT_EQ(path.GetComputedCount(), 3);
    // No point changes here, so the setting alone must bring the computed line up to date. Closing
    // adds the start again as a fourth computed point.
    path.SetClosed(true);
    EXPECT_NEAR(path.GetLength(), 341.42, 0.01);
    EXPECT_EQ(path.GetComputedCount(), 4);
    EXPECT_FLOAT_EQ(CPath().GetLength(), 0);
}

// The computed points of a smooth path, worked out by hand from the
// subdivision rule.
struct SSmoothCase {
    const char* name;
    std::vector<SPoint> points;
    int32_t precision;
    // Expected x and y in path order; speed and distance are not compared.
    std::vector<std::pair<float, float>> computed;
};

class PathSmoothTest : public testing::TestWithParam<SSmoothCase> {};

TEST_P(PathSmoothTest, ComputedPoints) {
    const SSmoothCase& c = GetParam();
    CPath path;
    Fill(path, c.points, PATH_SMOOTH, false, c.precision);
    // Stops on a wrong count, since the loop indexes the path by the length of the expected list.
    ASSERT_EQ(path.GetComputedCount(), int(c.computed.size()));
    for (size_t i = 0; i < c.computed.size(); ++i) {
        EXPECT_FLOAT_EQ(path.GetComputed(int(i)).x, c.computed[i].first) << i;
        EXPECT_FLOAT_EQ(path.GetComputed(int(i)).y, c.computed[i].second) << i;
    }
}

// The numbers fit a piece that runs from the middle of one side, by the corner, to the middle of
// the next, with the path's ends added. OneLevel: (4, 0), (8, 0), (8, 4) give (4 + 16 + 8) / 4 = 7
// and (0 + 0 + 4) / 4 = 1. Refined: (8, 0), (16, 0), (16, 8) give (14, 2); then (8, 0), (12, 0),
// (14, 2) give (11.5, 0.5), and (14, 2), (16, 4), (16, 8) give (15.5, 4.5).
INSTANTIATE_TEST_SUITE_P(
    Cases, PathSmoothTest,
    testing::Values(SSmoothCase{"PrecisionZeroKeepsTheEnds",
                                {{0, 0, 100}, {200, 0, 100}, {200, 200, 100}},
                                0,
                                {{0, 0}, {200, 200}}},
                    // Control points 4 apart: one level, no refinement.
                    SSmoothCase{"OneLevel", {{0, 0, 100}, {8, 0, 100}, {8, 8, 100}}, 1, {{0, 0}, {7, 1}, {8, 8}}},
                    // 8 apart: the first half is refined once more, the second repeats.
                    SSmoothCase{"Refined",
                                {{0, 0, 100}, {16, 0, 100}, {16, 16, 100}},
                                2,
                                {{0, 0}, {11.5f, 0.5f}, {14, 2}, {15.5f, 4.5f}, {16, 16}}}),
    [](const testing::TestParamInfo<SSmoothCase>& info) { return std::string(info.param.name); });

TEST(PathTest, SmoothCurvesStayInsideTheirControlPoints) {
    CPath path;
    Fill(path, {{0, 0, 100}, {200, 0, 100}, {200, 200, 100}}, PATH_SMOOTH, false, 8);
    // More computed points than the three given shows that the corner was really refined.
    ASSERT_GT(path.GetComputedCount(), 3);
    EXPECT_FLOAT_EQ(path.GetComputed(0).x, 0);
    EXPECT_FLOAT_EQ(path.GetComputed(path.GetComputedCount() - 1).y, 200);
    for (int i = 0; i < path.GetComputedCount(); ++i) {
        const SPathComputed& p = path.GetComputed(i);
        // The three points span a triangle in which y runs from 0 up to x and x goes no further
        // than 200.
        EXPECT_TRUE(p.y >= 0 && p.x <= 200 && p.y <= p.x) << i << ": " << p.x << ", " << p.y;
        // Distance may stay equal between neighbours but must not fall.
        if (i > 0) EXPECT_GE(p.distance, path.GetComputed(i - 1).distance);
    }
    // Closed, the curve ends where it starts.
    path.SetClosed(true);
    // Both references are taken after SetClosed, because a recompute may replace the computed
    // points and leave older references stale.
    const SPathComputed& first = path.GetComputed(0);
    const SPathComputed& last = path.GetComputed(path.GetComputedCount() - 1);
    // Compared exactly, not within a tolerance: the closed curve must repeat its first point and
    // not merely come near it.
    EXPECT_EQ(first.x, last.x);
    EXPECT_EQ(first.y, last.y);
}

TEST(PathTest, SettingsAreLimited) {
    CPath path;
    EXPECT_EQ(path.GetKind(), PATH_STRAIGHT);
    EXPECT_TRUE(path.GetClosed());
    EXPECT_EQ(path.GetPrecision(), 4);
    // The setter holds precision to 0 through 8, so 12 becomes 8 and -3 becomes 0.
    path.SetPrecision(12);
    EXPECT_EQ(path.GetPrecision(), 8);
    path.SetPrecision(-3);
    EXPECT_EQ(path.GetPrecision(), 0);
    // Kinds other than the known ones end as straight. The path is straight beforehand, so this
    // does not tell a refused value from one replaced by the default.
    path.SetKind(5);
    EXPECT_EQ(path.GetKind(), PATH_STRAIGHT);
    path.SetKind(-1);
    EXPECT_EQ(path.GetKind(), PATH_STRAIGHT);
    path.SetKind(1);
    EXPECT_EQ(path.GetKind(), PATH_SMOOTH);
}

TEST(PathTest, PointEdits) {
    CPath path;
    path.SetClosed(false);
    EXPECT_EQ(path.AddPoint(0, 0, 100), 0);
    EXPECT_EQ(path.AddPoint(10, 0, 100), 1);
    path.InsertPoint(2, 10, 10, 100);  // at the count: appends
    path.InsertPoint(4, 99, 99, 100);  // past it: nothing
    path.InsertPoint(-1, 99, 99, 100);
    ASSERT_EQ(path.GetPointCount(), 3);
    EXPECT_FLOAT_EQ(path.GetPoint(2).y, 10);
    path.InsertPoint(0, -10, 0, 100);
    EXPECT_FLOAT_EQ(path.GetPoint(0).x, -10);
    // The points are now (-10, 0), (0, 0), (10, 0), (10, 10): three parts of 10 units.
    EXPECT_FLOAT_EQ(path.GetLength(), 30);
    path.ChangePoint(0, -20, 0, 100);
    path.ChangePoint(9, 5, 5, 5);
    // Moving the first point to x -20 makes its part 20 long, so 20 + 10 + 10. The change at index
    // 9 is out of range and does nothing.
    EXPECT_FLOAT_EQ(path.GetLength(), 40);
    path.DeletePoint(0);
    path.DeletePoint(7);
    EXPECT_EQ(path.GetPointCount(), 3);
    EXPECT_FLOAT_EQ(path.GetPoint(-1).x, 0);
    // Index 3 is one past the end. Each real point has speed 100, so 0 shows that an out-of-range
    // read gives a zero point.
    EXPECT_FLOAT_EQ(path.GetPoint(3).speed, 0);
    // The old count must be fixed before copying, or the growing list would keep the copy going.
    // Three points become six.
    path.Append(&path);  // a copy of itself
    EXPECT_EQ(path.GetPointCount(), 6);
    path.Append(nullptr);
    path.Reverse();
    // The last point was (10, 10) and the first (0, 0), so y of 10 shows the order has turned
    // round.
    EXPECT_FLOAT_EQ(path.GetPoint(0).y, 10);
    path.Clear();
    EXPECT_EQ(path.GetPointCount(), 0);
    EXPECT_FLOAT_EQ(path.GetLength(), 0);
}

TEST(PathTest, MovingRelativeToTheCentre) {
    CPath path;
    path.SetClosed(false);
    path.AddPoint(-1, 0, 100);
    path.AddPoint(1, 0, 100);
    float cx, cy;
    // A path without points has its centre at the origin.
    CPath().GetCentre(cx, cy);
    EXPECT_FLOAT_EQ(cx, 0);
    EXPECT_FLOAT_EQ(cy, 0);
    path.Rotate(90);  // one unit right of the centre goes one unit up
    EXPECT_NEAR(path.GetPoint(1).x, 0, 1e-6);
    EXPECT_NEAR(path.GetPoint(1).y, -1, 1e-6);
    path.Shift(10, 20);
    path.GetCentre(cx, cy);
    EXPECT_NEAR(cx, 10, 1e-6);
    EXPECT_NEAR(cy, 20, 1e-6);
    // Scaling works about the centre (10, 20): point 1 is one unit above it at y 19, and twice
    // that distance gives 18. Both points have x 10, so the x factor moves nothing.
    path.Rescale(3, 2);
    EXPECT_NEAR(path.GetPoint(1).y, 18, 1e-5);
    // Turns the path over about the centre's y: 2 units above 20 becomes 2 units below, at 22.
    path.Flip();
    EXPECT_NEAR(path.GetPoint(1).y, 22, 1e-5);
    // Both points stood at x 10, where mirroring would not show. Moving this one to x 0 puts the
    // centre at 5, and the two then trade x values.
    path.ChangePoint(0, 0, 20, 100);
    path.Mirror();  // centre x 5
    EXPECT_NEAR(path.GetPoint(0).x, 10, 1e-5);
    EXPECT_NEAR(path.GetPoint(1).x, 0, 1e-5);
}

// ---- the list and the chunk ----

class PathListTest : public testing::Test {
protected:
    void SetUp() override {
        ResetGameData();
        // Comes after the reset. Tests that reset again before a second load repeat this pair in
        // the same order.
        Resources_Install();
        Code_Error_Reset();
    }
    void TearDown() override {
        ResetGameData();
        Code_Error_Reset();
    }
};

// The null keeps index 1 as an empty slot, so pth_curve stays at 2. Points without a third value
// get speed 100, and a path that does not mention "closed" reads back as open, unlike a newly made
// CPath.
const char* kPathProject = R"({
  "name": "paths",
  "paths": [
    {"name": "pth_square", "closed": true, "points": [[0, 0], [32, 0, 50], [32, 32], [0, 32]]},
    null,
    {"name": "pth_curve", "smooth": true, "precision": 2, "points": [[0, 0], [16, 0], [16, 16]]}
  ]
})";

TEST_F(PathListTest, PackedPathsReadBack) {
    const LoadResult r = PackAndLoad(kPathProject, {});
    ASSERT_TRUE(r.load) << r.error;
    // The count includes the empty slot.
    EXPECT_EQ(Path_Count(), 3);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_STREQ(Path_GetName(1), "<undefined>");
    EXPECT_EQ(Path_Find("pth_curve"), 2);
    const CPath* square = Path_Get(0);
    ASSERT_NE(square, nullptr);
    EXPECT_TRUE(square->GetClosed());
    EXPECT_EQ(square->GetPointCount(), 4);
    EXPECT_FLOAT_EQ(square->GetPoint(1).speed, 50);
    EXPECT_FLOAT_EQ(square->GetPoint(2).speed, 100);
    // Four sides of 32, the closing one included.
    EXPECT_FLOAT_EQ(square->GetLength(), 128);
    const CPath* curve = Path_Get(2);
    EXPECT_EQ(curve->GetKind(), PATH_SMOOTH);
    EXPECT_FALSE(curve->GetClosed());
    // The same points and precision as the Refined row above, hence five computed points.
    EXPECT_EQ(curve->GetComputedCount(), 5);
}

TEST_F(PathListTest, ListOperations) {
    EXPECT_EQ(Path_Add(), 0);
    EXPECT_EQ(Path_Add(), 1);
    EXPECT_EQ(Path_Add(), 2);
    EXPECT_STREQ(Path_GetName(2), "__newpath2");
    Path_Get(0)->AddPoint(5, 5, 100);
    // Deleting empties the slot without moving later paths, so index 2 stays valid and a second
    // delete finds nothing.
    EXPECT_TRUE(Path_Delete(1));
    EXPECT_FALSE(Path_Delete(1));
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_TRUE(Path_Exists(0) && Path_Exists(2));
    EXPECT_STREQ(Path_GetName(1), "<undefined>");
    EXPECT_EQ(Path_Duplicate(1), -1);
    // The copy goes to the end of the list even though slot 1 is free, and is named after its own
    // index, not its source.
    EXPECT_EQ(Path_Duplicate(0), 3);
    EXPECT_STREQ(Path_GetName(3), "__newpath3");
    EXPECT_EQ(Path_Get(3)->GetPointCount(), 1);
    // Assigning into the empty slot makes a path there.
    EXPECT_TRUE(Path_Assign(1, 0));
    EXPECT_STREQ(Path_GetName(1), "__newpath1");
    EXPECT_EQ(Path_Get(1)->GetPointCount(), 1);
    EXPECT_FALSE(Path_Assign(9, 0));
    EXPECT_FALSE(Path_Assign(0, 9));
    EXPECT_EQ(Path_Get(-1), nullptr);
    // Four slots exist by now, so 4 is the first index past the end.
    EXPECT_EQ(Path_Get(4), nullptr);
}

TEST_F(PathListTest, AssigningAPathToItselfIsReported) {
    Path_Add();
    Path_Get(0)->AddPoint(1, 2, 100);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Path_Assign(0, 0));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR: Can not assign a path to itself!"), std::string::npos) << out;
    // The refusal must come before anything is cleared, or the path would lose its point.
    EXPECT_EQ(Path_Get(0)->GetPointCount(), 1);
}

TEST_F(PathListTest, DamagedPathsFailTheLoad) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(PackAndLoad(kPathProject, {}, &bytes).load);
    const uint32_t entry = ChunkEntry(bytes, "PATH", 0);
    struct SDamage {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    // Each row overwrites one 32-bit word of entry 0: the word at 16 with a point count far beyond
    // the file, or the first word with a name offset outside it.
    for (const SDamage& d : {SDamage{"points past the end", entry + 16, 0x10000000u},
                             SDamage{"name outside the file", entry, 0xFFFFFF00u}}) {
        // A new copy for each row, so that damage does not add up.
        std::vector<uint8_t> broken = bytes;
        PutU32(broken, d.at, d.value);
        ResetGameData();
        Resources_Install();
        const LoadResult r = LoadBytes(broken);
        EXPECT_FALSE(r.load) << d.what;
        // The message has to name the chunk, so a failure elsewhere in the load does not pass.
        EXPECT_NE(r.error.find("chunk PATH at offset"), std::string::npos) << d.what << ": " << r.error;
    }
}

TEST_F(PathListTest, AFilePathTooDetailedToComputeIsRefused) {
    std::vector<uint8_t> bytes;
    // SetPrecision would hold 40 to 8, but this value comes from the file. Halving 1e30 forty
    // times still leaves about 1e18 units, so distance alone does not end the refinement.
    ASSERT_TRUE(PackAndLoad(R"({"name": "p", "paths": [{"name": "p", "smooth": true, "precision": 40,
                                 "points": [[0, 0], [1e30, 0], [1e30, 1e30]]}]})",
                            {}, &bytes)
                    .load == false);
    ResetGameData();
    Resources_Install();
    // The same bytes are loaded a second time, now to look at the message.
    const LoadResult r = LoadBytes(bytes);
    EXPECT_NE(r.error.find("too detailed"), std::string::npos) << r.error;
}

// Points at or near infinity never get within 4 units of their neighbours, so
// the refinement must not recurse as deep as the file's precision asks.
TEST_F(PathListTest, ExtremePointsWithHugePrecisionLoadOrFailWithoutRecursingAway) {
    // 3e38 lies just below the largest float, about 3.4e38, so adding two of them overflows to
    // infinity. Adding opposite infinities gives NaN, which compares false with any distance
    // limit.
    const char* const pointSets[] = {
        "[[0, 0], [Infinity, 0], [0, 1]]",
        "[[-Infinity, 0], [Infinity, 0], [0, -Infinity]]",
        "[[0, 0], [3e38, 0], [-3e38, 3e38]]",
        "[[-3e38, -3e38], [3e38, 3e38], [-3e38, 3e38], [3e38, -3e38]]",
    };
    for (const char* points : pointSets) {
        std::vector<uint8_t> bytes;
        const std::string project = std::string(R"({"name": "p", "paths": [{"name": "p", "smooth": true, "closed": true,
                                 "precision": 2147483647, "points": )") +
                                    points + "}]}";
        const LoadResult packed = PackAndLoad(project.c_str(), {}, &bytes);
        // Either outcome is accepted, a load or the "too detailed" refusal; any other error fails
        // the row. What matters most is that the call returns at all with the largest 32-bit
        // precision.
        EXPECT_TRUE(packed.load || packed.error.find("too detailed") != std::string::npos) << points << packed.error;
    }
}

}  // namespace
