// Precise collision tests: a sprite frame placed at a position, scale and
// rotation against a point, a rectangle, an ellipse, a line segment or
// another sprite frame, pixel by pixel over the overlap of the boxes.
#include <algorithm>
#include <cmath>

#include "gamedata/Sprite_Class.h"

namespace {

// Decides whether solid pixels of a placed sprite frame meet a point, a shape or another frame.
// The area tests walk the room pixels in the overlap of the given boxes, take each back into the
// frame by undoing rotation, scale and origin, and stop at the first solid one. Boxes must
// therefore be in room coordinates and cover the placed frame, since pixels outside them are not
// examined. Solid holds the shared rule for range and missing masks, while the unscaled, unrotated
// rectangle and ellipse paths index the mask directly. Except between two sprites, a sprite
// without built masks counts as hit at once.
constexpr float kPi = 3.1415927410125732f;

// Sine and cosine of the rotation that maps room offsets into the frame.
struct SRotation {
    float s = 0, c = 1;
    // The angle is negated because this undoes the sprite's turn. At 90 degrees s is -1 and c
    // about 0, so a room offset of (0, -10), ten pixels up, becomes (10, 0), ten pixels along the
    // frame's own x axis. Angle 0 keeps the exact identity.
    explicit SRotation(float angle) {
        if (angle == 0) return;
        const float a = float(-double(angle) * double(kPi) / 180.0);
        s = float(std::sin(a));
        c = float(std::cos(a));
    }
};

// Only angles close to 0 pass; 360 does not, and takes the rotated path.
bool Unrotated(float angle) { return std::fabs(angle) < 0.0001f; }

}  // namespace

// A frame position given as reals: floored after rounding to single
// precision, or truncated toward zero; outside the frame is never solid.
bool CSprite::Solid(const uint8_t* mask, double column, double row, bool truncate) const {
    // The two modes differ just outside the left and top edges: -0.4 floors to -1 and misses, but
    // truncates to 0 and counts as the first column. Rounding to float first lets 2.99999999 land
    // in column 3 instead of 2.
    const double u = truncate ? std::trunc(column) : std::floor(double(float(column)));
    const double v = truncate ? std::trunc(row) : std::floor(double(float(row)));
    // Written as a negated conjunction so that NaN, which 0 / 0 yields under a zero scale, is
    // rejected before the casts to size_t below.
    if (!(u >= 0 && u < width && v >= 0 && v < height)) return false;
    // Without a mask the whole frame rectangle is solid, so this must come after the range check.
    if (mask == nullptr) return true;
    return mask[size_t(v) * size_t(width) + size_t(u)] != 0;
}

bool CSprite::CollidePoint(int frame, const SRect&, int x, int y, float xscale, float yscale, float angle, int px,
                           int py) const {
    if (!masksBuilt) return true;
    if (frameCount <= 0) return false;
    const uint8_t* mask = Mask(frame);
    const double dx = double(px) - x, dy = double(py) - y;
    // Scale is undone before the origin is added: a point 6 pixels right of x, with xscale 2 and
    // origin 8, reads column 6 / 2 + 8 = 11.
    if (Unrotated(angle)) return Solid(mask, dx / xscale + xOrigin, dy / yscale + yOrigin, false);
    const SRotation r(angle);
    return Solid(mask, (dx * r.c + dy * r.s) / xscale + xOrigin, (dy * r.c - dx * r.s) / yscale + yOrigin, false);
}

bool CSprite::CollideRectangle(int frame, const SRect& box, int x, int y, float xscale, float yscale, float angle,
                               const SRect& rect) const {
    if (!masksBuilt) return true;
    if (frameCount <= 0) return false;
    const uint8_t* mask = Mask(frame);
    // Boxes that do not meet give left > right or top > bottom, so the loops never run and the
    // result is false.
    const int left = std::max(box.left, rect.left), right = std::min(box.right, rect.right);
    const int top = std::max(box.top, rect.top), bottom = std::min(box.bottom, rect.bottom);
    if (xscale == 1 && yscale == 1 && Unrotated(angle)) {
        for (int px = left; px <= right; ++px)
            for (int py = top; py <= bottom; ++py) {
                // Widened to 64 bits so that far-apart room coordinates cannot overflow the
                // subtraction.
                const int64_t u = int64_t(px) - x + xOrigin, v = int64_t(py) - y + yOrigin;
                if (u >= 0 && u < width && v >= 0 && v < height && mask[v * width + u]) return true;
            }
        return false;
    }
    const SRotation r(angle);
    for (int px = left; px <= right; ++px)
        for (int py = top; py <= bottom; ++py) {
            const double dx = double(px) - x, dy = double(py) - y;
            if (Solid(mask, (dx * r.c + dy * r.s) / xscale + xOrigin, (dy * r.c - dx * r.s) / yscale + yOrigin, false))
                return true;
        }
    return false;
}

bool CSprite::CollideEllipse(int frame, const SRect& box, int x, int y, float xscale, float yscale, float angle,
                             const SRect& rect) const {
    if (!masksBuilt) return true;
    if (frameCount <= 0) return false;
    const uint8_t* mask = Mask(frame);
    // Centre and radii are halved as integers. A rectangle from 0 to 5 gets centre 2 and radius 2,
    // so columns 0 to 4 can hit, while column 5 gives (3 / 2)² = 2.25 and falls outside.
    const float cx = float((int64_t(rect.left) + rect.right) / 2), cy = float((int64_t(rect.top) + rect.bottom) / 2);
    const float rx = float((int64_t(rect.right) - rect.left) / 2), ry = float((int64_t(rect.bottom) - rect.top) / 2);
    const int left = std::max(box.left, rect.left), right = std::min(box.right, rect.right);
    const int top = std::max(box.top, rect.top), bottom = std::min(box.bottom, rect.bottom);
    // One axis of the ellipse term; a zero radius admits only its centre line.
    auto term = [](double d, double radius) {
        // Avoids 0 / 0 on the centre line; off it, the infinite term pushes the sum above 1.
        if (radius == 0) return d == 0 ? 0.0 : HUGE_VAL;
        return (d / radius) * (d / radius);
    };
    const bool exact = xscale == 1 && yscale == 1 && Unrotated(angle);
    const SRotation r(angle);
    for (int px = left; px <= right; ++px)
        for (int py = top; py <= bottom; ++py) {
            // The ellipse is tested before the mask, so pixels outside it cost no mapping. A sum
            // of exactly 1 is still inside.
            if (term(double(px) - cx, rx) + term(double(py) - cy, ry) > 1) continue;
            const double dx = double(px) - x, dy = double(py) - y;
            if (exact) {
                const int64_t u = int64_t(px) - x + xOrigin, v = int64_t(py) - y + yOrigin;
                if (u >= 0 && u < width && v >= 0 && v < height && mask[v * width + u]) return true;
            } else if (Solid(mask, (dx * r.c + dy * r.s) / xscale + xOrigin, (dy * r.c - dx * r.s) / yscale + yOrigin,
                             false)) {
                return true;
            }
        }
    return false;
}

bool CSprite::CollideLine(int frame, const SRect& box, int x, int y, float xscale, float yscale, float angle, int x1,
                          int y1, int x2, int y2) const {
    if (!masksBuilt) return true;
    if (frameCount <= 0) return false;
    // A straight line is a rectangle one pixel thick, and a single point is one too. Sending both
    // there also keeps the divisors of the slopes below from being zero. The min and max put the
    // ends in the order the rectangle loops need.
    if (x1 == x2 || y1 == y2)
        return CollideRectangle(frame, box, x, y, xscale, yscale, angle,
                                {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
    const uint8_t* mask = Mask(frame);
    const SRotation r(angle);
    // Takes offsets from the sprite's position, which may be fractional along the line's shorter
    // axis.
    auto hit = [&](double dx, double dy) {
        return Solid(mask, (dx * r.c + dy * r.s) / xscale + xOrigin, (dy * r.c - dx * r.s) / yscale + yOrigin, false);
    };
    // Steps along the longer axis so that the samples leave no gaps. From (0, 0) to (3, 10) it
    // visits rows 0 to 10 with slope 0.3, and row 5 tests x = 1.5. Equal lengths go by columns.
    if (std::llabs(int64_t(x2) - x1) < std::llabs(int64_t(y2) - y1)) {
        const int xl = y1 < y2 ? x1 : x2, yl = y1 < y2 ? y1 : y2;
        const int xh = y1 < y2 ? x2 : x1, yh = y1 < y2 ? y2 : y1;
        const float slope = float(double(xh) - xl) / float(double(yh) - yl);
        for (int py = std::max(yl, box.top); py <= std::min(yh, box.bottom); ++py)
            if (hit((double(py) - yl) * slope + xl - x, double(py) - y)) return true;
        return false;
    }
    // Both coordinates are swapped together, which keeps the line the same while letting the loop
    // count upwards.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float slope = float((double(y2) - y1) / (double(x2) - x1));
    for (int px = std::max(x1, box.left); px <= std::min(x2, box.right); ++px)
        if (hit(double(px) - x, (double(px) - x1) * slope + y1 - y)) return true;
    return false;
}

bool CSprite::CollideSprite(int frame1, const SRect& box1, int x1, int y1, float xscale1, float yscale1, float angle1,
                            const CSprite* other, int frame2, const SRect& box2, int x2, int y2, float xscale2,
                            float yscale2, float angle2) const {
    // Built masks are not required here: a null mask makes that sprite's full frame solid through
    // Solid.
    if (other == nullptr || frameCount <= 0 || other->frameCount <= 0) return false;
    const uint8_t* mask1 = Mask(frame1);
    const uint8_t* mask2 = other->Mask(frame2);
    const int left = std::max(box1.left, box2.left), right = std::min(box1.right, box2.right);
    const int top = std::max(box1.top, box2.top), bottom = std::min(box1.bottom, box2.bottom);
    const float ix1 = 1.0f / xscale1, iy1 = 1.0f / yscale1, ix2 = 1.0f / xscale2, iy2 = 1.0f / yscale2;
    const bool unrotated = angle1 == 0 && angle2 == 0;
    // With unit scales and no rotation the positions are whole numbers, so only the origins need
    // adding. Angles are compared with 0 exactly here, without the tolerance of Unrotated.
    const bool exact = unrotated && ix1 == 1 && iy1 == 1 && ix2 == 1 && iy2 == 1;
    const SRotation r1(unrotated ? 0 : angle1), r2(unrotated ? 0 : angle2);
    for (int px = left; px <= right; ++px)
        for (int py = top; py <= bottom; ++py) {
            const double dx1 = double(px) - x1, dy1 = double(py) - y1;
            const double dx2 = double(px) - x2, dy2 = double(py) - y2;
            double u1, v1, u2, v2;
            if (exact) {
                u1 = dx1 + xOrigin;
                v1 = dy1 + yOrigin;
                u2 = dx2 + other->xOrigin;
                v2 = dy2 + other->yOrigin;
            } else {
                u1 = (dx1 * r1.c + dy1 * r1.s) * ix1 + xOrigin;
                v1 = (dy1 * r1.c - dx1 * r1.s) * iy1 + yOrigin;
                u2 = (dx2 * r2.c + dy2 * r2.s) * ix2 + other->xOrigin;
                v2 = (dy2 * r2.c - dx2 * r2.s) * iy2 + other->yOrigin;
            }
            // Truncation lets positions less than one pixel beyond the left or top edge count as
            // the first column or row. The second frame is looked up only where the first is
            // solid.
            if (!Solid(mask1, u1, v1, true)) continue;
            // Called on the other sprite because the range check and row stride must use its own
            // width and height.
            if (other->Solid(mask2, u2, v2, true)) return true;
        }
    return false;
}
