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

// The largest magnitude a value given to the library may have (metres,
// kilograms, newtons, radians...): beyond it sums and products of two or
// three values in its solver leave the float range and bodies turn NaN.
constexpr float kPhysicsMaxMagnitude = 1.0e12f;

// Finite and within kPhysicsMaxMagnitude.
inline bool Physics_Simulable(float v) { return std::isfinite(v) && std::fabs(v) <= kPhysicsMaxMagnitude; }
inline bool Physics_Simulable(const b2Vec2& v) { return Physics_Simulable(v.x) && Physics_Simulable(v.y); }
// The value when simulable, else the replacement (reported).
float Physics_FiniteOr(float v, float replacement, const char* check);
// A simulable value not below zero: anything else becomes 0 (reported).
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
    float radius = 0;                     // circle
    float halfWidth = 0, halfHeight = 0;  // box
    std::vector<b2Vec2> points;           // edge (2), polygon, chain; metres
    bool loop = false;                    // chain
};
std::vector<std::unique_ptr<b2Shape>> Physics_BuildShapes(const SPhysicsShapeSpec& spec);

// True when the body's mass, recomputed with one more fixture of that shape
// and density (or with a fixture's density changed), keeps a positive
// rotational inertia about its centre (the library asserts it).
// fixedRotation: -1 the body's own flag, else the flag it is about to get.
bool Physics_MassStaysSound(const b2Body* body, const b2Shape* extraShape, float extraDensity,
                            const b2Fixture* changed = nullptr, float changedDensity = 0, int fixedRotation = -1);
