// The ds_grid container: width x height script values, cell (x, y) at
// x + y * width. Beside single cells it works on rectangles and disks of
// cells (set, add, multiply, sum, mean, largest, smallest, search), copies a
// rectangle of one grid onto another (or onto itself), sorts its rows,
// shuffles, resizes and copies whole grids. Rectangles, disks and searches
// visit cells by columns: x in the outer loop, y in the inner loop.
#pragma once

#include <cstdint>

#include "value/SValue.h"

enum EGridOp : int32_t {
    GRID_OP_SET = 1,
    GRID_OP_ADD = 2,
    GRID_OP_MULTIPLY = 3,
};

// Applies one operation to one cell. Set stores a copy of the value. Add sums
// two reals and joins two strings; any other pair is a set. Multiply
// multiplies two reals and leaves any other pair unchanged.
void DS_ApplyOp(int32_t op, SValue* cell, const SValue* value);

class CDS_Grid {
public:
    // A size that SizeAllowed refuses gives a 0 x 0 grid.
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Neither dimension negative, and the cells fit one memory block.
    static bool SizeAllowed(int64_t width, int64_t height);

    // Releases every cell, then makes every cell real 0. False (and the grid
    // unchanged) for a size that SizeAllowed refuses.
    bool SetSize(int32_t width, int32_t height);
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // The cell, or null outside the grid.
    SValue* GetCell(int32_t x, int32_t y);
    const SValue* GetCell(int32_t x, int32_t y) const;
    // Stores a copy of the value; false (nothing stored) outside the grid.
    bool SetCell(int32_t x, int32_t y, const SValue* value);
    // Add or multiply one cell; outside the grid the output console gets
    // "Grid <id>, index out of bounds writing ..." and nothing changes.
    bool ApplyToCell(int32_t id, int32_t op, int32_t x, int32_t y, const SValue* value);
    void Clear(const SValue* value);
    // Copying a grid onto itself changes nothing.
    void Copy(const CDS_Grid* source);
    // Keeps the cells that lie inside both sizes; false for a refused size.
    bool Resize(int32_t width, int32_t height);
    // Sorts the rows by the cells of one column, +1 ascending, -1 descending.
    void Sort(int32_t column, int32_t direction);
    void Shuffle();

    // Rectangles: two corners in any order, each rounded to the nearest
    // integer; the part inside the grid is covered.
    void ApplyToRegion(int32_t op, double x1, double y1, double x2, double y2, const SValue* value);
    double GetSum(double x1, double y1, double x2, double y2) const;
    double GetMean(double x1, double y1, double x2, double y2) const;
    // The result is set to real 0, then to a copy of the largest (smallest)
    // covered cell among those of the first covered cell's kind.
    void GetMax(double x1, double y1, double x2, double y2, SValue* result) const;
    void GetMin(double x1, double y1, double x2, double y2, SValue* result) const;
    bool ValueExists(double x1, double y1, double x2, double y2, const SValue* value) const;
    int32_t ValueX(double x1, double y1, double x2, double y2, const SValue* value) const;
    int32_t ValueY(double x1, double y1, double x2, double y2, const SValue* value) const;

    // Disks: the cells whose centre lies within the radius of (xm, ym).
    void ApplyToDisk(int32_t op, double xm, double ym, double r, const SValue* value);
    double GetDiskSum(double xm, double ym, double r) const;
    double GetDiskMean(double xm, double ym, double r) const;
    void GetDiskMax(double xm, double ym, double r, SValue* result) const;
    void GetDiskMin(double xm, double ym, double r, SValue* result) const;
    bool ValueDiskExists(double xm, double ym, double r, const SValue* value) const;
    int32_t ValueDiskX(double xm, double ym, double r, const SValue* value) const;
    int32_t ValueDiskY(double xm, double ym, double r, const SValue* value) const;

    // Applies the source's rectangle (x1, y1)-(x2, y2) to this grid with its
    // first cell at (xpos, ypos), clipped to both grids. The source may be
    // this grid, the two rectangles overlapping.
    void ApplyGridRegion(int32_t op, const CDS_Grid* source, double x1, double y1, double x2, double y2, double xpos,
                         double ypos);

    // Text form (magic 601).
    void Write(SValue* result) const;
    bool Read(const char* text, bool legacy);

    const SValue* Cells() const { return m_cells; }

private:
    struct SSpan {
        int32_t x0, x1, y0, y1;  // inclusive; empty when x0 > x1 or y0 > y1
    };
    SSpan Rect(double x1, double y1, double x2, double y2) const;
    SSpan DiskBox(double xm, double ym, double r) const;
    template <typename F>
    bool VisitRect(double x1, double y1, double x2, double y2, F&& f) const;
    template <typename F>
    bool VisitDisk(double xm, double ym, double r, F&& f) const;
    void Extreme(bool rect, double a, double b, double c, double d, int wanted, SValue* result) const;

    SValue* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
