// What the debugger link shows of an instance's physics body, read without
// the physics library's types.
#pragma once

class CGameInstance;

struct SPhysicsBodyState {
    bool active = false, fixedRotation = false, bullet = false;
    bool dynamic = false, kinematic = false, sleeping = false;
    float angularVelocity = 0;  // degrees per second
    float angle = 0;            // degrees
    float inertia = 0;          // rotational inertia about the body's origin
    float mass = 0;
};

// The state of the instance's body; false when it has none.
bool Physics_BodyState(const CGameInstance* instance, SPhysicsBodyState* out);
