// The collision questions asked about one instance, answered over its pose:
// its bounding box (recomputed when dirty), collision sprite and image.
#include "script/World_Instance.h"
#include "world/Collision_Tests.h"

namespace {

// Gathers by value what a collision test needs, so the tests below work on a snapshot and take no
// instance pointer.
SCollisionPose PoseOf(CGameInstance& instance) {
    const SInstanceBox& b = instance.GetBoundingBox();
    SCollisionPose pose;
    pose.box = SRect{b.left, b.top, b.right, b.bottom};
    pose.precise = instance.i_precise;
    pose.marked = instance.i_marked;
    // A mask index of 0 or more replaces the drawn sprite: mask 4 with sprite 9 tests sprite 4,
    // while mask -1 falls back to sprite 9.
    pose.sprite = instance.i_maskindex >= 0 ? instance.i_maskindex : instance.i_spriteindex;
    pose.x = instance.i_x;
    pose.y = instance.i_y;
    pose.imageIndex = instance.i_imageindex;
    pose.xscale = instance.i_imagescalex;
    pose.yscale = instance.i_imagescaley;
    pose.angle = instance.i_imageangle;
    return pose;
}

}  // namespace

bool CGameInstance::CollisionPoint(float x, float y, bool precise) {
    return Collision_Point(PoseOf(*this), x, y, precise);
}

bool CGameInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
    return Collision_Rectangle(PoseOf(*this), x1, y1, x2, y2, precise);
}

bool CGameInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
    return Collision_Ellipse(PoseOf(*this), x1, y1, x2, y2, precise);
}

bool CGameInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
    return Collision_Line(PoseOf(*this), x1, y1, x2, y2, precise);
}

// Null and the instance itself answer false before a pose is built; without the second test an
// instance would be compared with its own box.
bool CGameInstance::Collision_Instance(CGameInstance* other, bool precise) {
    if (other == nullptr || other == this) return false;
    return Collision_Poses(PoseOf(*this), PoseOf(*other), precise);
}
