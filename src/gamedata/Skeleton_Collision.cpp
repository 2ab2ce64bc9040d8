// The collision questions asked of a skeleton: every test poses it first and
// answers through its bounding polygons.
#include <algorithm>
#include <cmath>

#include "gamedata/Skeleton_Sprite.h"

// An empty box before the posing gives false at once, so the first box has to come from another
// call that poses. The second test covers a new pose that leaves no box.
bool CSkeletonInstance::GetBoundingBox(SRect& out, int f, float x, float y, float xscale, float yscale, float angle) {
    if (m_bounds.Empty()) return false;
    Pose(f, x, y, xscale, yscale, angle, nullptr);
    if (m_bounds.Empty()) return false;
    // Adds a half and cuts towards zero: 10.5 gives 11, -10.2 gives -9. The clamp keeps the value
    // within int32_t, whose limit is a little above 2e9.
    auto edge = [](float v) { return int32_t(std::clamp(std::trunc(double(v) + 0.5), -2e9, 2e9)); };
    out = SRect{edge(m_bounds.minX), edge(m_bounds.minY), edge(m_bounds.maxX), edge(m_bounds.maxY)};
    return true;
}

// The test moves the skeleton itself: frame, place and scale stay as passed. Asking again with the
// same values costs no new pose, since Pose without an instance returns early and m_bounds still
// fits.
bool CSkeletonInstance::CollidePoint(int f, float x, float y, float xscale, float yscale, float angle, float px,
                                     float py) {
    Pose(f, x, y, xscale, yscale, angle, nullptr);
    return m_bounds.ContainsPoint(px, py);
}

bool CSkeletonInstance::CollideLine(int f, float x, float y, float xscale, float yscale, float angle, float x1,
                                    float y1, float x2, float y2) {
    Pose(f, x, y, xscale, yscale, angle, nullptr);
    return m_bounds.IntersectsSegment(x1, y1, x2, y2);
}

bool CSkeletonInstance::CollideRectangle(int f, float x, float y, float xscale, float yscale, float angle, float x1,
                                         float y1, float x2, float y2) {
    Pose(f, x, y, xscale, yscale, angle, nullptr);
    if (m_bounds.IntersectsSegment(x1, y1, x2, y2) || m_bounds.IntersectsSegment(x1, y1, x2, y1) ||
        m_bounds.IntersectsSegment(x2, y1, x2, y2) || m_bounds.IntersectsSegment(x2, y2, x1, y2) ||
        m_bounds.IntersectsSegment(x1, y2, x1, y1))
        return true;
    // No edge crosses: either one lies wholly inside the other or they are apart.
    if (m_bounds.ContainsPoint(x1, y1)) return true;
    // The corners may come in either order, so they are sorted first. One corner of each polygon
    // is enough here: with no edge crossed, a polygon lies wholly inside or wholly outside.
    const float left = std::fmin(x1, x2), right = std::fmax(x1, x2);
    const float top = std::fmin(y1, y2), bottom = std::fmax(y1, y2);
    for (const std::vector<float>& p : m_bounds.polygons)
        if (p.size() >= 2 && p[0] >= left && p[0] <= right && p[1] >= top && p[1] <= bottom) return true;
    return false;
}

// Walks the whole-number points shared by the ellipse's box and the skeleton's box. A point counts
// when it passes the ellipse equation, falls in the skeleton's unrotated box and lies in a
// polygon; the first such point ends the walk.
bool CSkeletonInstance::CollideEllipse(int f, float x, float y, float xscale, float yscale, float angle,
                                       const SRect& e) {
    Pose(f, x, y, xscale, yscale, angle, nullptr);
    const CSkBounds& b = m_bounds;
    if (b.Empty()) return false;
    // The sums are 64-bit so that large edges cannot overflow. Halves are dropped: edges 0 and 5
    // give centre 2 and radius 2. A box less than two units wide or high has radius 0 and is
    // turned away before the divisions below.
    const int64_t cx = (int64_t(e.left) + e.right) / 2, cy = (int64_t(e.top) + e.bottom) / 2;
    const int64_t rx = (int64_t(e.right) - e.left) / 2, ry = (int64_t(e.bottom) - e.top) / 2;
    if (rx == 0 || ry == 0) return false;
    const double W = double(b.maxX) - b.minX, H = double(b.maxY) - b.minY;
    const double dx0 = double(x) - b.minX, dy0 = double(y) - b.minY;
    const double left = std::max(double(e.left), std::ceil(double(b.minX)));
    const double right = std::min(double(e.right), std::floor(double(b.maxX)));
    const double top = std::max(double(e.top), std::ceil(double(b.minY)));
    const double bottom = std::min(double(e.bottom), std::floor(double(b.maxY)));
    const bool plain = xscale == 1 && yscale == 1 && std::fabs(angle) < 0.0001f;
    const double phi = -double(angle) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(phi), s = std::sin(phi);
    // x - dx0 is minX again, so a minX of 10 gives ox = trunc(9.5) = 9. With W 20, px 28 gives u
    // 19 and is kept, px 29 gives u 20 and is skipped.
    const double ox = std::trunc(double(x) - dx0 - 0.5), oy = std::trunc(double(y) - dy0 - 0.5);
    for (double py = top; py <= bottom; ++py) {
        for (double px = left; px <= right; ++px) {
            const double ex = (px - double(cx)) / double(rx), ey = (py - double(cy)) / double(ry);
            if (ex * ex + ey * ey > 1) continue;
            double u, v;
            if (plain) {
                u = px - ox, v = py - oy;
            } else {
                // Turns the point back around (x, y), undoes the scale and measures from the box's
                // corner.
                u = std::floor((c * (px - x) + s * (py - y)) / xscale + dx0);
                v = std::floor((c * (py - y) - s * (px - x)) / yscale + dy0);
            }
            // Written as a negated test so that a NaN, such as 0 / 0 from a zero scale, is skipped
            // too.
            if (!(u >= 0 && u < W && v >= 0 && v < H)) continue;
            if (b.ContainsPoint(float(px), float(py))) return true;
        }
    }
    return false;
}

bool CSkeletonInstance::CollideSkeleton(int f, float x, float y, float xscale, float yscale, float angle,
                                        CSkeletonInstance& other, int otherFrame, float ox, float oy, float oxscale,
                                        float oyscale, float oangle) {
    Pose(f, x, y, xscale, yscale, angle, nullptr);
    // Both poses must exist at once, each in its own m_bounds, so other has to be a second
    // instance.
    other.Pose(otherFrame, ox, oy, oxscale, oyscale, oangle, nullptr);
    for (const std::vector<float>& p : other.m_bounds.polygons) {
        const size_t n = p.size();
        for (size_t i = 0; i + 1 < n; i += 2) {
            // The remainder closes the polygon: with three corners n is 6, and the edge from i = 4
            // ends at j = 0.
            const size_t j = (i + 2) % n;
            if (m_bounds.IntersectsSegment(p[i], p[i + 1], p[j], p[j + 1])) return true;
        }
    }
    return false;
}

bool CSkeletonInstance::CollideSprite(int f, float x, float y, float xscale, float yscale, float angle,
                                      const CSprite& sprite, const SRect& box, int spriteFrame, float sx, float sy,
                                      float sxscale, float syscale, float sangle) {
    Pose(f, x, y, xscale, yscale, angle, nullptr);
    const CSkBounds& b = m_bounds;
    if (sprite.frameCount <= 0 || b.Empty() || sxscale == 0 || syscale == 0) return false;
    const uint8_t* mask = nullptr;
    if (sprite.masksBuilt && !sprite.masks.empty()) {
        const int n = int(sprite.masks.size());
        // Wraps negative frames as well: with four masks, frame -1 gives (-1 + 4) % 4 = 3.
        mask = sprite.masks[size_t(((spriteFrame % n) + n) % n)].data();
    }
    const double left = std::max(std::ceil(double(b.minX)), double(box.left));
    const double right = std::min(std::floor(double(b.maxX)), double(box.right));
    const double top = std::max(std::ceil(double(b.minY)), double(box.top));
    const double bottom = std::min(std::floor(double(b.maxY)), double(box.bottom));
    const double a = double(sangle) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    for (double py = top; py <= bottom; ++py) {
        for (double px = left; px <= right; ++px) {
            const double rx = px - sx, ry = py - sy;
            // Takes the point back to a sprite pixel: position, rotation and scale are undone,
            // then the origin is added. Unrotated, with scale 2 and origin 8, a point 10 to the
            // right of sx lands on column 10 / 2 + 8 = 13.
            const double u = (rx * c - ry * s) / sxscale + sprite.xOrigin;
            const double v = (rx * s + ry * c) / syscale + sprite.yOrigin;
            if (!(u >= 0 && u < sprite.width && v >= 0 && v < sprite.height)) continue;
            // With no mask built, every pixel of the sprite's rectangle counts as solid. The range
            // test above keeps this index inside the mask.
            if (mask != nullptr && mask[size_t(v) * size_t(sprite.width) + size_t(u)] == 0) continue;
            if (b.ContainsPoint(float(px), float(py))) return true;
        }
    }
    return false;
}
