// Motion-planning grids: the table and its refusals, cells and rectangles,
// the path search's cases, and random grids whose paths a breadth-first
// search written in Python checks for validity and length.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "World_TestSupport.h"
#include "gamedata/Path_Class.h"
#include "script/Error_Capture.h"
#include "world/motion/Motion_Grid.h"

namespace {

using Points = std::vector<std::pair<float, float>>;

Points PointsOf(const CPath& path) {
    Points points;
    for (int i = 0; i < path.GetPointCount(); ++i) points.emplace_back(path.GetPoint(i).x, path.GetPoint(i).y);
    return points;
}

class MotionGrid : public testing::Test {
protected:
    void TearDown() override { Motion_GridFreeAll(); }
    ErrorCapture errors;
};

TEST_F(MotionGrid, CreateRefusesBadSizesAndReusesTheLowestFreeSlot) {
    struct Case {
        int32_t hcells, vcells, cellwidth, cellheight;
        const char* message;
    };
    const Case refused[] = {
        {0, 4, 8, 8, "at least 1"},
        {4, -1, 8, 8, "at least 1"},
        {4, 4, 0, 8, "at least 1"},
        {4, 4, 8, -5, "at least 1"},
        {5000, 5000, 1, 1, "more than the 16777216 cells"},
        {INT32_MAX, INT32_MAX, 1, 1, "more than the 16777216 cells"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.hcells);
        errors.Rearm();
        EXPECT_EQ(Motion_GridCreate(0, 0, c.hcells, c.vcells, c.cellwidth, c.cellheight), -1);
        EXPECT_NE(errors.LastMessage().find(c.message), std::string::npos) << errors.LastMessage();
    }
    EXPECT_EQ(Motion_GridCreate(0, 0, 4096, 4096, 1, 1), 0);  // exactly the limit
    EXPECT_EQ(Motion_GridCreate(0, 0, 2, 2, 8, 8), 1);
    EXPECT_EQ(Motion_GridCreate(0, 0, 2, 2, 8, 8), 2);
    Motion_GridDestroy(0);
    Motion_GridDestroy(1);
    EXPECT_EQ(Motion_GridGetCell(1, 0, 0), -1);  // destroyed
    EXPECT_EQ(Motion_GridGetCell(2, 0, 0), 0);
    EXPECT_EQ(Motion_GridCreate(0, 0, 2, 2, 8, 8), 0);
    EXPECT_EQ(Motion_GridCreate(0, 0, 2, 2, 8, 8), 1);
    EXPECT_EQ(Motion_GridCreate(0, 0, 2, 2, 8, 8), 3);
    // Bad indexes do nothing.
    for (const int32_t bad : {-1, 4, 1000}) {
        Motion_GridAddCell(bad, 0, 0);
        Motion_GridClearAll(bad);
        Motion_GridDestroy(bad);
        Motion_GridDraw(bad);
        EXPECT_EQ(Motion_GridGetCell(bad, 0, 0), -1);
        CPath path;
        EXPECT_FALSE(Motion_GridPath(bad, &path, 0, 0, 1, 1, true));
    }
}

TEST_F(MotionGrid, CellsAndRectangles) {
    const int32_t g = Motion_GridCreate(0, 0, 4, 3, 32, 32);
    // Cells outside are ignored and read -1.
    Motion_GridAddCell(g, 4, 0);
    Motion_GridAddCell(g, 0, -1);
    EXPECT_EQ(Motion_GridGetCell(g, 4, 0), -1);
    Motion_GridAddCell(g, 3, 2);
    EXPECT_EQ(Motion_GridGetCell(g, 3, 2), -1);
    Motion_GridClearCell(g, 3, 2);
    EXPECT_EQ(Motion_GridGetCell(g, 3, 2), 0);

    auto blocked = [g] {
        std::string art;
        for (int v = 0; v < 3; ++v) {
            for (int h = 0; h < 4; ++h) art += Motion_GridGetCell(g, h, v) == -1 ? '#' : '.';
            art += v < 2 ? "/" : "";
        }
        return art;
    };
    struct Case {
        int32_t x1, y1, x2, y2;
        const char* art;
    };
    const Case cases[] = {
        {-5, -5, 10, 10, "#.../..../...."},          // truncation toward zero: cell (0, 0) only
        {70, 40, 33, 63, "..../.##./...."},          // corners in any order
        {100, 70, 5000, 5000, "..../..../...#"},     // limited to the grid
        {-500, -500, -100, -100, "..../..../...."},  // wholly before it
        {200, 0, 300, 90, "..../..../...."},         // wholly after it
        {0, 0, 127, 95, "####/####/####"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.art);
        Motion_GridClearAll(g);
        Motion_GridAddRectangle(g, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(blocked(), c.art);
    }
    Motion_GridClearRectangle(g, 40, 40, 70, 70);
    EXPECT_EQ(blocked(), "####/#..#/#..#");
}

TEST_F(MotionGrid, PathCases) {
    CPath path;
    const int32_t g = Motion_GridCreate(0, 0, 4, 4, 10, 10);
    // Start and goal in one cell: the two points.
    ASSERT_TRUE(Motion_GridPath(g, &path, 2, 3, 7, 8, false));
    EXPECT_EQ(PointsOf(path), (Points{{2, 3}, {7, 8}}));
    EXPECT_EQ(path.GetKind(), PATH_STRAIGHT);
    EXPECT_FALSE(path.GetClosed());
    EXPECT_EQ(path.GetPoint(1).speed, 100);
    // One row: the start, the centres between, the goal.
    ASSERT_TRUE(Motion_GridPath(g, &path, 1, 1, 38, 2, true));
    EXPECT_EQ(PointsOf(path), (Points{{1, 1}, {15, 5}, {25, 5}, {38, 2}}));
    // Without diagonals the way back prefers left over up: down the left
    // column, then along the bottom row.
    ASSERT_TRUE(Motion_GridPath(g, &path, 5, 5, 35, 35, false));
    EXPECT_EQ(PointsOf(path), (Points{{5, 5}, {5, 15}, {5, 25}, {5, 35}, {15, 35}, {25, 35}, {35, 35}}));
    // With diagonals the straight diagonal.
    ASSERT_TRUE(Motion_GridPath(g, &path, 5, 5, 35, 35, true));
    EXPECT_EQ(PointsOf(path), (Points{{5, 5}, {15, 15}, {25, 25}, {35, 35}}));
    // The marks are gone afterwards.
    for (int h = 0; h < 4; ++h)
        for (int v = 0; v < 4; ++v) EXPECT_EQ(Motion_GridGetCell(g, h, v), 0);

    // Failures leave the path as it was.
    const Points before = PointsOf(path);
    Motion_GridAddCell(g, 3, 0);
    const struct {
        int32_t xs, ys, xg, yg;
        const char* what;
    } failing[] = {
        {-1, 5, 35, 35, "start left of the grid"},
        {5, 5, 40, 5, "goal at the grid's right edge"},
        {5, 5, 35, 5, "goal in a blocked cell"},
        {35, 5, 5, 5, "start in a blocked cell"},
    };
    for (const auto& f : failing) {
        SCOPED_TRACE(f.what);
        EXPECT_FALSE(Motion_GridPath(g, &path, f.xs, f.ys, f.xg, f.yg, true));
        EXPECT_EQ(PointsOf(path), before);
    }
    // Two cells touching only at a corner, both side cells blocked.
    Motion_GridClearAll(g);
    Motion_GridAddRectangle(g, 0, 10, 39, 19);  // row 1
    Motion_GridClearCell(g, 0, 1);
    Motion_GridAddCell(g, 1, 0);
    Motion_GridAddRectangle(g, 10, 20, 39, 39);  // (0, 1) is closed in but for the corner to (1, 0)
    EXPECT_FALSE(Motion_GridPath(g, &path, 5, 15, 15, 5, true));
    EXPECT_EQ(PointsOf(path), before);
}

// The way back never squeezes between two blocked cells. In this grid (10-pixel
// cells, S start, G goal) the goal's neighbour (1, 2) is as near the start as
// (1, 0), and comes first among the diagonals, but (0, 2) closes its corner.
//     h: 0 1 2 3 4
//   v 0  . . . . .
//     1  G . # # S
//     2  # . . . .
TEST_F(MotionGrid, TheWayBackTakesOnlyOpenDiagonals) {
    const int32_t g = Motion_GridCreate(0, 0, 5, 3, 10, 10);
    Motion_GridAddCell(g, 0, 2);
    Motion_GridAddCell(g, 2, 1);
    Motion_GridAddCell(g, 3, 1);
    CPath path;
    ASSERT_TRUE(Motion_GridPath(g, &path, 45, 15, 5, 15, true));
    EXPECT_EQ(PointsOf(path), (Points{{45, 15}, {45, 5}, {35, 5}, {25, 5}, {15, 5}, {5, 15}}));
}

TEST_F(MotionGrid, QueueGrowthKeepsTheSearchOrder) {
    // From the centre of an open 1031 x 1031 grid with diagonals, the ring of
    // cells at one distance passes 4096 long before the corner.
    const int32_t g = Motion_GridCreate(0, 0, 1031, 1031, 1, 1);
    CPath path;
    ASSERT_TRUE(Motion_GridPath(g, &path, 515, 515, 0, 0, true));
    ASSERT_EQ(path.GetPointCount(), 516);  // start, 514 centres, goal: 515 moves
    for (int i = 1; i < 515; ++i) EXPECT_EQ(path.GetPoint(i).x, 515 - i);
}

TEST_F(MotionGrid, RandomGridPathsAreValidAndShortest) {
    wftest::TempDir dir;
    const std::string file = dir.File("grids.txt");
    std::ofstream out(file);
    std::mt19937 random(31);
    int found = 0;
    for (int n = 0; n < 300; ++n) {
        const int32_t hc = 1 + int32_t(random() % 24), vc = 1 + int32_t(random() % 24);
        const int32_t cw = 1 + int32_t(random() % 12), ch = 1 + int32_t(random() % 12);
        const int32_t left = int32_t(random() % 41) - 20, top = int32_t(random() % 41) - 20;
        const int density = int(random() % 50);
        const bool diag = random() % 2 == 0;
        const int32_t g = Motion_GridCreate(left, top, hc, vc, cw, ch);
        std::string cells;
        for (int32_t h = 0; h < hc; ++h) {
            for (int32_t v = 0; v < vc; ++v) {
                const bool block = int(random() % 100) < density;
                if (block) Motion_GridAddCell(g, h, v);
                cells += block ? '#' : '.';
            }
        }
        // Points mostly inside, some just outside.
        auto coord = [&](int32_t origin, int32_t extent) {
            return origin - 2 + int32_t(random() % uint32_t(extent + 4));
        };
        const int32_t xs = coord(left, hc * cw), ys = coord(top, vc * ch);
        const int32_t xg = coord(left, hc * cw), yg = coord(top, vc * ch);
        CPath path;
        const bool ok = Motion_GridPath(g, &path, xs, ys, xg, yg, diag);
        found += ok;
        out << "case " << hc << ' ' << vc << ' ' << cw << ' ' << ch << ' ' << left << ' ' << top << ' ' << diag << ' '
            << xs << ' ' << ys << ' ' << xg << ' ' << yg << ' ' << ok << "\ncells " << cells << "\npoints "
            << (ok ? path.GetPointCount() : 0);
        for (int i = 0; ok && i < path.GetPointCount(); ++i)
            out << ' ' << path.GetPoint(i).x << ' ' << path.GetPoint(i).y;
        out << '\n';
        Motion_GridDestroy(g);
    }
    out.close();
    EXPECT_GT(found, 60);  // the sample holds enough successful searches
    const RunResult r =
        RunCommand("python3 " + Quote(WF_SOURCE_DIR "/tests/world/data/grid_paths.py") + " " + Quote(file));
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace
