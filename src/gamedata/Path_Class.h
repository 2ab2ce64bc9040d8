// A path (`CPath`): control points, each a position and a speed factor,
// joined by straight lines or smoothed into a curve, open or closed. From
// them the path keeps a list of computed points with the distance travelled
// along the path at each, so that any fraction of its length turns into a
// position and a speed at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CDataView;

struct SPathPoint {
    float x = 0, y = 0;
    float speed = 0;  // percent; 100 = the instance's own path speed
};

struct SPathComputed {
    float x = 0, y = 0, speed = 0;
    float distance = 0;  // from the start along the computed points
};

// Kinds of path; any value but smooth joins the points by straight lines.
enum EPathKind : int32_t { PATH_STRAIGHT = 0, PATH_SMOOTH = 1 };

class CPath {
public:
    // The most computed points a path may have; a path read from a file
    // that would need more is refused (its precision is not limited there).
    static constexpr size_t kMaxComputedPoints = size_t(1) << 20;

    CPath() { Compute(); }
    virtual ~CPath() = default;
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    // Reads a PATH entry at a file offset; false (failure recorded in the
    // view) when it lies outside the file or is too detailed to compute.
    bool LoadFromChunk(CDataView& view, uint32_t entryOffset);
    // Copies kind, closed flag, precision and control points.
    void Assign(const CPath& other);
    void Clear();

    // The control point, or points of zeros for an index outside.
    const SPathPoint& GetPoint(int index) const;
    int AddPoint(float x, float y, float speed);
    // Index 0 to the count; any other index does nothing.
    void InsertPoint(int index, float x, float y, float speed);
    void ChangePoint(int index, float x, float y, float speed);
    void DeletePoint(int index);
    // Appends copies of the other path's control points.
    void Append(const CPath* other);
    // Replaces every control point at once (the path is computed one time).
    void SetPoints(std::vector<SPathPoint> points);

    // The position and point speed at fraction t (0 start, 1 end) of the
    // length; an empty path gives (0, 0) and speed 100.
    void GetPosition(float t, float& x, float& y, float& speed) const;
    float GetX(float t) const;
    float GetY(float t) const;
    float GetSpeed(float t) const;

    float GetLength() const { return m_length; }
    int GetPointCount() const { return int(m_points.size()); }
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    int GetComputedCount() const { return int(m_computed.size()); }
    const SPathComputed& GetComputed(int index) const { return m_computed[size_t(index)]; }

    // Values above 1 (as unsigned) become straight.
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Limited to 0..8.
    void SetPrecision(int32_t precision);

    // The centre of the control points' bounding box ((0, 0) when empty).
    void GetCentre(float& x, float& y) const;
    void Shift(float dx, float dy);
    void Reverse();
    // Mirror negates x, Flip negates y, Rotate (degrees) and Rescale act,
    // each relative to the centre.
    void Mirror();
    void Flip();
    void Rotate(float degrees);
    void Rescale(float sx, float sy);

    // Draws the path as a line in the draw colour, one segment per 4 units
    // of length: at its own place when absolute (then offset by (x, y)),
    // otherwise moved so that it starts at (x, y).
    void Draw(float x, float y, bool absolute) const;

private:
    // Rebuilds the computed points, the distances and the length; false when
    // the computed points would pass kMaxComputedPoints (the list then ends
    // early).
    bool Compute();
    void ComputeStraight();
    void ComputeSmooth();
    void Subdivide(int32_t depth, SPathPoint p1, SPathPoint p2, SPathPoint p3);
    void AddComputed(const SPathPoint& p);

    std::vector<SPathPoint> m_points;
    std::vector<SPathComputed> m_computed;
    int32_t m_kind = PATH_STRAIGHT;
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0;
    bool m_overflow = false;
};
