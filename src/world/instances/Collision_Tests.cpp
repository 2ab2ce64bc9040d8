// The instance collision tests: bounding boxes first, then the masks.
#include "world/instances/Collision_Tests.h"

#include <algorithm>
#include <cmath>

#include "gamedata/Skeleton_Sprite.h"
#include "gamedata/Sprite_Main.h"

namespace {

// Rounding to the nearest integer, ties to even.
int32_t Round(float v) { return int32_t(std::lrint(v)); }

// Floor rather than truncation: 2.9 gives frame 2 and -0.5 gives -1.
int Frame(const SCollisionPose& pose) { return int(std::floor(pose.imageIndex)); }

// The collision sprite when it exists and has frames.
const CSprite* FramedSprite(const SCollisionPose& pose) {
    const CSprite* sprite = Sprite_Get(pose.sprite);
    return sprite != nullptr && sprite->frameCount > 0 ? sprite : nullptr;
}

// The box rejection of the area tests.
bool BoxMisses(const SCollisionPose& pose, float minX, float minY, float maxX, float maxY) {
    // Box edges are inclusive pixels, hence the + 1: a box from 10 to 19 ends at 20. An area
    // starting at 20 misses, while one ending exactly at 10 still touches. A marked pose misses
    // everything.
    const SRect& b = pose.box;
    return float(b.right + 1) <= minX || float(b.left) > maxX || float(b.bottom + 1) <= minY || float(b.top) > maxY ||
           pose.marked;
}

}  // namespace

// Centre and half sizes are whole numbers. For 0,0 to 10,10 they are 5 and 5, so 5,0 gives 1 and
// lies inside, while 0,0 gives 2 and lies outside. A side shorter than 2 has half size 0, and the
// division then yields infinity or NaN, so the answer is false.
bool EllipseContainsPoint(const SRect& rect, int32_t px, int32_t py) {
    const int32_t cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    const int32_t hx = (rect.right - rect.left) / 2, hy = (rect.bottom - rect.top) / 2;
    const double dx = double(px - cx) / hx, dy = double(py - cy) / hy;
    return dx * dx + dy * dy <= 1;
}

bool Collision_Point(const SCollisionPose& pose, float x, float y, bool precise) {
    const SRect& b = pose.box;
    if (x >= float(b.right + 1) || x < float(b.left) || y >= float(b.bottom + 1) || y < float(b.top) || pose.marked)
        return false;
    const CSprite* sprite = FramedSprite(pose);
    // A point needs a sprite with frames even when the box alone decides, unlike the area tests,
    // which look for the sprite only for a precise answer.
    if (sprite == nullptr) return false;
    if (!precise || !sprite->precise) return true;
    // Skeletons take the unrounded position, sprite masks whole pixels.
    if (pose.skeleton != nullptr)
        return pose.skeleton->CollidePoint(Frame(pose), pose.x, pose.y, pose.xscale, pose.yscale, pose.angle, x, y);
    return sprite->CollidePoint(Frame(pose), b, Round(pose.x), Round(pose.y), pose.xscale, pose.yscale, pose.angle,
                                Round(x), Round(y));
}

bool Collision_Rectangle(const SCollisionPose& pose, float x1, float y1, float x2, float y2, bool precise) {
    const float minX = std::min(x1, x2), maxX = std::max(x1, x2);
    const float minY = std::min(y1, y2), maxY = std::max(y1, y2);
    if (BoxMisses(pose, minX, minY, maxX, maxY)) return false;
    if (!precise || !pose.precise) return true;
    const CSprite* sprite = FramedSprite(pose);
    if (sprite == nullptr) return false;
    if (pose.skeleton != nullptr)
        return pose.skeleton->CollideRectangle(Frame(pose), pose.x, pose.y, pose.xscale, pose.yscale, pose.angle, minX,
                                               minY, maxX, maxY);
    return sprite->CollideRectangle(Frame(pose), pose.box, Round(pose.x), Round(pose.y), pose.xscale, pose.yscale,
                                    pose.angle, SRect{Round(minX), Round(minY), Round(maxX), Round(maxY)});
}

bool Collision_Ellipse(const SCollisionPose& pose, float x1, float y1, float x2, float y2, bool precise) {
    const float minX = std::min(x1, x2), maxX = std::max(x1, x2);
    const float minY = std::min(y1, y2), maxY = std::max(y1, y2);
    if (BoxMisses(pose, minX, minY, maxX, maxY)) return false;
    // An ellipse that rounds to no width or height would have a zero half size, so it is tested as
    // a rectangle.
    if (Round(x1) == Round(x2) || Round(y1) == Round(y2)) return Collision_Rectangle(pose, x1, y1, x2, y2, precise);
    const SRect e{Round(minX), Round(minY), Round(maxX), Round(maxY)};
    const SRect& b = pose.box;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // The bounding rectangles already touch. If the box spans the centre's column or row, that
    // counts as overlap; otherwise one of its corners must lie inside. For an ellipse in 0,0 to
    // 100,100 and a box from 5,5 to 10,10, the nearest corner gives 0.64 + 0.64 = 1.28, a miss.
    const bool overlap = (cx >= float(b.left) && cx <= float(b.right)) ||
                         (cy >= float(b.top) && cy <= float(b.bottom)) || EllipseContainsPoint(e, b.left, b.top) ||
                         EllipseContainsPoint(e, b.left, b.bottom) || EllipseContainsPoint(e, b.right, b.top) ||
                         EllipseContainsPoint(e, b.right, b.bottom);
    if (!overlap) return false;
    if (!precise || !pose.precise) return true;
    if (pose.skeleton != nullptr)
        return pose.skeleton->CollideEllipse(Frame(pose), float(Round(pose.x)), float(Round(pose.y)), pose.xscale,
                                             pose.yscale, pose.angle, e);
    const CSprite* sprite = FramedSprite(pose);
    if (sprite == nullptr) return false;
    return sprite->CollideEllipse(Frame(pose), b, Round(pose.x), Round(pose.y), pose.xscale, pose.yscale, pose.angle,
                                  e);
}

bool Collision_Line(const SCollisionPose& pose, float x1, float y1, float x2, float y2, bool precise) {
    if (BoxMisses(pose, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) return false;
    // Both coordinates are swapped so the line stays the same while x1 becomes the left end, which
    // the clipping relies on.
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    const SRect& b = pose.box;
    // Clipped to the box's columns (the first point clipped first).
    if (float(b.left) > x1) {
        // y1 is moved before x1 because the formula needs the old x1. From 0,0 to 20,10 with a
        // left edge of 10, y1 becomes 5. The divisor is not 0: x1 is left of the edge, and
        // BoxMisses has ruled out x2 being left of it too.
        y1 += (float(b.left) - x1) * (y2 - y1) / (x2 - x1);
        x1 = float(b.left);
    }
    if (float(b.right + 1) < x2) {
        // Works from the clipped first point, which has the same slope. Continuing the example
        // with b.right 14, y2 is 10 - 5 * 5 / 10 = 7.5 at x 15.
        y2 += (float(b.right + 1) - x2) * (y2 - y1) / (x2 - x1);
        x2 = float(b.right + 1);
    }
    // BoxMisses saw the full height of the line. A slanted one can still pass above or below the
    // box within its columns, which shows only after clipping.
    if ((float(b.top) > y1 && float(b.top) > y2) || (float(b.bottom + 1) <= y1 && float(b.bottom + 1) <= y2))
        return false;
    if (!precise || !pose.precise) return true;
    const CSprite* sprite = FramedSprite(pose);
    if (sprite == nullptr) return false;
    if (pose.skeleton != nullptr)
        return pose.skeleton->CollideLine(Frame(pose), pose.x, pose.y, pose.xscale, pose.yscale, pose.angle, x1, y1, x2,
                                          y2);
    return sprite->CollideLine(Frame(pose), b, Round(pose.x), Round(pose.y), pose.xscale, pose.yscale, pose.angle,
                               Round(x1), Round(y1), Round(x2), Round(y2));
}

namespace {

// The test of an instance with skeleton state against another instance.
bool CollisionSkeleton(const SCollisionPose& a, const SCollisionPose& b, bool precise) {
    const SRect& p = a.box;
    const SRect& q = b.box;
    // Inclusive edges again: a right edge of 19 overlaps a left edge of 19 but not one of 20.
    if (!(q.left < p.right + 1 && p.left < q.right + 1 && q.top < p.bottom + 1 && p.top < q.bottom + 1)) return false;
    const CSprite* sb = FramedSprite(b);
    if (sb == nullptr) return false;
    const CSprite* own = Sprite_Get(a.spriteIndex);
    // The box overlap is enough unless at least one sprite is precise. The skeleton's side is
    // judged by spriteIndex, not by its collision sprite, and a missing sprite counts as not
    // precise.
    if (!precise || ((own == nullptr || !own->precise) && !sb->precise)) return true;
    if (b.skeleton != nullptr)
        return a.skeleton->CollideSkeleton(Frame(a), a.x, a.y, a.xscale, a.yscale, a.angle, *b.skeleton, Frame(b), b.x,
                                           b.y, b.xscale, b.yscale, b.angle);
    return a.skeleton->CollideSprite(Frame(a), a.x, a.y, a.xscale, a.yscale, a.angle, *sb, q, Frame(b), b.x, b.y,
                                     b.xscale, b.yscale, b.angle);
}

}  // namespace

bool Collision_Poses(const SCollisionPose& a, const SCollisionPose& b, bool precise) {
    if (a.marked || b.marked) return false;
    if (a.skeleton != nullptr) return CollisionSkeleton(a, b, precise);
    // The arguments are swapped because CollisionSkeleton uses the skeleton of its first pose
    // without checking it. When both have one, the line above has already taken the pair.
    if (b.skeleton != nullptr) return CollisionSkeleton(b, a, precise);
    const SRect& p = a.box;
    const SRect& q = b.box;
    if (!(q.left < p.right + 1 && p.left < q.right + 1 && q.top < p.bottom + 1 && p.top < q.bottom + 1)) return false;
    const CSprite* sa = FramedSprite(a);
    const CSprite* sb = FramedSprite(b);
    if (sa == nullptr || sb == nullptr) return false;
    // One precise sprite is enough to require the mask test.
    if (!precise || (!sa->precise && !sb->precise)) return true;
    return sa->CollideSprite(Frame(a), p, Round(a.x), Round(a.y), a.xscale, a.yscale, a.angle, sb, Frame(b), q,
                             Round(b.x), Round(b.y), b.xscale, b.yscale, b.angle);
}
