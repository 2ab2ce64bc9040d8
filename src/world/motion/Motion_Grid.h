// Motion-planning grids: rectangles of free (0) and blocked (-1) cells laid
// over the room, searched breadth-first for a path of cell centres. Grids
// live in a table addressed by index; every operation on an index outside
// the table or on a destroyed grid does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CGameInstance;
class CPath;

class CGrid {
public:
    static constexpr int32_t kFree = 0;
    static constexpr int32_t kBlocked = -1;
    // The most cells one grid may have (64 MB of cells).
    static constexpr int64_t kMaxCells = int64_t(1) << 24;

    // Every cell free. The sizes must be at least 1 and the cell count at
    // most kMaxCells (Motion_GridCreate checks this).
    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth, int32_t cellheight);
    virtual ~CGrid() = default;

    bool Contains(int64_t h, int64_t v) const { return h >= 0 && h < m_hcells && v >= 0 && v < m_vcells; }
    // Cell (h, v) lies at index h * vcells + v.
    int32_t& Cell(int32_t h, int32_t v) { return m_cells[size_t(h) * size_t(m_vcells) + size_t(v)]; }
    int32_t Cell(int32_t h, int32_t v) const { return m_cells[size_t(h) * size_t(m_vcells) + size_t(v)]; }
    void Fill(int32_t value);
    // Sets the cells that the room rectangle (x1, y1)-(x2, y2) covers.
    void SetRectangle(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t value);
    // Blocks the cells under the instance's bounding box; with precise only
    // the free ones whose area collides precisely with the instance.
    void AddInstance(CGameInstance* instance, bool precise);
    // Breadth-first search from the start point's cell to the goal point's
    // cell; on success the path becomes the start point, the centres of the
    // cells between and the goal point (straight, open, speed 100). False
    // (path unchanged) when either point is outside or blocked or no way exists.
    bool FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowdiag);
    // Each cell as a filled rectangle, red when blocked, green when free.
    void Draw() const;

    int32_t Left() const { return m_left; }
    int32_t Top() const { return m_top; }
    int32_t HCells() const { return m_hcells; }
    int32_t VCells() const { return m_vcells; }
    int32_t CellWidth() const { return m_cellwidth; }
    int32_t CellHeight() const { return m_cellheight; }

private:
    // The cell column (row) of a room coordinate, truncated toward zero and
    // limited to the grid.
    void ColumnRange(int64_t x1, int64_t x2, int32_t& first, int32_t& last) const;
    void RowRange(int64_t y1, int64_t y2, int32_t& first, int32_t& last) const;
    bool CellOf(int64_t x, int64_t y, int32_t& index) const;
    bool Search(int32_t start, int32_t goal, bool allowdiag);
    void Trace(CPath* path, int32_t start, int32_t goal, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
               bool allowdiag) const;
    bool DiagonalOpen(int32_t index, int32_t dh, int32_t dv) const;

    int32_t m_left, m_top;
    int32_t m_cellwidth, m_cellheight;
    int32_t m_hcells, m_vcells;
    std::vector<int32_t> m_cells;
};

// The grid table. Create answers the new index (the lowest empty slot, else
// a new one), or -1 with a non-fatal runtime error for sizes below 1 or too
// many cells.
int32_t Motion_GridCreate(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth,
                          int32_t cellheight);
// The grid, or null for an index that names none.
CGrid* Motion_GetGrid(int32_t index);
void Motion_GridDestroy(int32_t index);
void Motion_GridClearAll(int32_t index);
void Motion_GridClearCell(int32_t index, int32_t h, int32_t v);
void Motion_GridAddCell(int32_t index, int32_t h, int32_t v);
// -1 for a bad index or a cell outside.
int32_t Motion_GridGetCell(int32_t index, int32_t h, int32_t v);
void Motion_GridClearRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Motion_GridAddRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Motion_GridAddInstance(int32_t index, CGameInstance* instance, bool precise);
bool Motion_GridPath(int32_t index, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                     bool allowdiag);
void Motion_GridDraw(int32_t index);
// Copies the cells into the ds_grid of the same size; non-fatal runtime
// errors for a missing grid or a size that differs.
void Motion_GridToDSGrid(int32_t index, int32_t dsgrid);
// Deletes every grid and frees the table and the search queue (shut-down).
void Motion_GridFreeAll();
