// An instance's bounding box from its mask or sprite, position, scale and
// angle.
#include <climits>
#include <cmath>
#include <utility>

#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "world/instances/World_Instance.h"

namespace {

// Turns the scaled and rotated rectangle of an instance's mask, or else of its sprite, into
// whole-number edges inclusive on all four sides. The work is lazy: asking for the box recomputes
// it only while i_bboxdirty is set, so code that changes position, scale, angle, sprite or mask
// must set that flag or the old edges are answered. The recomputation also refreshes i_precise,
// which belongs to the same sprite as the box.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Into an int32, saturating; NaN gives 0.
int32_t ToInt(double v) {
    if (!(v == v)) return 0;
    if (v <= double(INT32_MIN)) return INT32_MIN;
    if (v >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(v);
}
// Rounded to nearest, ties to even.
int32_t Round(double v) { return ToInt(std::nearbyint(v)); }

}  // namespace

const SInstanceBox& CGameInstance::GetBoundingBox() {
    if (i_bboxdirty) Compute_BoundingBox();
    return i_bbox;
}

void CGameInstance::Compute_BoundingBox() {
    const CSprite* sprite = Sprite_Get(i_maskindex >= 0 ? i_maskindex : i_spriteindex);
    SInstanceBox& b = i_bbox;
    // Without a sprite the box is the single pixel at the truncated position: x 3.7 gives left and
    // right 3.
    if (sprite == nullptr) {
        b.left = b.right = ToInt(std::trunc(double(i_x)));
        b.top = b.bottom = ToInt(std::trunc(double(i_y)));
        i_precise = false;
        i_bboxdirty = false;
        return;
    }
    const SRect& box = sprite->bbox;
    const double x = i_x, y = i_y, xs = i_imagescalex, ys = i_imagescaley;
    const double xo = sprite->xOrigin, yo = sprite->yOrigin;
    if (i_imageangle == 0) {
        b.left = Round((box.left - xo) * xs + x);
        b.right = Round((double(box.right) - box.left + 1) * xs + b.left);
        // A negative scale puts the far edge first. Box 0 to 15, origin 8, scale -1 at x 100 gives
        // 108 and 92; swapped, then less one on the right, that is 92 to 107, the same as for
        // scale 1.
        if (b.right < b.left) std::swap(b.left, b.right);
        b.top = Round((box.top - yo) * ys + y);
        b.bottom = Round((double(box.bottom) - box.top + 1) * ys + b.top);
        if (b.bottom < b.top) std::swap(b.top, b.bottom);
        // The edge so far is one past the last pixel; INT32_MIN stays, as subtracting from it
        // would overflow.
        b.right = b.right == INT32_MIN ? b.right : b.right - 1;
        b.bottom = b.bottom == INT32_MIN ? b.bottom : b.bottom - 1;
    } else {
        const double lo = box.left < box.right ? box.left : box.right;
        const double hi = box.left < box.right ? box.right : box.left;
        const double vlo = box.top < box.bottom ? box.top : box.bottom;
        const double vhi = box.top < box.bottom ? box.bottom : box.top;
        const double x0 = (lo - xo) * xs, x1 = (hi - xo + 1) * xs;
        const double y0 = (vlo - yo) * ys, y1 = (vhi - yo + 1) * ys;
        const double a = double(i_imageangle) * kDegToRad;
        const double c = std::cos(a), s = std::sin(a);
        // The smallest and largest products give the extremes without visiting four corners. With
        // y downwards, x turns into c*x + s*y and y into c*y - s*x: a 16 by 16 box with its origin
        // at its corner, at 0,0 and 90 degrees, spans 0 to 15 across and -16 to -1 down.
        b.left = Round(x + std::fmin(c * x0, c * x1) + std::fmin(s * y0, s * y1));
        b.right = ToInt(std::nearbyint(x + std::fmax(c * x0, c * x1) + std::fmax(s * y0, s * y1)) - 1);
        b.top = Round(y + std::fmin(c * y0, c * y1) - std::fmax(s * x0, s * x1));
        b.bottom = ToInt(std::nearbyint(y + std::fmax(c * y0, c * y1) - std::fmin(s * x0, s * x1)) - 1);
    }
    i_precise = sprite->precise;
    i_bboxdirty = false;
}
