// The guard in front of the physics library. The library checks its
// preconditions with assertions that end the process; game code reaches many
// of them (a degenerate polygon, limits in the wrong order, a joint of a body
// with itself, a NaN position...). Every call that game code can feed goes
// through a check here first: what fails is skipped, clamped or replaced,
// and in debug mode reported as a non-fatal runtime error.
#pragma once

#include <box2d/box2d.h>

#include <cmath>
#include <memory>
#include <vector>

// Reports a refused library call (debug mode only): "<check> <context>".
void Physics_GuardReport(const char* check);

inline bool Physics_Finite(float v) { return std::isfinite(v); }
inline bool Physics_Finite(const b2Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
// The value when finite, else the replacement (reported).
float Physics_FiniteOr(float v, float replacement, const char* check);
// A finite value not below zero: negative values become 0, NaN the replacement.
float Physics_NonNegative(float v, const char* check);

// True when the library builds a polygon from these points without failing
// an assertion: after merging points closer than half the linear slop, their
// convex hull has 3 or more corners, no edge of it is degenerate and its area
// is above the library's epsilon.
bool Physics_PolygonIsSound(const b2Vec2* points, int count);

// The library shapes of one shape of ours: circle, box, edge, polygon or
// chain. A chain becomes one two-sided edge per segment (the library's chains
// collide on one side only); segments of equal neighbours are dropped.
// Whatever the library would refuse becomes a box of 1 by 1 metre (reported).
enum class EPhysicsShape { None, Circle, Box, Edge, Polygon, Chain };
struct SPhysicsShapeSpec {
    EPhysicsShape kind = EPhysicsShape::None;
    float radius = 0;                // circle
    float halfWidth = 0, halfHeight = 0;  // box
    std::vector<b2Vec2> points;      // edge (2), polygon, chain; metres
    bool loop = false;               // chain
};
std::vector<std::unique_ptr<b2Shape>> Physics_BuildShapes(const SPhysicsShapeSpec& spec);

// True when the body's mass, recomputed with one more fixture of that shape
// and density (or with a fixture's density changed), keeps a positive
// rotational inertia about its centre (the library asserts it).
// fixedRotation: -1 the body's own flag, else the flag it is about to get.
bool Physics_MassStaysSound(const b2Body* body, const b2Shape* extraShape, float extraDensity,
                            const b2Fixture* changed = nullptr, float changedDensity = 0, int fixedRotation = -1);
