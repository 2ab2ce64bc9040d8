// The collision questions asked about one instance, answered over its pose:
// its bounding box (recomputed when dirty), collision sprite and image.
#include <cmath>

#include "gamedata/Skeleton_Sprite.h"
#include "world/instances/Collision_Tests.h"
#include "world/instances/World_Instance.h"

// Answers whether an instance touches a point, shape or other instance by taking a snapshot of it
// and passing that to the free collision tests. Taking the snapshot can write to the instance: its
// box, dirty flag and i_precise are brought up to date, from the skeleton's polygons if possible,
// else by GetBoundingBox. The snapshot borrows the skeleton state by pointer, so it must not
// outlive it or be kept while the instance changes.
SCollisionPose Collision_PoseOf(CGameInstance& instance) {
    // An instance with skeleton state takes its box from the skeleton's
    // bounding polygons when it has any, posed for the current image.
    CSkeletonInstance* skeleton = instance.Skeleton();
    if (skeleton != nullptr) {
        const CSkeletonSprite* sprite = Skeleton_OfSprite(instance.i_spriteindex);
        // State made over another sprite's data is left out of the pose, though the instance keeps
        // it.
        if (sprite == nullptr || !sprite->Owns(*skeleton)) skeleton = nullptr;
    }
    if (skeleton != nullptr) {
        SRect r;
        // Image index 2.9 asks for image 2. When this answers false, the box comes from the mask
        // or sprite below.
        if (skeleton->GetBoundingBox(r, int(std::floor(instance.i_imageindex)), instance.i_x, instance.i_y,
                                     instance.i_imagescalex, instance.i_imagescaley, instance.i_imageangle)) {
            instance.i_bbox.left = r.left, instance.i_bbox.top = r.top;
            instance.i_bbox.right = r.right, instance.i_bbox.bottom = r.bottom;
            // Cleared so that GetBoundingBox below answers the polygon box instead of computing
            // over it.
            instance.i_bboxdirty = false;
            instance.i_precise = true;
        }
    }
    const SInstanceBox& b = instance.GetBoundingBox();
    SCollisionPose pose;
    pose.box = SRect{b.left, b.top, b.right, b.bottom};
    pose.precise = instance.i_precise;
    pose.marked = instance.i_marked;
    // The same choice as in Compute_BoundingBox, so that mask and box belong to one sprite.
    pose.sprite = instance.i_maskindex >= 0 ? instance.i_maskindex : instance.i_spriteindex;
    pose.spriteIndex = instance.i_spriteindex;
    pose.skeleton = skeleton;
    pose.x = instance.i_x;
    pose.y = instance.i_y;
    pose.imageIndex = instance.i_imageindex;
    pose.xscale = instance.i_imagescalex;
    pose.yscale = instance.i_imagescaley;
    pose.angle = instance.i_imageangle;
    return pose;
}

namespace {

SCollisionPose PoseOf(CGameInstance& instance) { return Collision_PoseOf(instance); }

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

bool CGameInstance::Collision_Instance(CGameInstance* other, bool precise) {
    // Checked before the poses are made, since making one dereferences the other instance.
    if (other == nullptr || other == this) return false;
    return Collision_Poses(PoseOf(*this), PoseOf(*other), precise);
}
