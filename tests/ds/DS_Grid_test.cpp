// Grids: rectangles and disks with their clipping (NaN and infinities
// included), cell operations and the out-of-bounds report, extremes and
// searches in scan order, region copies onto the same grid, sorting,
// shuffling, resizing, and the grid against a plain model.
#include "ds/DS_Grid.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "DS_TestSupport.h"
#include "foundation/Console.h"

using dstest::Describe;
using dstest::DSTest;
using dstest::Val;

namespace {

using DSGridTest = DSTest;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Row by row, "." for real 0, the value's description otherwise.
std::vector<std::string> Rows(const CDS_Grid& g) {
    // Descriptions start with a two-character kind prefix for reals and strings, and that prefix
    // is cut off: "r:3" and "s:3" both print as "3". Checks that depend on the kind therefore
    // compare Describe directly.
    std::vector<std::string> out;
    for (int32_t y = 0; y < g.Height(); ++y) {
        std::string row;
        for (int32_t x = 0; x < g.Width(); ++x) {
            const std::string d = Describe(g.GetCell(x, y));
            // Descriptions of one or two characters, such as "u" for undefined, have no prefix to
            // cut and stay whole.
            row += (x ? " " : "") + (d == "r:0" ? std::string(".") : d.size() > 2 ? d.substr(2) : d);
        }
        out.push_back(row);
    }
    return out;
}

// Each cell holds its own coordinates as the string "xy".
void Label(CDS_Grid& g) {
    // x comes first, so "10" is column 1 of row 0. Labels are unambiguous only while both
    // coordinates stay below 10.
    for (int32_t x = 0; x < g.Width(); ++x)
        for (int32_t y = 0; y < g.Height(); ++y)
            g.SetCell(x, y, &Val::Str((std::to_string(x) + std::to_string(y)).c_str()));
}

// A console that appends formatted output to text instead of printing it. A test points
// OutputConsole at it for one call, then puts the old console back before the capture goes out of
// scope.
class CCapture : public tagIConsole {
public:
    bool Test(int, int) override { return true; }
    void Output(const char* format, ...) override {
        // One message is cut at 511 characters; separate messages are joined without a separator.
        char buf[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        text += buf;
    }
    std::string text;
};

TEST_F(DSGridTest, RectanglesTakeCornersInAnyOrderAndClip) {
    // Corners are rounded, ordered and then clipped. (5,5)-(2,3) becomes x 2..5 and y 3..5, of
    // which only (2,3) and (3,3) lie on the 4 x 4 grid. 3.4 rounds to 3, so with 1e300 as the
    // other corner only column 3 is left. A NaN corner covers nothing, while infinite ones reach
    // the edges.
    const struct {
        double x1, y1, x2, y2;
        std::vector<std::string> rows;
    } cases[] = {
        {5, 5, 2, 3, {". . . .", ". . . .", ". . . .", ". . 1 1"}},
        {-3, -3, -1, -1, {". . . .", ". . . .", ". . . .", ". . . ."}},
        {std::nan(""), 0, 3, 3, {". . . .", ". . . .", ". . . .", ". . . ."}},
        {-kInf, 1, kInf, 1, {". . . .", "1 1 1 1", ". . . .", ". . . ."}},
        {1e300, 0, 3.4, 0, {". . . 1", ". . . .", ". . . .", ". . . ."}},
        {0.5, 1.5, 0.5, 1.5, {". . . .", ". . . .", "1 . . .", ". . . ."}},  // halves to even: (0, 2)
    };
    for (const auto& c : cases) {
        CDS_Grid g(4, 4);
        g.ApplyToRegion(GRID_OP_SET, c.x1, c.y1, c.x2, c.y2, &Val::Real(1));
        EXPECT_EQ(Rows(g), c.rows) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(DSGridTest, DisksCoverCellCentresWithinTheRadius) {
    // The radius is inclusive: around (2,2), radius 1 takes the centre and the four cells exactly
    // 1 away, and radius 0 still takes the centre. Around (1.5,1.5) the nearest centres are about
    // 0.71 away, so radius 0.5 takes none. An infinite radius covers all 25 cells, but an infinite
    // or NaN centre covers none.
    const struct {
        double xm, ym, r;
        int covered;
    } cases[] = {{1.5, 1.5, 0.5, 0},      {2, 2, 1, 5},     {2, 2, 0, 1},     {2, 2, std::nan(""), 0},
                 {std::nan(""), 2, 1, 0}, {2, 2, kInf, 25}, {-kInf, 2, 1, 0}, {1e300, 2, 1, 0}};
    for (const auto& c : cases) {
        CDS_Grid g(5, 5);
        g.ApplyToDisk(GRID_OP_SET, c.xm, c.ym, c.r, &Val::Real(1));
        // Covered cells hold 1 and the others 0, so the sum over the whole grid counts the cells
        // written. The disk sum below must give the same count, which ties the cells a disk reads
        // to those it writes.
        EXPECT_EQ(g.GetSum(0, 0, 4, 4), c.covered) << c.xm << "," << c.ym << " r " << c.r;
        EXPECT_EQ(g.GetDiskSum(c.xm, c.ym, c.r), c.covered);
    }
    CDS_Grid g(5, 5);
    g.ApplyToDisk(GRID_OP_SET, 2, 2, 1, &Val::Real(1));
    // The diagonal neighbours are about 1.41 from the centre and stay untouched.
    EXPECT_EQ(Rows(g), (std::vector<std::string>{". . . . .", ". . 1 . .", ". 1 1 1 .", ". . 1 . .", ". . . . ."}));
}

TEST_F(DSGridTest, CellOperationsOnKinds) {
    CDS_Grid g(4, 4);
    g.SetCell(0, 0, &Val::Str("a"));
    // The first argument is only the grid's number for the error report; the cell is in the third
    // and fourth. Two strings add up to their join.
    g.ApplyToCell(3, GRID_OP_ADD, 0, 0, &Val::Str("b"));
    EXPECT_EQ(Describe(g.GetCell(0, 0)), "s:ab");
    g.ApplyToCell(3, GRID_OP_ADD, 0, 0, g.GetCell(0, 0));  // the cell added to itself
    EXPECT_EQ(Describe(g.GetCell(0, 0)), "s:abab");
    // A string cannot be multiplied by a real, so the cell keeps its text.
    g.ApplyToCell(3, GRID_OP_MULTIPLY, 0, 0, &Val::Real(2));
    EXPECT_EQ(Describe(g.GetCell(0, 0)), "s:abab");
    // A real added to a string replaces it: the result is 2, not a join.
    g.ApplyToCell(3, GRID_OP_ADD, 0, 0, &Val::Real(2));
    EXPECT_EQ(Describe(g.GetCell(0, 0)), "r:2");
    // Both kinds are real now, so the arithmetic applies: 2 * 4 + 1 = 9.
    g.ApplyToCell(3, GRID_OP_MULTIPLY, 0, 0, &Val::Real(4));
    g.ApplyToCell(3, GRID_OP_ADD, 0, 0, &Val::Real(1));
    EXPECT_EQ(Describe(g.GetCell(0, 0)), "r:9");
    g.ApplyToRegion(GRID_OP_ADD, 0, 1, 0, 1, &Val::Int64(7));  // mismatched kinds: a set
    EXPECT_EQ(Describe(g.GetCell(0, 1)), "i64:7");

    // A long join is kept whole.
    const std::string half(800, 'x');
    g.SetCell(1, 1, &Val::Str(half.c_str()));
    g.ApplyToCell(3, GRID_OP_ADD, 1, 1, &Val::Str(half.c_str()));
    EXPECT_EQ(std::strlen(g.GetCell(1, 1)->str), 1600u);

    CCapture capture;
    tagIConsole* saved = OutputConsole;
    OutputConsole = &capture;
    // Column 4 is one past the last of the four columns. The write is refused with false, and the
    // report names the grid number passed in, the cell and the size.
    EXPECT_FALSE(g.ApplyToCell(3, GRID_OP_ADD, 4, 0, &Val::Real(1)));
    OutputConsole = saved;
    EXPECT_EQ(capture.text, "Grid 3, index out of bounds writing [4,0] - size is [4,4]\n");
}

TEST_F(DSGridTest, SumsMeansExtremesAndSearchesInScanOrder) {
    // Untouched cells hold real 0, so they count as reals in the means and extremes below.
    CDS_Grid g(6, 6);
    g.SetCell(0, 0, &Val::Str("m"));
    g.SetCell(1, 0, &Val::Str("z"));
    g.SetCell(2, 0, &Val::Real(100));
    g.SetCell(0, 1, &Val::Str("b"));
    g.SetCell(3, 3, &Val::Undef());
    EXPECT_EQ(g.GetMean(0, 0, 1, 1), 0) << "no real among (0,0)..(1,1) apart from (1,1)";
    EXPECT_EQ(g.GetMean(0, 0, 0, 1), 0) << "only strings";
    // Strings and the undefined cell add nothing, which leaves the single 100.
    EXPECT_EQ(g.GetSum(0, 0, 5, 5), 100);
    Val best;
    // The first cell in scan order fixes the kind that competes. (0,0) is the string "m", so the
    // 100 is passed over and "z" wins over "m" and "b".
    g.GetMax(0, 0, 5, 5, &best);
    EXPECT_EQ(Describe(best), "s:z") << "the first cell is a string: reals are ignored";
    g.GetMin(0, 0, 5, 5, &best);
    EXPECT_EQ(Describe(best), "s:b");
    // Starting at (2,0) makes a real the first cell, so the comparison is now among reals.
    g.GetMax(2, 0, 5, 5, &best);
    EXPECT_EQ(Describe(best), "r:100");
    // best still holds 100 from the call before. An empty region must overwrite it with real 0 and
    // not leave the old result standing.
    g.GetMax(-5, -5, -1, -1, &best);
    EXPECT_EQ(Describe(best), "r:0") << "nothing covered";

    CDS_Grid s(6, 6);
    // Two cells hold 7, placed so that the scan direction decides which is found. Columns are
    // walked from left to right, each from top to bottom, so (1,5) comes before (3,0); a walk row
    // by row would find (3,0) first.
    s.SetCell(3, 0, &Val::Real(7));
    s.SetCell(1, 5, &Val::Real(7));
    EXPECT_TRUE(s.ValueExists(0, 0, 5, 5, &Val::Real(7)));
    EXPECT_EQ(s.ValueX(0, 0, 5, 5, &Val::Real(7)), 1);
    EXPECT_EQ(s.ValueY(0, 0, 5, 5, &Val::Real(7)), 5);
    // Column 1 is outside this region, so the other 7 is found.
    EXPECT_EQ(s.ValueX(2, 0, 5, 5, &Val::Real(7)), 3);
    EXPECT_EQ(s.ValueX(0, 0, 5, 5, &Val::Real(8)), -1);
    // Radius 0.5 reaches just the cell at its centre. The next disk, around (1,4), finds (1,5) at
    // a distance of exactly 1.
    EXPECT_EQ(s.ValueDiskX(3, 0, 0.5, &Val::Real(7)), 3);
    EXPECT_EQ(s.ValueDiskY(1, 4, 1, &Val::Real(7)), 5);
    EXPECT_FALSE(s.ValueDiskExists(3, 3, 1, &Val::Real(7)));
    // The disk holds (3,0), (2,0), (4,0) and (3,1); the cell above the grid is clipped and does
    // not count in the divisor. One 7 over four cells gives 1.75.
    EXPECT_EQ(s.GetDiskMean(3, 0, 1), 7.0 / 4);
    s.GetDiskMin(3, 0, 1, &best);
    EXPECT_EQ(Describe(best), "r:0");
}

TEST_F(DSGridTest, RegionCopiesOntoTheSameGridReadBeforeTheyWrite) {
    CDS_Grid row(4, 1);
    Label(row);
    // Columns 0..2 move one to the right and overlap themselves. Copying from left to right
    // without care would read column 1 after it was overwritten and give "00 00 00 00".
    row.ApplyGridRegion(GRID_OP_SET, &row, 0, 0, 2, 0, 1, 0);
    EXPECT_EQ(Rows(row), (std::vector<std::string>{"00 00 10 20"}));

    // Every direction of overlap on a 5 x 5 grid, against a copy made first.
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy) {
            CDS_Grid g(5, 5), before(5, 5);
            Label(g);
            before.Copy(&g);
            // The 3 x 3 block at (1,1) moves by (dx,dy). A shift of 2 either way also pushes part
            // of it off the grid, for example to columns 3..5 or -1..1, so overlap and clipping
            // are tested together.
            g.ApplyGridRegion(GRID_OP_SET, &g, 1, 1, 3, 3, 1 + dx, 1 + dy);
            for (int x = 0; x < 5; ++x)
                for (int y = 0; y < 5; ++y) {
                    // The shift is undone to find where a cell came from. If that lies in the
                    // source block 1..3 the cell must hold the old value from there, otherwise its
                    // own old value.
                    const bool inside = x - dx >= 1 && x - dx <= 3 && y - dy >= 1 && y - dy <= 3;
                    const SValue* expected = inside ? before.GetCell(x - dx, y - dy) : before.GetCell(x, y);
                    ASSERT_EQ(Describe(g.GetCell(x, y)), Describe(expected))
                        << dx << "," << dy << " at " << x << "," << y;
                }
        }
}

TEST_F(DSGridTest, RegionCopiesClipToBothGrids) {
    CDS_Grid src(4, 4), dst(10, 10);
    Label(src);
    // Only source columns 0 and 1 fit, landing in columns 8 and 9, so (9,3) receives the source
    // cell (1,3). Row 4 lies below the copied block and keeps its zero.
    dst.ApplyGridRegion(GRID_OP_SET, &src, 0, 0, 3, 3, 8, 0);
    EXPECT_EQ(Describe(dst.GetCell(8, 0)), "s:00");
    EXPECT_EQ(Describe(dst.GetCell(9, 3)), "s:13");
    EXPECT_EQ(Describe(dst.GetCell(9, 4)), "r:0");
    EXPECT_EQ(dst.GetSum(0, 0, 7, 9), 0);

    CDS_Grid neg(4, 4);
    // A source cell lands at (x - 2, y - 1): (0,0) receives "21" and (1,2) receives "33". Cell
    // (2,0) would need source column 4, which does not exist, so it keeps its zero.
    neg.ApplyGridRegion(GRID_OP_SET, &src, 0, 0, 3, 3, -2, -1);  // the source is clipped instead
    EXPECT_EQ(Describe(neg.GetCell(0, 0)), "s:21");
    EXPECT_EQ(Describe(neg.GetCell(1, 2)), "s:33");
    EXPECT_EQ(Describe(neg.GetCell(2, 0)), "r:0");

    CDS_Grid none(4, 4);
    for (double bad : {std::nan(""), kInf, -kInf, 1e300}) none.ApplyGridRegion(GRID_OP_SET, &src, 0, 0, 3, 3, bad, 0);
    // Infinite source corners select the whole source, so the last cell arrives as well.
    none.ApplyGridRegion(GRID_OP_SET, &src, -kInf, -kInf, kInf, kInf, 0, 0);
    EXPECT_EQ(Describe(none.GetCell(3, 3)), "s:33");
}

TEST_F(DSGridTest, CopyResizeAndSize) {
    CDS_Grid g(3, 3);
    Label(g);
    g.Copy(&g);
    EXPECT_EQ(Rows(g), (std::vector<std::string>{"00 10 20", "01 11 21", "02 12 22"}))
        << "a copy onto itself loses nothing";
    // Resizing keeps the cells at coordinates both sizes share: column 2 is lost, and the two new
    // rows read real 0.
    g.Resize(2, 5);
    EXPECT_EQ(Rows(g), (std::vector<std::string>{"00 10", "01 11", "02 12", ". .", ". ."}));
    // A refused size returns false and leaves the grid as it was, hence the width of 2 checked
    // below. The last request would be 2^40 cells.
    EXPECT_FALSE(g.Resize(-1, 2));
    EXPECT_FALSE(g.SetSize(2, -4));
    EXPECT_FALSE(g.SetSize(1 << 20, 1 << 20)) << "cells that could never be allocated";
    EXPECT_EQ(g.Width(), 2);
    CDS_Grid negative(-3, 4);
    EXPECT_EQ(negative.Width(), 0);
    // A zero height keeps the given width but allocates no cells, so the calls that follow must
    // cope with a null cell array.
    CDS_Grid empty(7, 0);
    EXPECT_EQ(empty.Width(), 7);
    EXPECT_EQ(empty.Cells(), nullptr);
    empty.Shuffle();
    empty.Sort(0, 1);
    empty.ApplyToDisk(GRID_OP_SET, 1, 0, 10, &Val::Real(1));
    CDS_Grid copy(1, 1);
    // The target takes over the source's size: a 1 x 1 grid becomes 2 x 5.
    copy.Copy(&g);
    EXPECT_EQ(Rows(copy), Rows(g));
    g.Clear(&Val::Str("c"));
    EXPECT_EQ(Rows(g)[4], "c c");
}

TEST_F(DSGridTest, SortMovesWholeRowsAndToleratesAnyKeys) {
    CDS_Grid g(2, 5);
    const Val keys[] = {Val::Real(3), Val::Str("b"), Val::Real(1), Val::Str("a"), Val::Real(2)};
    for (int y = 0; y < 5; ++y) {
        g.SetCell(0, y, &keys[y]);
        // The second column records each row's original position, which shows whether the whole
        // row moved with its key.
        g.SetCell(1, y, &Val::Real(y));
    }
    g.Sort(0, 1);
    // In a grid strings sort before reals, the opposite of the list's order. The "." beside 3 is
    // its original row number, 0.
    EXPECT_EQ(Rows(g), (std::vector<std::string>{"a 3", "b 1", "1 2", "2 4", "3 ."}));
    g.Sort(0, -1);
    EXPECT_EQ(Rows(g)[0], "3 .");
    g.Sort(2, 1);  // beyond the width: unchanged
    g.Sort(-1, 1);
    EXPECT_EQ(Rows(g)[0], "3 .");

    // NaN, strings without text and other kinds make no order; the sort
    // still only permutes rows.
    std::mt19937 rng(3);
    CDS_Grid odd(1, 300);
    for (int y = 0; y < 300; ++y) {
        switch (rng() % 4) {
            case 0: odd.SetCell(0, y, &Val::Real(std::nan(""))); break;
            case 1: odd.SetCell(0, y, &Val::NullStr()); break;
            case 2: odd.SetCell(0, y, &Val::Undef()); break;
            default: odd.SetCell(0, y, &Val::Real(static_cast<double>(rng() % 5))); break;
        }
    }
    std::vector<std::string> before = Rows(odd);
    // Such keys give no dependable order, so none is expected. Comparing both sides after sorting
    // their text shows that each row is still there exactly as often as before.
    odd.Sort(0, 1);
    std::vector<std::string> after = Rows(odd);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
}

TEST_F(DSGridTest, ShuffleDrawsFourIntegersPerStep) {
    CDS_Grid g(1, 1);
    g.SetCell(0, 0, &Val::Str("only"));
    Common_RandomSeed(9);
    g.Shuffle();
    // The next number shows where the generator stands after the shuffle. Reseeding and discarding
    // 32 numbers must reach the same place: even one cell costs 32 draws, and a different count
    // would shift all numbers drawn afterwards.
    const uint32_t next = Common_RandomNext();
    Common_RandomSeed(9);
    for (int i = 0; i < 32; ++i) Common_RandomNext();
    EXPECT_EQ(Common_RandomNext(), next);
    EXPECT_EQ(Describe(g.GetCell(0, 0)), "s:only");

    CDS_Grid big(4, 3);
    Label(big);
    big.Shuffle();
    std::vector<std::string> cells;
    for (const std::string& row : Rows(big)) cells.push_back(row);
    std::string all;
    // The space after each row keeps labels from running together across rows. Twelve different
    // labels found in twelve cells mean that none was lost or doubled.
    for (const std::string& r : cells) all += r + " ";
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y) EXPECT_NE(all.find(std::to_string(x) + std::to_string(y)), std::string::npos);
}

TEST_F(DSGridTest, GridAgreesWithAPlainModel) {
    std::mt19937 rng(17);
    const int w = 7, h = 5;
    CDS_Grid g(w, h);
    std::vector<double> model(w * h, 0.0);  // reals only, x + y * w
    // Gives whole numbers from -2 to n + 1, so rectangles and destinations often lie partly or
    // wholly off the grid. The cast to int comes before the subtraction because the generator's
    // numbers are unsigned.
    auto pick = [&](int n) { return static_cast<double>(static_cast<int>(rng() % (n + 4)) - 2); };
    for (int step = 0; step < 3000; ++step) {
        const double x1 = pick(w), y1 = pick(h), x2 = pick(w), y2 = pick(h);
        const double v = static_cast<double>(rng() % 5);
        const int32_t op = static_cast<int32_t>(rng() % 3) + 1;
        // The model's own clipping. A rectangle wholly off one side leaves the low bound above the
        // high one, and the loops then do nothing: x from -2 to -1 gives 0..-1.
        const int lx = std::max(0, static_cast<int>(std::min(x1, x2))),
                  hx = std::min(w - 1, static_cast<int>(std::max(x1, x2)));
        const int ly = std::max(0, static_cast<int>(std::min(y1, y2))),
                  hy = std::min(h - 1, static_cast<int>(std::max(y1, y2)));
        if (rng() % 2) {
            g.ApplyToRegion(op, x1, y1, x2, y2, &Val::Real(v));
            for (int x = lx; x <= hx; ++x)
                for (int y = ly; y <= hy; ++y) {
                    double& c = model[static_cast<size_t>(x + y * w)];
                    c = op == GRID_OP_SET ? v : op == GRID_OP_ADD ? c + v : c * v;
                }
        } else {
            const double px = pick(w), py = pick(h);
            // The source may overlap the destination on the same grid, so the model reads from a
            // snapshot, as the grid must behave.
            std::vector<double> before = model;
            g.ApplyGridRegion(op, &g, x1, y1, x2, y2, px, py);
            for (int x = lx; x <= hx; ++x)
                for (int y = ly; y <= hy; ++y) {
                    // Offsets count from the clipped corner, not the requested one: with x from -2
                    // to 3 and a destination of 1, source column 0 lands in column 1.
                    const int dx = static_cast<int>(px) + x - lx, dy = static_cast<int>(py) + y - ly;
                    if (dx < 0 || dy < 0 || dx >= w || dy >= h) continue;
                    const double s = before[static_cast<size_t>(x + y * w)];
                    double& c = model[static_cast<size_t>(dx + dy * w)];
                    c = op == GRID_OP_SET ? s : op == GRID_OP_ADD ? c + s : c * s;
                }
        }
        double sum = 0;
        for (int x = lx; x <= hx; ++x)
            for (int y = ly; y <= hy; ++y) sum += model[static_cast<size_t>(x + y * w)];
        ASSERT_EQ(g.GetSum(x1, y1, x2, y2), sum) << "step " << step;
        // The index is split back into column and row, the inverse of x + y * w. The sum above
        // tests reading a clipped region; this finds a stray write in any cell.
        for (int i = 0; i < w * h; ++i) ASSERT_EQ(g.GetCell(i % w, i / w)->real, model[static_cast<size_t>(i)]) << step;
    }
}

}  // namespace
