/*
 * Copies an instance's live Box2D body state into a plain struct, turning radians into degrees on
 * the way.
 */
#include "physics/Physics_BodyState.h"

#include "physics/Physics_Object.h"
#include "physics/Physics_World.h"
#include "world/instances/World_Instance.h"

// On false nothing in out has been written, so the caller's old values remain. A static body
// leaves both dynamic and kinematic false. The angle is not wrapped: two full turns read as 720.
bool Physics_BodyState(const CGameInstance* instance, SPhysicsBodyState* out) {
    const CPhysicsObject* object = instance != nullptr ? Physics_Body(instance) : nullptr;
    const b2Body* body = object != nullptr ? object->Body() : nullptr;
    if (body == nullptr) return false;
    constexpr float kDegrees = 180.0f / b2_pi;
    out->active = body->IsEnabled();
    out->fixedRotation = body->IsFixedRotation();
    out->bullet = body->IsBullet();
    out->dynamic = body->GetType() == b2_dynamicBody;
    out->kinematic = body->GetType() == b2_kinematicBody;
    out->sleeping = !body->IsAwake();
    out->angularVelocity = body->GetAngularVelocity() * kDegrees;
    out->angle = body->GetAngle() * kDegrees;
    // About the origin: the library answers the centre's inertia moved there.
    out->inertia = body->GetInertia();
    out->mass = body->GetMass();
    return true;
}
