// The collision questions asked about one instance: does a point, a
// rectangle, an ellipse or a line segment touch it, and do two instances
// touch. Each test compares against the instance's bounding box first and
// asks the collision sprite's mask only when precision is wanted and the
// sprite is precise. The instance is seen through its pose, which the
// caller fills with an up-to-date bounding box.
#pragma once

#include <cstdint>

#include "gamedata/Sprite_Class.h"

class CSkeletonInstance;

struct SCollisionPose {
    SRect box;             // inclusive on all four sides
    bool precise = false;  // the box's sprite asks for precise collisions
    bool marked = false;   // marked for removal: collides with nothing
    int32_t sprite = -1;   // the collision sprite: the mask, else the sprite
    float x = 0, y = 0;
    float imageIndex = 0;
    float xscale = 1, yscale = 1;
    float angle = 0;
    // The instance's skeleton state when it has one: the tests ask its
    // bounding polygons instead of the sprite's masks.
    CSkeletonInstance* skeleton = nullptr;
    int32_t spriteIndex = -1;  // the instance's own sprite
};

class CGameInstance;
// The pose of an instance: its box (recomputed when dirty, or taken from its
// skeleton's bounding polygons), collision sprite, image and skeleton state.
SCollisionPose Collision_PoseOf(CGameInstance& instance);

bool Collision_Point(const SCollisionPose& pose, float x, float y, bool precise);
bool Collision_Rectangle(const SCollisionPose& pose, float x1, float y1, float x2, float y2, bool precise);
bool Collision_Ellipse(const SCollisionPose& pose, float x1, float y1, float x2, float y2, bool precise);
bool Collision_Line(const SCollisionPose& pose, float x1, float y1, float x2, float y2, bool precise);
// Two different instances (the caller rules out an instance with itself).
bool Collision_Poses(const SCollisionPose& a, const SCollisionPose& b, bool precise);

// The ellipse inscribed in the rectangle holds the point.
bool EllipseContainsPoint(const SRect& rect, int32_t px, int32_t py);
