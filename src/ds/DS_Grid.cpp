// The ds_grid container.
#include "ds/DS_Grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ds/DS_Value.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Random.h"

namespace {

const char* TextOf(const SValue* v) { return v->str != nullptr ? v->str : ""; }

// -1, 0 or 1 comparing two texts as unsigned bytes (a missing text is empty).
int CompareText(const SValue* a, const SValue* b) {
    const int c = std::strcmp(TextOf(a), TextOf(b));
    // strcmp promises only the sign of its result, so it is reduced to exactly -1, 0 or 1.
    // SExtremeFinder tests this value for equality with its wanted 1 or -1, and would miss a
    // better text if strcmp gave, say, 7.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A coordinate of a disk bound, clamped to [lo, hi] before it becomes an
// integer, so NaN, infinities and huge reals never reach the conversion.
bool ClampBound(double v, int32_t lo, int32_t hi, int32_t* out) {
    // On NaN nothing is stored through out, so the caller must not use the bound. DiskBox
    // therefore fills a separate span and hands back its ready-made empty one when a bound fails.
    if (std::isnan(v)) return false;
    *out = v <= lo ? lo : (v >= hi ? hi : static_cast<int32_t>(v));
    return true;
}

}  // namespace

// The value is only read and the cell keeps its own copy, so the caller still owns what it passed.
// An op outside EGridOp changes nothing.
void DS_ApplyOp(int32_t op, SValue* cell, const SValue* value) {
    switch (op) {
        case GRID_OP_ADD:
            if (cell->kind == VALUE_REAL && value->kind == VALUE_REAL) {
                cell->real += value->real;
                return;
            }
            if (cell->kind == VALUE_STRING && value->kind == VALUE_STRING) {
                const size_t a = std::strlen(TextOf(cell));
                const size_t b = std::strlen(TextOf(value));
                // Raw memory is enough because every byte is written below: "ab" and "cde" take 2
                // + 3 + 1 = 6 bytes, the last one for the terminator. The cell owns the block once
                // its pointer is stored.
                char* joined = static_cast<char*>(MEM_ALLOC_RAW(a + b + 1));
                std::memcpy(joined, TextOf(cell), a);
                std::memcpy(joined + a, TextOf(value), b);
                joined[a + b] = '\0';
                DS_SlotRelease(cell);  // the value may be this very cell: joined first
                cell->i64 = 0;
                cell->str = joined;
                cell->kind = VALUE_STRING;
                return;
            }
            DS_SlotCopy(cell, value);
            return;
        case GRID_OP_MULTIPLY:
            if (cell->kind == VALUE_REAL && value->kind == VALUE_REAL) cell->real *= value->real;
            return;
        case GRID_OP_SET: DS_SlotCopy(cell, value); return;
        default: return;
    }
}

// The member initialisers have already made this a 0 x 0 grid without cells, so SetSize finds
// nothing to release. Its result is dropped: a refused size simply leaves the grid empty.
CDS_Grid::CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }

CDS_Grid::~CDS_Grid() { SetSize(0, 0); }

// The sizes arrive in 64 bits so that the product of two 32-bit dimensions cannot wrap: 70000 x
// 70000 is compared as 4,900,000,000. Callers must ask before they touch any cell, since this is
// what lets them refuse and leave the grid as it was.
bool CDS_Grid::SizeAllowed(int64_t width, int64_t height) {
    return width >= 0 && height >= 0 && width * height <= kDSMaxSlots;
}

bool CDS_Grid::SetSize(int32_t width, int32_t height) {
    if (!SizeAllowed(width, height)) return false;
    // Counted from the old dimensions, which is why m_width and m_height are assigned only at the
    // end. Every slot has to be released before the block is regrown and zeroed, or the texts it
    // owns would be lost.
    const int64_t n = static_cast<int64_t>(m_width) * m_height;
    for (int64_t i = 0; i < n; ++i) DS_SlotRelease(&m_cells[i]);
    if (width != 0 && height != 0) {
        m_cells = DS_GrowSlots(m_cells, width * height);
        std::memset(static_cast<void*>(m_cells), 0, sizeof(SValue) * static_cast<size_t>(width) * height);
    } else {
        // A size such as 5 x 0 is accepted and remembered, but has no block. Width alone therefore
        // doesn't prove that cells exist; code that walks the cells has to test m_cells or both
        // dimensions.
        MEM_FREE(m_cells);
        m_cells = nullptr;
    }
    m_width = width;
    m_height = height;
    return true;
}

SValue* CDS_Grid::GetCell(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return nullptr;
    // The row offset is computed in 64 bits before it is added. In a grid 10 wide, cell (3, 2) is
    // slot 3 + 2 * 10 = 23.
    return &m_cells[x + static_cast<int64_t>(y) * m_width];
}

const SValue* CDS_Grid::GetCell(int32_t x, int32_t y) const { return const_cast<CDS_Grid*>(this)->GetCell(x, y); }

bool CDS_Grid::SetCell(int32_t x, int32_t y, const SValue* value) {
    SValue* cell = GetCell(x, y);
    if (cell == nullptr) return false;
    DS_SlotCopy(cell, value);
    return true;
}

// The id serves the console message alone; the grid doesn't know its own number.
bool CDS_Grid::ApplyToCell(int32_t id, int32_t op, int32_t x, int32_t y, const SValue* value) {
    SValue* cell = GetCell(x, y);
    if (cell == nullptr) {
        OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, m_width,
                              m_height);
        return false;
    }
    DS_ApplyOp(op, cell, value);
    return true;
}

void CDS_Grid::Clear(const SValue* value) {
    if (m_cells == nullptr) return;  // no cells, whatever the other dimension
    for (int32_t x = 0; x < m_width; ++x)
        for (int32_t y = 0; y < m_height; ++y) DS_SlotCopy(GetCell(x, y), value);
}

void CDS_Grid::Copy(const CDS_Grid* source) {
    // The self test must come before SetSize, which would wipe the source's cells before they
    // could be copied.
    if (source == this || source == nullptr) return;
    SetSize(source->m_width, source->m_height);
    const int64_t n = static_cast<int64_t>(m_width) * m_height;
    for (int64_t i = 0; i < n; ++i) DS_SlotCopy(&m_cells[i], &source->m_cells[i]);
}

// The new block is filled completely before the old one is given up, because both layouts are
// needed at once. Going from 4 x 3 to 2 x 5 keeps 2 x 3 cells, and cell (1, 2) moves from slot 9
// to slot 5. If either new dimension is 0, the copy loops run zero times and the null block is
// never indexed.
bool CDS_Grid::Resize(int32_t width, int32_t height) {
    if (!SizeAllowed(width, height)) return false;
    SValue* cells = nullptr;
    if (width != 0 && height != 0)
        cells = static_cast<SValue*>(MEM_ALLOC(sizeof(SValue) * static_cast<size_t>(width) * height));
    const int32_t w = std::min(width, m_width);
    const int32_t h = std::min(height, m_height);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) DS_SlotCopy(&cells[x + static_cast<int64_t>(y) * width], GetCell(x, y));
    // Releases the old cells and frees their block; only then may m_cells be replaced. The
    // dimensions are set by hand because SetSize would clear the cells just copied.
    SetSize(0, 0);
    m_cells = cells;
    m_width = width;
    m_height = height;
    return true;
}

// Sorts row numbers first and moves the rows once at the end, so comparisons always read the
// untouched grid. A column outside the grid or fewer than two rows changes nothing, and past this
// test the grid is sure to have cells.
void CDS_Grid::Sort(int32_t column, int32_t direction) {
    if (column < 0 || column >= m_width || m_height < 2) return;
    // Any direction that isn't negative, 0 included, sorts ascending.
    const int d = direction < 0 ? -1 : 1;
    std::vector<int32_t> rows(static_cast<size_t>(m_height)), scratch(rows.size());
    for (int32_t i = 0; i < m_height; ++i) rows[static_cast<size_t>(i)] = i;
    auto compare = [&](int32_t p, int32_t q) {
        const SValue* a = GetCell(column, p);
        const SValue* b = GetCell(column, q);
        if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
            if (a->real > b->real) return d;
            if (a->real < b->real) return -d;
            return 0;
        }
        // Between a text and a real the kind decides: ascending puts the text first, descending
        // puts the real first.
        if (a->kind != VALUE_STRING || b->kind != VALUE_STRING) return a->kind != VALUE_REAL ? -d : d;
        if (a->str == nullptr || b->str == nullptr) return -d;
        return CompareText(a, b) * d;
    };
    // The test is strict, so rows with equal keys never ask to change places.
    DS_StableSort(rows.data(), scratch.data(), m_height, [&](int32_t l, int32_t r) { return compare(l, r) > 0; });
    // Whole rows move unchanged into their new places.
    const size_t rowBytes = sizeof(SValue) * static_cast<size_t>(m_width);
    auto* cells = static_cast<SValue*>(MEM_ALLOC_RAW(rowBytes * static_cast<size_t>(m_height)));
    for (int32_t k = 0; k < m_height; ++k) {
        SValue* to = cells + static_cast<int64_t>(k) * m_width;
        const SValue* from = m_cells + static_cast<int64_t>(rows[static_cast<size_t>(k)]) * m_width;
        // The slots change address without being copied or released, so each text keeps a single
        // owner. That is why the old block is freed below without releasing its slots, and why
        // DS_SlotsMoved is told of each row while both blocks still exist.
        std::memcpy(static_cast<void*>(to), from, rowBytes);
        DS_SlotsMoved(to, from, m_width);
    }
    MEM_FREE(m_cells);
    m_cells = cells;
}

void CDS_Grid::Shuffle() {
    // Eight swaps per cell, so a 3 x 2 grid makes 48 passes. A grid with a zero dimension makes
    // none and never asks for a random number below 0.
    const int64_t n = static_cast<int64_t>(m_width) * m_height * 8;
    for (int64_t i = 0; i < n; ++i) {
        // All four draws happen before the test for the same cell, so each pass uses the same
        // number of random values whatever it does. Changing their order or count would change the
        // result for a given seed.
        const int32_t x1 = Common_RandomInt(m_width);
        const int32_t x2 = Common_RandomInt(m_width);
        const int32_t y1 = Common_RandomInt(m_height);
        const int32_t y2 = Common_RandomInt(m_height);
        if (x1 == x2 && y1 == y2) continue;
        SValue kept{};
        DS_SlotCopy(&kept, GetCell(x1, y1));
        DS_SlotCopy(GetCell(x1, y1), GetCell(x2, y2));
        DS_SlotCopy(GetCell(x2, y2), &kept);
        DS_SlotRelease(&kept);
    }
}

CDS_Grid::SSpan CDS_Grid::Rect(double x1, double y1, double x2, double y2) const {
    const int64_t ax = DS_RealToIndex(x1), bx = DS_RealToIndex(x2);
    const int64_t ay = DS_RealToIndex(y1), by = DS_RealToIndex(y2);
    // Starts as an empty span, lower bound above upper, so that the early returns make every walk
    // visit nothing.
    SSpan s{1, 0, 1, 0};
    if (m_cells == nullptr) return s;
    if (std::isnan(x1) || std::isnan(x2) || std::isnan(y1) || std::isnan(y2)) return s;
    // Taking the smaller and larger index accepts corners in any order: in a grid 10 wide, 7 and
    // -3 give columns 0 to 7. A rectangle wholly outside comes out empty by itself: 12 to 15 gives
    // 12 to 9.
    s.x0 = static_cast<int32_t>(std::max<int64_t>(0, std::min(ax, bx)));
    s.x1 = static_cast<int32_t>(std::min<int64_t>(m_width - 1, std::max(ax, bx)));
    s.y0 = static_cast<int32_t>(std::max<int64_t>(0, std::min(ay, by)));
    s.y1 = static_cast<int32_t>(std::min<int64_t>(m_height - 1, std::max(ay, by)));
    return s;
}

CDS_Grid::SSpan CDS_Grid::DiskBox(double xm, double ym, double r) const {
    SSpan s{1, 0, 1, 0};
    if (m_width == 0 || m_height == 0) return s;
    SSpan b;
    // The limits reach one step past the grid on purpose. A disk beyond the right edge gets x0 =
    // m_width, above any x1, and one beyond the left edge gets x1 = -1, below any x0; clamping
    // both to the grid would wrongly pick an edge column.
    if (!ClampBound(std::floor(xm - r), 0, m_width, &b.x0) || !ClampBound(std::ceil(xm + r), -1, m_width - 1, &b.x1) ||
        !ClampBound(std::floor(ym - r), 0, m_height, &b.y0) || !ClampBound(std::ceil(ym + r), -1, m_height - 1, &b.y1))
        return s;
    return b;
}

// The visitor returns true to stop the walk, and that becomes the result. It is taken by
// forwarding reference, so a named functor is used in place and keeps what it gathered for the
// caller. The cell is handed out writable so that ApplyToRegion can share the walk with the const
// queries.
template <typename F>
bool CDS_Grid::VisitRect(double x1, double y1, double x2, double y2, F&& f) const {
    const SSpan s = Rect(x1, y1, x2, y2);
    for (int32_t x = s.x0; x <= s.x1; ++x)
        for (int32_t y = s.y0; y <= s.y1; ++y)
            if (f(x, y, const_cast<SValue*>(GetCell(x, y)))) return true;
    return false;
}

template <typename F>
bool CDS_Grid::VisitDisk(double xm, double ym, double r, F&& f) const {
    const SSpan s = DiskBox(xm, ym, r);
    const double r2 = r * r;
    for (int32_t x = s.x0; x <= s.x1; ++x)
        for (int32_t y = s.y0; y <= s.y1; ++y) {
            // The box only narrows the search; this test decides, and the rim counts. Around (2,
            // 2) a radius of 1 covers 5 cells, and 1.5 covers 9, since a diagonal neighbour gives
            // 2 <= 2.25.
            const double dx = x - xm, dy = y - ym;
            if (dx * dx + dy * dy <= r2 && f(x, y, const_cast<SValue*>(GetCell(x, y)))) return true;
        }
    return false;
}

void CDS_Grid::ApplyToRegion(int32_t op, double x1, double y1, double x2, double y2, const SValue* value) {
    VisitRect(x1, y1, x2, y2, [&](int32_t, int32_t, SValue* c) {
        DS_ApplyOp(op, c, value);
        return false;
    });
}

void CDS_Grid::ApplyToDisk(int32_t op, double xm, double ym, double r, const SValue* value) {
    VisitDisk(xm, ym, r, [&](int32_t, int32_t, SValue* c) {
        DS_ApplyOp(op, c, value);
        return false;
    });
}

namespace {

struct SSumCounter {
    double sum = 0;
    int64_t n = 0;
    bool operator()(int32_t, int32_t, const SValue* c) {
        if (c->kind == VALUE_REAL) {
            sum += c->real;
            ++n;
        }
        return false;
    }
    // Divides by the number of reals, not by the cells covered: 2, "a" and 4 give 3. Without any
    // real the mean is 0.
    double Mean() const { return n == 0 ? 0 : sum / static_cast<double>(n); }
};

// The best cell of a walk: the first cell's kind decides which cells count.
struct SExtremeFinder {
    int wanted;  // 1 largest, -1 smallest
    const SValue* best = nullptr;
    bool operator()(int32_t, int32_t, const SValue* c) {
        if (best == nullptr) {
            best = c;
        } else if (c->kind == best->kind) {
            if (c->kind == VALUE_REAL) {
                // Strict comparisons keep the earlier cell on a tie. A first cell "b" followed by
                // real 9 and "c" gives "c" as the largest, the real being passed over for its
                // kind.
                if (wanted > 0 ? c->real > best->real : c->real < best->real) best = c;
            } else if (c->kind == VALUE_STRING) {
                if (CompareText(c, best) == wanted) best = c;
            }
        }
        return false;
    }
};

void SetRealZero(SValue* result) {
    DS_SlotRelease(result);
    result->kind = VALUE_REAL;
    result->real = 0;
}

}  // namespace

double CDS_Grid::GetSum(double x1, double y1, double x2, double y2) const {
    SSumCounter s;
    VisitRect(x1, y1, x2, y2, s);
    return s.sum;
}

double CDS_Grid::GetMean(double x1, double y1, double x2, double y2) const {
    SSumCounter s;
    VisitRect(x1, y1, x2, y2, s);
    return s.Mean();
}

double CDS_Grid::GetDiskSum(double xm, double ym, double r) const {
    SSumCounter s;
    VisitDisk(xm, ym, r, s);
    return s.sum;
}

double CDS_Grid::GetDiskMean(double xm, double ym, double r) const {
    SSumCounter s;
    VisitDisk(xm, ym, r, s);
    return s.Mean();
}

// For a rectangle a to d are its two corners; for a disk a and b are the centre, c the radius and
// d is unused. If no cell is covered, the result stays real 0.
void CDS_Grid::Extreme(bool rect, double a, double b, double c, double d, int wanted, SValue* result) const {
    SetRealZero(result);
    SExtremeFinder f{wanted};
    if (rect)
        VisitRect(a, b, c, d, f);
    else
        VisitDisk(a, b, c, f);
    if (f.best != nullptr) DS_SlotCopy(result, f.best);
}

void CDS_Grid::GetMax(double x1, double y1, double x2, double y2, SValue* result) const {
    Extreme(true, x1, y1, x2, y2, 1, result);
}
void CDS_Grid::GetMin(double x1, double y1, double x2, double y2, SValue* result) const {
    Extreme(true, x1, y1, x2, y2, -1, result);
}
void CDS_Grid::GetDiskMax(double xm, double ym, double r, SValue* result) const {
    Extreme(false, xm, ym, r, 0, 1, result);
}
void CDS_Grid::GetDiskMin(double xm, double ym, double r, SValue* result) const {
    Extreme(false, xm, ym, r, 0, -1, result);
}

namespace {
// Stops at the first equal cell in column order: with matches at (2, 0) and (1, 5) it reports (1,
// 5). The coordinates stay -1 when nothing matches, which ValueX, ValueY and their disk forms
// return as "not found". Each of these repeats the same walk, so an X and a Y asked with the same
// arguments on an unchanged grid belong to one cell.
struct SValueSearch {
    const SValue* value;
    int32_t x = -1, y = -1;
    bool operator()(int32_t cx, int32_t cy, const SValue* c) {
        if (DS_CompareValues(c, value) != 0) return false;
        x = cx;
        y = cy;
        return true;
    }
};
}  // namespace

bool CDS_Grid::ValueExists(double x1, double y1, double x2, double y2, const SValue* value) const {
    SValueSearch s{value};
    return VisitRect(x1, y1, x2, y2, s);
}
int32_t CDS_Grid::ValueX(double x1, double y1, double x2, double y2, const SValue* value) const {
    SValueSearch s{value};
    VisitRect(x1, y1, x2, y2, s);
    return s.x;
}
int32_t CDS_Grid::ValueY(double x1, double y1, double x2, double y2, const SValue* value) const {
    SValueSearch s{value};
    VisitRect(x1, y1, x2, y2, s);
    return s.y;
}
bool CDS_Grid::ValueDiskExists(double xm, double ym, double r, const SValue* value) const {
    SValueSearch s{value};
    return VisitDisk(xm, ym, r, s);
}
int32_t CDS_Grid::ValueDiskX(double xm, double ym, double r, const SValue* value) const {
    SValueSearch s{value};
    VisitDisk(xm, ym, r, s);
    return s.x;
}
int32_t CDS_Grid::ValueDiskY(double xm, double ym, double r, const SValue* value) const {
    SValueSearch s{value};
    VisitDisk(xm, ym, r, s);
    return s.y;
}

void CDS_Grid::ApplyGridRegion(int32_t op, const CDS_Grid* source, double x1, double y1, double x2, double y2,
                               double xpos, double ypos) {
    if (source == nullptr) return;
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2) || std::isnan(xpos) || std::isnan(ypos))
        return;
    // 64-bit arithmetic on saturated corners: no step below can overflow.
    const int64_t ax = DS_RealToIndex(x1), bx = DS_RealToIndex(x2);
    const int64_t ay = DS_RealToIndex(y1), by = DS_RealToIndex(y2);
    int64_t px = DS_RealToIndex(xpos), py = DS_RealToIndex(ypos);
    int64_t sx0 = std::max<int64_t>(0, std::min(ax, bx));
    int64_t sx1 = std::min<int64_t>(source->m_width - 1, std::max(ax, bx));
    int64_t sy0 = std::max<int64_t>(0, std::min(ay, by));
    int64_t sy1 = std::min<int64_t>(source->m_height - 1, std::max(ay, by));
    // Source columns that would land left of the grid are skipped: with xpos -2 and a source
    // starting at 0, column 2 is the first used and lands on 0.
    if (px < 0) {
        sx0 -= px;
        px = 0;
    }
    if (py < 0) {
        sy0 -= py;
        py = 0;
    }
    // Trims the far edge to the destination: width 10, px 8 and source columns 0 to 4 leave sx1 =
    // 9 - 8 + 0 = 1, so columns 0 and 1 land on 8 and 9. A px beyond the grid pushes sx1 below
    // sx0, which the next test takes as empty. This must follow the shifts above, which change sx0
    // and px.
    if (px + (sx1 - sx0) > m_width - 1) sx1 = m_width - 1 - px + sx0;
    if (py + (sy1 - sy0) > m_height - 1) sy1 = m_height - 1 - py + sy0;
    if (sx0 > sx1 || sy0 > sy1) return;
    // Walk away from the destination so that, on the same grid, every
    // source cell is read before it is overwritten.
    const bool xDown = sx0 < px;
    const bool yDown = sy0 < py;
    for (int64_t k = 0; k <= sx1 - sx0; ++k) {
        const int64_t i = xDown ? sx1 - k : sx0 + k;
        for (int64_t m = 0; m <= sy1 - sy0; ++m) {
            const int64_t j = yDown ? sy1 - m : sy0 + m;
            const int64_t dx = px + i - sx0, dy = py + j - sy0;
            // Both GetCell calls below depend on these bounds, since their results are used
            // without a null test.
            if (i >= source->m_width || j >= source->m_height || dx < 0 || dy < 0 || dx >= m_width || dy >= m_height)
                continue;
            const SValue* from = source->GetCell(static_cast<int32_t>(i), static_cast<int32_t>(j));
            DS_ApplyOp(op, GetCell(static_cast<int32_t>(dx), static_cast<int32_t>(dy)), from);
        }
    }
}
