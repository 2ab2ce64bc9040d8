// Motion-planning grids, their table and the breadth-first path search.
#include "world/motion/Motion_Grid.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "ds/DS_Grid.h"
#include "ds/DS_Pools.h"
#include "gamedata/Path_Class.h"
#include "graphics/Draw_Shapes.h"
#include "script/Code_Error.h"
#include "value/SValue.h"
#include "world/instances/World_Instance.h"

namespace {

// Keeps a table of grids of free and blocked cells and finds shortest paths across them. A search
// writes its distances into the grid's own cells, the trace walks them back from goal to start to
// build the path, and FindPath then turns them back into free cells. That works only while the
// free and blocked values are not positive. Scripts name a grid by its index in the table, and the
// functions at the end check that index before they touch a grid. The search queue is shared, so
// one search must end before another begins.
constexpr uint32_t kBlockedColour = 255;    // red
constexpr uint32_t kFreeColour = 0x008000;  // green
constexpr float kPointSpeed = 100;

// A destroyed grid leaves a null entry, so the indices of the others do not move.
std::vector<std::unique_ptr<CGrid>> g_Grids;

// The search queue, shared by every grid: a ring of cell indices whose
// capacity is a power of two, doubled (keeping the order) when it is full.
class CCellQueue {
public:
    // Keeps the ring's memory, so that later searches need not grow it again.
    void Clear() { m_head = m_tail = m_count = 0; }
    bool Empty() const { return m_count == 0; }
    // The new ring has size 0 and count 0, which counts as full, so the first push allocates
    // before the mask is used.
    void Push(int32_t cell) {
        if (m_count == m_ring.size()) Grow();
        m_ring[m_tail] = cell;
        m_tail = (m_tail + 1) & (m_ring.size() - 1);
        ++m_count;
    }
    // Must not be called on an empty queue: nothing here checks the count.
    int32_t Pop() {
        const int32_t cell = m_ring[m_head];
        m_head = (m_head + 1) & (m_ring.size() - 1);
        --m_count;
        return cell;
    }
    void Free() {
        m_ring.clear();
        m_ring.shrink_to_fit();
        Clear();
    }

private:
    // Unrolls the ring so the oldest entry lands at 0. With 4096 entries and the head at 10, entry
    // 4086 is read from slot 0; afterwards the head is 0 and the tail 4096. For an empty ring the
    // loop does not run, so the mask of size 0 is never used.
    void Grow() {
        std::vector<int32_t> larger(m_ring.empty() ? kInitial : m_ring.size() * 2);
        for (size_t i = 0; i < m_count; ++i) larger[i] = m_ring[(m_head + i) & (m_ring.size() - 1)];
        m_ring = std::move(larger);
        m_head = 0;
        m_tail = m_count;
    }

    static constexpr size_t kInitial = 4096;
    std::vector<int32_t> m_ring;
    size_t m_head = 0, m_tail = 0, m_count = 0;
};

CCellQueue g_SearchQueue;

// The neighbour directions, as steps in h and v.
struct SStep {
    int32_t dh, dv;
};
constexpr SStep kLeft{-1, 0}, kRight{1, 0}, kUp{0, -1}, kDown{0, 1};
constexpr SStep kSides[] = {kLeft, kRight, kUp, kDown};

}  // namespace

CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth, int32_t cellheight)
    : m_left(left),
      m_top(top),
      m_cellwidth(cellwidth),
      m_cellheight(cellheight),
      m_hcells(hcells),
      m_vcells(vcells),
      m_cells(size_t(hcells) * size_t(vcells), kFree) {}

void CGrid::Fill(int32_t value) { std::fill(m_cells.begin(), m_cells.end(), value); }

// Takes the ends in either order and clamps them so that a range past the right edge comes out
// empty, with first above last. With left 0, width 32 and 10 columns, 400 to 500 gives 12 and 15,
// clamped to first 10 and last 9, and the callers' loops do nothing.
void CGrid::ColumnRange(int64_t x1, int64_t x2, int32_t& first, int32_t& last) const {
    const int64_t a = (std::min(x1, x2) - m_left) / m_cellwidth;
    const int64_t b = (std::max(x1, x2) - m_left) / m_cellwidth;
    first = int32_t(std::clamp<int64_t>(a, 0, m_hcells));
    last = int32_t(std::clamp<int64_t>(b, -1, m_hcells - 1));
}

void CGrid::RowRange(int64_t y1, int64_t y2, int32_t& first, int32_t& last) const {
    const int64_t a = (std::min(y1, y2) - m_top) / m_cellheight;
    const int64_t b = (std::max(y1, y2) - m_top) / m_cellheight;
    first = int32_t(std::clamp<int64_t>(a, 0, m_vcells));
    last = int32_t(std::clamp<int64_t>(b, -1, m_vcells - 1));
}

void CGrid::SetRectangle(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t value) {
    int32_t h1, h2, v1, v2;
    ColumnRange(x1, x2, h1, h2);
    RowRange(y1, y2, v1, v2);
    for (int32_t h = h1; h <= h2; ++h)
        for (int32_t v = v1; v <= v2; ++v) Cell(h, v) = value;
}

// Without precise, every cell under the bounding box is blocked; with it, the box only picks the
// cells whose rectangles are tested against the instance.
void CGrid::AddInstance(CGameInstance* instance, bool precise) {
    const SInstanceBox& box = instance->GetBoundingBox();
    int32_t h1, h2, v1, v2;
    ColumnRange(box.left, box.right, h1, h2);
    RowRange(box.top, box.bottom, v1, v2);
    for (int32_t h = h1; h <= h2; ++h) {
        for (int32_t v = v1; v <= v2; ++v) {
            int32_t& cell = Cell(h, v);
            if (!precise) {
                cell = kBlocked;
                continue;
            }
            // A blocked cell cannot change any more, so the collision test is spared.
            if (cell == kBlocked) continue;
            const int64_t x = int64_t(m_left) + int64_t(h) * m_cellwidth;
            const int64_t y = int64_t(m_top) + int64_t(v) * m_cellheight;
            // The rectangle ends one pixel short of the next cell: a cell 32 wide at x 64 is
            // tested from 64 to 95.
            if (instance->CollisionRectangle(float(x), float(y), float(x + m_cellwidth - 1),
                                             float(y + m_cellheight - 1), true))
                cell = kBlocked;
        }
    }
}

bool CGrid::CellOf(int64_t x, int64_t y, int32_t& index) const {
    const int64_t h = x - m_left, v = y - m_top;
    // The signs are checked before dividing, because division rounds toward zero and would put -5
    // in cell 0. The products are taken in 64 bits so that a large grid cannot overflow them.
    if (h < 0 || v < 0 || h >= int64_t(m_cellwidth) * m_hcells || v >= int64_t(m_cellheight) * m_vcells) return false;
    // Cells are stored column by column: with 10 rows and cells of 32, a point 70 right and 40
    // down is in column 2, row 1, index 21.
    index = int32_t(h / m_cellwidth) * m_vcells + int32_t(v / m_cellheight);
    return m_cells[size_t(index)] != kBlocked;
}

// A diagonal move from the cell at index by (dh, dv) runs past two side
// cells; it is open when neither is blocked, so no path squeezes between two
// cells that touch only at a corner.
bool CGrid::DiagonalOpen(int32_t index, int32_t dh, int32_t dv) const {
    // There is no bounds check: the caller must know that the diagonal cell is inside the grid,
    // which puts both side cells inside as well.
    return m_cells[size_t(index + dh * m_vcells)] != kBlocked && m_cells[size_t(index + dv)] != kBlocked;
}

// Marks each reached cell with its distance from the start plus 1. The
// diagonal moves come after the four sides, each only where both of its side
// cells are open.
bool CGrid::Search(int32_t start, int32_t goal, bool allowdiag) {
    // The order here does not affect the path: a cell's distance is the same whichever neighbour
    // reaches it first, and Trace goes by distances alone.
    constexpr SStep kDiagonals[] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};  // down-left, up-left, down-right, up-right
    g_SearchQueue.Clear();
    m_cells[size_t(start)] = 1;
    g_SearchQueue.Push(start);
    while (!g_SearchQueue.Empty()) {
        const int32_t index = g_SearchQueue.Pop();
        // The queue hands out cells in order of distance, so the goal arrives with its fewest
        // moves, a diagonal counting as one move like a side. Every cell nearer than the goal has
        // been marked by then, which is what Trace needs.
        if (index == goal) return true;
        const int32_t h = index / m_vcells, v = index % m_vcells;
        const int32_t next = m_cells[size_t(index)] + 1;
        auto visit = [&](SStep s) {
            const int32_t n = index + s.dh * m_vcells + s.dv;
            // Passes over blocked cells and those already reached, so each cell enters the queue
            // at most once and keeps its smallest distance.
            if (m_cells[size_t(n)] != kFree) return;
            m_cells[size_t(n)] = next;
            g_SearchQueue.Push(n);
        };
        // The check is made on column and row, not on the index: one below the last row, the index
        // would be a valid one, the top cell of the next column.
        for (const SStep s : kSides)
            if (Contains(int64_t(h) + s.dh, int64_t(v) + s.dv)) visit(s);
        if (!allowdiag) continue;
        for (const SStep s : kDiagonals)
            if (Contains(int64_t(h) + s.dh, int64_t(v) + s.dv) && DiagonalOpen(index, s.dh, s.dv)) visit(s);
    }
    return false;
}

// From the goal cell back to the start, each time to a neighbour one nearer
// (the sides left, right, up, down first, then the open diagonals
// down-left, down-right, up-left, up-right), then reversed.
void CGrid::Trace(CPath* path, int32_t start, int32_t goal, int32_t xstart, int32_t ystart, int32_t xgoal,
                  int32_t ygoal, bool allowdiag) const {
    // This order chooses among equally short routes, so changing it changes the paths that come
    // out.
    constexpr SStep kDiagonals[] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    std::vector<SPathPoint> points;
    // The path ends at the exact goal and start positions and uses cell centres only between them.
    // When both lie in one cell, it is just these two points.
    points.push_back({float(xgoal), float(ygoal), kPointSpeed});
    int32_t index = goal;
    while (index != start) {
        const int32_t h = index / m_vcells, v = index % m_vcells;
        const int32_t nearer = m_cells[size_t(index)] - 1;
        int32_t found = -1;
        auto consider = [&](SStep s, bool diagonal) {
            // The first neighbour that fits wins; later ones are turned away here.
            if (found >= 0 || !Contains(int64_t(h) + s.dh, int64_t(v) + s.dv)) return;
            if (diagonal && !DiagonalOpen(index, s.dh, s.dv)) return;
            const int32_t n = index + s.dh * m_vcells + s.dv;
            if (m_cells[size_t(n)] == nearer) found = n;
        };
        for (const SStep s : kSides) consider(s, false);
        // Must be the same setting the search ran with: without diagonals, a cell reached by one
        // may have no side neighbour that is one nearer.
        if (allowdiag)
            for (const SStep s : kDiagonals) consider(s, true);
        if (found < 0) break;  // cannot happen for a cell the search reached
        index = found;
        // Leaves before the centre of the start cell is added, since the exact start position
        // takes its place.
        if (index == start) break;
        const int64_t ch = index / m_vcells, cv = index % m_vcells;
        // The centre of the cell: column 2 of width 32 with left at 0 gives 64 + 16 = 80.
        points.push_back({float(m_left + ch * m_cellwidth + m_cellwidth / 2),
                          float(m_top + cv * m_cellheight + m_cellheight / 2), kPointSpeed});
    }
    points.push_back({float(xstart), float(ystart), kPointSpeed});
    std::reverse(points.begin(), points.end());
    path->Clear();
    path->SetKind(PATH_STRAIGHT);
    path->SetClosed(false);
    path->SetPoints(std::move(points));
}

bool CGrid::FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowdiag) {
    g_SearchQueue.Clear();
    int32_t start, goal;
    // Nothing has been marked yet, so there is nothing to undo. An end outside the grid or in a
    // blocked cell means no path.
    if (!CellOf(xstart, ystart, start) || !CellOf(xgoal, ygoal, goal)) return false;
    const bool found = Search(start, goal, allowdiag);
    if (found) Trace(path, start, goal, xstart, ystart, xgoal, ygoal, allowdiag);
    // Runs after Trace, which still reads the distances, and after a failed search too, since
    // leftover marks would look like reached cells to the next one. The path object is left as it
    // was when no route is found.
    for (int32_t& cell : m_cells)
        if (cell > 0) cell = kFree;
    return found;
}

void CGrid::Draw() const {
    for (int32_t h = 0; h < m_hcells; ++h) {
        for (int32_t v = 0; v < m_vcells; ++v) {
            const uint32_t c = Cell(h, v) == kBlocked ? kBlockedColour : kFreeColour;
            const float x = float(int64_t(m_left) + int64_t(h) * m_cellwidth);
            const float y = float(int64_t(m_top) + int64_t(v) * m_cellheight);
            GR_Draw_RectangleColour(x, y, float(x + m_cellwidth), float(y + m_cellheight), c, c, c, c, false);
        }
    }
}

// ---- the grid table ----

int32_t Motion_GridCreate(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth,
                          int32_t cellheight) {
    // Cell sizes of at least 1 also keep the divisions in the grid's methods from dividing by
    // zero.
    if (hcells < 1 || vcells < 1 || cellwidth < 1 || cellheight < 1) {
        Code_ReportRuntimeError("mp_grid_create: cell counts and cell sizes must be at least 1", false);
        return -1;
    }
    // Multiplied in 64 bits: 65536 x 65536 does not fit in 32 and could slip under the limit.
    if (int64_t(hcells) * vcells > CGrid::kMaxCells) {
        Code_ReportRuntimeError(
            ("mp_grid_create: a grid of " + std::to_string(hcells) + " x " + std::to_string(vcells) +
             " cells is more than the " + std::to_string(CGrid::kMaxCells) + " cells a grid may have")
                .c_str(),
            false);
        return -1;
    }
    auto grid = std::make_unique<CGrid>(left, top, hcells, vcells, cellwidth, cellheight);
    // The first emptied slot is used again, so an index kept from a destroyed grid may come to
    // name a new one.
    const auto slot = std::find(g_Grids.begin(), g_Grids.end(), nullptr);
    if (slot != g_Grids.end()) {
        *slot = std::move(grid);
        return int32_t(slot - g_Grids.begin());
    }
    g_Grids.push_back(std::move(grid));
    return int32_t(g_Grids.size()) - 1;
}

// Null for an index out of range or a destroyed grid; the functions below rely on this for their
// checks.
CGrid* Motion_GetGrid(int32_t index) {
    return index >= 0 && size_t(index) < g_Grids.size() ? g_Grids[size_t(index)].get() : nullptr;
}

void Motion_GridDestroy(int32_t index) {
    if (Motion_GetGrid(index) != nullptr) g_Grids[size_t(index)].reset();
}

void Motion_GridClearAll(int32_t index) {
    if (CGrid* grid = Motion_GetGrid(index)) grid->Fill(CGrid::kFree);
}

namespace {

// A missing grid or a cell outside it is ignored without an error.
void SetCell(int32_t index, int32_t h, int32_t v, int32_t value) {
    CGrid* grid = Motion_GetGrid(index);
    if (grid != nullptr && grid->Contains(h, v)) grid->Cell(h, v) = value;
}

}  // namespace

void Motion_GridClearCell(int32_t index, int32_t h, int32_t v) { SetCell(index, h, v, CGrid::kFree); }
void Motion_GridAddCell(int32_t index, int32_t h, int32_t v) { SetCell(index, h, v, CGrid::kBlocked); }

// Gives -1 when the grid or the cell does not exist.
int32_t Motion_GridGetCell(int32_t index, int32_t h, int32_t v) {
    const CGrid* grid = Motion_GetGrid(index);
    return grid != nullptr && grid->Contains(h, v) ? grid->Cell(h, v) : -1;
}

// The corners are room positions, not cell numbers, and may come in any order.
void Motion_GridClearRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* grid = Motion_GetGrid(index)) grid->SetRectangle(x1, y1, x2, y2, CGrid::kFree);
}

void Motion_GridAddRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* grid = Motion_GetGrid(index)) grid->SetRectangle(x1, y1, x2, y2, CGrid::kBlocked);
}

void Motion_GridAddInstance(int32_t index, CGameInstance* instance, bool precise) {
    CGrid* grid = Motion_GetGrid(index);
    if (grid != nullptr && instance != nullptr) grid->AddInstance(instance, precise);
}

// False covers a missing grid or path as well as a goal that cannot be reached.
bool Motion_GridPath(int32_t index, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                     bool allowdiag) {
    CGrid* grid = Motion_GetGrid(index);
    return grid != nullptr && path != nullptr && grid->FindPath(path, xstart, ystart, xgoal, ygoal, allowdiag);
}

void Motion_GridDraw(int32_t index) {
    if (const CGrid* grid = Motion_GetGrid(index)) grid->Draw();
}

void Motion_GridToDSGrid(int32_t index, int32_t dsgrid) {
    const CGrid* grid = Motion_GetGrid(index);
    CDS_Grid* target = DS_GetGrid(dsgrid);
    if (grid == nullptr || target == nullptr) {
        Code_ReportRuntimeError("Invalid source or destination grid", false);
        return;
    }
    // The sizes must match exactly, so the copy below needs no bounds checks of its own.
    if (grid->HCells() != target->Width() || grid->VCells() != target->Height()) {
        Code_ReportRuntimeError("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
        return;
    }
    for (int32_t v = 0; v < grid->VCells(); ++v) {
        for (int32_t h = 0; h < grid->HCells(); ++h) {
            // The target gets -1 for a blocked cell and 0 for any other, whatever values the grid
            // itself uses.
            const SValue value = SValue_Real(grid->Cell(h, v) == CGrid::kBlocked ? -1.0 : 0.0);
            target->SetCell(h, v, &value);
        }
    }
}

// Ends every grid at once, so pointers from Motion_GetGrid are dead and new indices start from 0
// again. The queue allocates anew at the next search.
void Motion_GridFreeAll() {
    g_Grids.clear();
    g_Grids.shrink_to_fit();
    g_SearchQueue.Free();
}
