// The path record: control points, the computed curve and its lengths.
#include "gamedata/Path_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "gamedata/GameData_View.h"

namespace {

// Speed is averaged like a coordinate, so it changes gradually along a smooth curve.
SPathPoint Mid(const SPathPoint& a, const SPathPoint& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

// Squared, to save the root; limits compared with it are squared too, so 4 units become 16.
float Distance2(const SPathPoint& a, const SPathPoint& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// GetPoint hands out a reference to this for a bad index, so it must outlive the call.
const SPathPoint kNoPoint{};

// Deeper refinement than this changes no float coordinate any more; it also
// bounds the recursion for a file's precision and for points at infinity.
constexpr int32_t kMaxSubdivideDepth = 64;

}  // namespace

// ---- computing the curve ----

void CPath::AddComputed(const SPathPoint& p) {
    // At the cap the points so far are kept, Subdivide stops on the flag and Compute returns
    // false.
    if (m_computed.size() >= kMaxComputedPoints) {
        m_overflow = true;
        return;
    }
    m_computed.push_back({p.x, p.y, p.speed, 0});
}

void CPath::ComputeStraight() {
    for (const SPathPoint& p : m_points) AddComputed(p);
    // The start is repeated as the end, so the closing edge counts towards the length.
    if (m_closed && !m_points.empty()) AddComputed(m_points.front());
}

// The points of a quadratic curve from p1 to p3 with control point p2, p1
// and p3 themselves left out; refined only where the control points lie
// more than 4 units apart, at most `depth` levels deep.
void CPath::Subdivide(int32_t depth, SPathPoint p1, SPathPoint p2, SPathPoint p3) {
    // The left half recurses while the right half is handled by looping, so `done` counts the
    // levels already used. A depth of 0 or less adds nothing.
    for (int32_t done = 0; done < depth && !m_overflow; ++done) {
        // The curve's point at its halfway parameter: x values 0, 8 and 8 give (0 + 16 + 8) / 4 =
        // 6.
        const SPathPoint q{(p1.x + 2 * p2.x + p3.x) / 4, (p1.y + 2 * p2.y + p3.y) / 4,
                           (p1.speed + 2 * p2.speed + p3.speed) / 4};
        // The left half goes before q to keep the points in travel order. For x values 0, 8, 16 on
        // a level line, depth 1 adds only 8, and depth 2 adds 4, 8, 12.
        if (Distance2(p1, p2) > 16) Subdivide(depth - done - 1, p1, Mid(p1, p2), q);
        AddComputed(q);
        if (Distance2(p2, p3) <= 16) break;
        // What remains is the right half, from q to the unchanged p3.
        p1 = q;
        p2 = Mid(p2, p3);
    }
}

// Each piece runs from the middle of one edge to the middle of the next, pulled towards the
// control point between them. An open path also gets its two end points exactly.
void CPath::ComputeSmooth() {
    const size_t n = m_points.size();
    if (n == 0) return;
    if (!m_closed) AddComputed(m_points[0]);
    // With 4 points an open path has pieces around points 1 and 2, and a closed one around 1, 2, 3
    // and 0 by the remainder. The test for 2 keeps the unsigned n - 2 from wrapping.
    const size_t last = m_closed ? n : (n >= 2 ? n - 2 : 0);
    for (size_t i = 1; i <= last; ++i) {
        const SPathPoint& a = m_points[(i - 1) % n];
        const SPathPoint& b = m_points[i % n];
        const SPathPoint& c = m_points[(i + 1) % n];
        // A precision loaded from a file has not been through SetPrecision's range of 0 to 8,
        // hence the limit here.
        Subdivide(std::min(m_precision, kMaxSubdivideDepth), Mid(a, b), b, Mid(b, c));
    }
    if (m_closed) {
        // With a precision of 0 the pieces add nothing, so there may be no first point to repeat.
        // Where there is one, it is the curve's own start, not a control point.
        if (!m_computed.empty()) {
            const SPathComputed first = m_computed.front();
            AddComputed({first.x, first.y, first.speed});
        }
    } else {
        AddComputed(m_points[n - 1]);
    }
}

// Rebuilds the curve and its running distances from the control points, so every change to points,
// kind, closing or precision must end here. Points (0,0), (3,4), (3,10) on a straight path get
// distances 0, 5 and 11, and the length is 11.
bool CPath::Compute() {
    m_computed.clear();
    m_overflow = false;
    if (m_kind == PATH_SMOOTH)
        ComputeSmooth();
    else
        ComputeStraight();
    m_length = 0;
    for (size_t i = 1; i < m_computed.size(); ++i) {
        const float dx = m_computed[i].x - m_computed[i - 1].x, dy = m_computed[i].y - m_computed[i - 1].y;
        m_length += std::sqrt(dx * dx + dy * dy);
        m_computed[i].distance = m_length;
    }
    return !m_overflow;
}

// ---- reading and copying ----

bool CPath::LoadFromChunk(CDataView& view, uint32_t entryOffset) {
    uint32_t kind, closed, precision, count;
    // The fields start 4 bytes into the entry. Adding in 64 bits keeps an offset near the 32-bit
    // limit from wrapping to the file's start.
    if (!view.U32(uint64_t(entryOffset) + 4, kind) || !view.U32(uint64_t(entryOffset) + 8, closed) ||
        !view.U32(uint64_t(entryOffset) + 12, precision) || !view.U32(uint64_t(entryOffset) + 16, count))
        return false;
    const uint64_t first = uint64_t(entryOffset) + 20;
    // At 12 bytes a point, the count is held to the file's size before the vector grows to it.
    if (!view.InRange(first, uint64_t(count) * 12)) return view.Fail(first, "path points run past the end of the file");
    // The kind is stored as read; Compute treats anything but PATH_SMOOTH as straight.
    m_kind = int32_t(kind);
    m_closed = closed != 0;
    m_precision = int32_t(precision);
    m_points.resize(count);
    const uint8_t* p = view.Base() + first;
    for (uint32_t i = 0; i < count; ++i, p += 12) {
        float v[3];
        std::memcpy(v, p, sizeof v);  // little-endian float32 fields on a little-endian host
        m_points[i] = {v[0], v[1], v[2]};
    }
    if (!Compute()) return view.Fail(entryOffset, "path too detailed to compute (precision too high)");
    return true;
}

void CPath::Assign(const CPath& other) {
    if (&other == this) return;
    m_kind = other.m_kind;
    m_closed = other.m_closed;
    m_precision = other.m_precision;
    m_points = other.m_points;
    // The curve is computed afresh from the copied settings instead of being copied.
    Compute();
}

void CPath::Clear() {
    m_points.clear();
    // clear() alone keeps the capacity; this asks for the memory back.
    m_points.shrink_to_fit();
    Compute();
}

// ---- control points ----

const SPathPoint& CPath::GetPoint(int index) const {
    return index >= 0 && size_t(index) < m_points.size() ? m_points[size_t(index)] : kNoPoint;
}

int CPath::AddPoint(float x, float y, float speed) {
    m_points.push_back({x, y, speed});
    Compute();
    return int(m_points.size()) - 1;
}

void CPath::SetPoints(std::vector<SPathPoint> points) {
    m_points = std::move(points);
    Compute();
}

void CPath::InsertPoint(int index, float x, float y, float speed) {
    // An index equal to the size is accepted and appends; ChangePoint and DeletePoint refuse it.
    if (index < 0 || size_t(index) > m_points.size()) return;
    m_points.insert(m_points.begin() + index, {x, y, speed});
    Compute();
}

void CPath::ChangePoint(int index, float x, float y, float speed) {
    if (index < 0 || size_t(index) >= m_points.size()) return;
    m_points[size_t(index)] = {x, y, speed};
    Compute();
}

void CPath::DeletePoint(int index) {
    if (index < 0 || size_t(index) >= m_points.size()) return;
    m_points.erase(m_points.begin() + index);
    Compute();
}

void CPath::Append(const CPath* other) {
    if (other == nullptr || other->m_points.empty()) return;
    const std::vector<SPathPoint> copy = other->m_points;  // the other may be this path
    m_points.insert(m_points.end(), copy.begin(), copy.end());
    Compute();
}

// ---- positions ----

void CPath::GetPosition(float t, float& x, float& y, float& speed) const {
    // These values stand when the path has no computed points.
    x = 0;
    y = 0;
    speed = 100;
    const size_t count = m_computed.size();
    if (count == 0) return;
    const SPathComputed* p = m_computed.data();
    // A path of length 0 has no distance to search by, so its first point answers for every t.
    if (count == 1 || m_length == 0 || t <= 0) {
        x = p[0].x, y = p[0].y, speed = p[0].speed;
        return;
    }
    if (t >= 1) {
        x = p[count - 1].x, y = p[count - 1].y, speed = p[count - 1].speed;
        return;
    }
    // t is a share of the length, not of the point count, so equal steps in t cover equal
    // distances along the curve.
    const float d = m_length * t;
    // The first i with d below the distance of point i + 1, at most count - 2;
    // the distances never decrease, so a binary search finds it.
    const SPathComputed* after =
        std::upper_bound(p + 1, p + count - 1, d, [](float v, const SPathComputed& c) { return v < c.distance; });
    // The search leaves out the last point, so i + 1 stays valid. With distances 0, 5, 11 and t =
    // 0.5, d is 5.5 and i is 1.
    const size_t i = size_t(after - p) - 1;
    const SPathComputed& a = p[i];
    const SPathComputed& b = p[i + 1];
    x = a.x, y = a.y, speed = a.speed;
    // Coinciding points share a distance and would divide by zero; the first of them is used as it
    // is.
    if (b.distance != a.distance) {
        // Continuing with d = 5.5 between 5 and 11, f is about 0.083, so a y going from 4 to 10
        // gives 4.5.
        const float f = (d - a.distance) / (b.distance - a.distance);
        x += (b.x - a.x) * f;
        y += (b.y - a.y) * f;
        speed += (b.speed - a.speed) * f;
    }
}

float CPath::GetX(float t) const {
    float x, y, s;
    GetPosition(t, x, y, s);
    return x;
}

float CPath::GetY(float t) const {
    float x, y, s;
    GetPosition(t, x, y, s);
    return y;
}

float CPath::GetSpeed(float t) const {
    float x, y, s;
    GetPosition(t, x, y, s);
    return s;
}

// ---- settings ----

void CPath::SetKind(int32_t kind) {
    // The unsigned cast turns negative kinds into large numbers, so -1 and 2 both become straight.
    m_kind = uint32_t(kind) > 1 ? PATH_STRAIGHT : kind;
    Compute();
}

void CPath::SetClosed(bool closed) {
    m_closed = closed;
    Compute();
}

void CPath::SetPrecision(int32_t precision) {
    m_precision = std::clamp(precision, 0, 8);
    Compute();
}

// ---- moving the control points ----

void CPath::GetCentre(float& x, float& y) const {
    // The centre of the bounding box, not the mean: x values 0, 0, 10 give 5. With no points the
    // two start values cancel out to 0.
    float minX = 1e8f, maxX = -1e8f, minY = 1e8f, maxY = -1e8f;
    for (const SPathPoint& p : m_points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    x = (maxX + minX) / 2;
    y = (maxY + minY) / 2;
}

void CPath::Shift(float dx, float dy) {
    for (SPathPoint& p : m_points) p.x += dx, p.y += dy;
    Compute();
}

void CPath::Reverse() {
    if (m_points.size() < 2) return;
    std::reverse(m_points.begin(), m_points.end());
    Compute();
}

void CPath::Mirror() {
    float cx, cy;
    GetCentre(cx, cy);
    // Reflects about the centre: x values 2 and 10 have centre 6 and swap places, so the box stays
    // where it was.
    for (SPathPoint& p : m_points) p.x = 2 * cx - p.x;
    Compute();
}

void CPath::Flip() {
    float cx, cy;
    GetCentre(cx, cy);
    for (SPathPoint& p : m_points) p.y = 2 * cy - p.y;
    Compute();
}

void CPath::Rotate(float degrees) {
    float cx, cy;
    GetCentre(cx, cy);
    const float a = degrees * 3.1415927f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    for (SPathPoint& p : m_points) {
        // Both offsets are taken before p.x is overwritten, because the new y needs the old x.
        const float x = p.x - cx, y = p.y - cy;
        // At 90 degrees an offset of (1, 0) becomes (0, -1), a counter-clockwise turn where y
        // grows downwards.
        p.x = cx + c * x + s * y;
        p.y = cy + c * y - s * x;
    }
    Compute();
}

void CPath::Rescale(float sx, float sy) {
    float cx, cy;
    GetCentre(cx, cy);
    for (SPathPoint& p : m_points) {
        // The centre stays fixed: with centre 6 and factor 2, an x of 10 moves to 14. A factor of
        // 0 puts all points on the centre, and a negative one also mirrors them.
        p.x = cx + sx * (p.x - cx);
        p.y = cy + sy * (p.y - cy);
    }
    Compute();
}
