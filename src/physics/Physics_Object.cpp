/*
 * Applies changes to one instance's Box2D body and keeps its fixtures in a table by index. Values
 * arrive in the library's own units, with angles in degrees, and one that Physics_Simulable
 * refuses is reported through the guard and leaves the body as it was. The constructor attaches
 * the object to its world, and the destructor has that world destroy the body and forget the
 * object. After Detach both pointers are null, so the methods that touch the body return early.
 * One index may stand for several library fixtures: setters write to every part, getters read the
 * first.
 */
#include "physics/Physics_Object.h"

#include "physics/Physics_Guard.h"
#include "physics/Physics_World.h"

namespace {

constexpr float kPi = 3.1415927410125732f;

bool Dynamic(const b2Body* b) { return b != nullptr && b->GetType() == b2_dynamicBody; }

}  // namespace

CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* body, CGameInstance* instance, int category, float offsetX,
                               float offsetY)
    : m_offsetX(offsetX),
      m_offsetY(offsetY),
      m_previousX(body->GetPosition().x),
      m_previousY(body->GetPosition().y),
      m_previousAngle(body->GetAngle()),
      m_category(category),
      m_world(world),
      m_body(body),
      m_instance(instance) {
    // Comes last, when every member is set, because the world is handed this pointer.
    world->Attach(this);
}

CPhysicsObject::~CPhysicsObject() {
    if (m_world != nullptr) {
        // m_fixtures is still whole here, since members are destroyed after the destructor's body.
        // The library fixtures hold its links as user data, so the body has to go first.
        m_world->DestroyBody(this);
        m_world->Forget(this);
    }
}

SFixtureLink* CPhysicsObject::AddFixture() {
    auto link = std::make_unique<SFixtureLink>();
    link->object = this;
    // The counter only grows, so an index is not given out twice: after 0, 1 and 2, removing 1
    // makes the next one 3. The link starts with no parts; the caller fills them in.
    link->index = m_fixtureCount++;
    // Taken before the move empties link. The map owns the link, and the pointer holds until
    // RemoveFixture or the end of the object.
    SFixtureLink* result = link.get();
    m_fixtures.emplace(result->index, std::move(link));
    return result;
}

SFixtureLink* CPhysicsObject::FindFixture(int index) {
    const auto it = m_fixtures.find(index);
    return it != m_fixtures.end() ? it->second.get() : nullptr;
}

bool CPhysicsObject::RemoveFixture(int index) {
    const auto it = m_fixtures.find(index);
    if (it == m_fixtures.end()) return false;
    SFixtureLink* link = it->second.get();
    if (m_world != nullptr && m_body != nullptr) {
        // Box2D cannot destroy fixtures during a step. The link then stays in the table, so false
        // means either an unknown index or a locked world.
        if (m_world->Library()->IsLocked()) return false;
        // Contact records work on the link, so they let go of it before it is erased below.
        m_world->ClearContactFixture(link);
        // Removing a fixture recomputes the mass of what is left.
        for (b2Fixture* f : link->parts) {
            // Asks about the body with this part's density taken as 0, that is, without it. The
            // question is put again for each part because each DestroyFixture changes the mass.
            if (Dynamic(m_body) && !m_body->IsFixedRotation() && !Physics_MassStaysSound(m_body, nullptr, 0, f, 0)) {
                // What is left would have no sound inertia: the body stops rotating.
                Physics_GuardReport("m_I > 0.0f");
                // Has to come before DestroyFixture: a body with fixed rotation gets no rotational
                // inertia, so the library's check for a positive one is not reached.
                m_body->SetFixedRotation(true);
            }
            m_body->DestroyFixture(f);
        }
    }
    // Erasing frees the link, so it waits until no library fixture points to it.
    m_fixtures.erase(it);
    return true;
}

void CPhysicsObject::SetPosition(float x, float y) {
    if (m_body == nullptr) return;
    if (!Physics_Simulable(x) || !Physics_Simulable(y)) return Physics_GuardReport("position is finite");
    m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
    // SetTransform does not wake a sleeping body, which would otherwise stay out of the simulation
    // at its new place.
    m_body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees) {
    if (m_body == nullptr) return;
    const float a = degrees * kPi / 180.0f;
    if (!Physics_Simulable(a)) return Physics_GuardReport("angle is finite");
    m_body->SetTransform(m_body->GetPosition(), a);
    m_body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
    if (m_body == nullptr) return;
    if (!Physics_Simulable(vx) || !Physics_Simulable(vy)) return Physics_GuardReport("velocity is finite");
    const bool moving = vx != 0 || vy != 0;
    // Box2D ignores velocity on a static body, so a nonzero one turns it kinematic. A later zero
    // velocity does not turn it back.
    if (moving && m_body->GetType() == b2_staticBody) m_body->SetType(b2_kinematicBody);
    if (m_body->GetType() != b2_staticBody) m_body->SetLinearVelocity(b2Vec2(vx, vy));
    m_body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
    if (m_body == nullptr) return;
    const float w = degreesPerSecond * kPi / 180.0f;
    if (!Physics_Simulable(w)) return Physics_GuardReport("angular velocity is finite");
    // Unlike a linear velocity, a spin does not change the body's type: on a static body it is
    // dropped.
    if (m_body->GetType() != b2_staticBody) m_body->SetAngularVelocity(w);
    m_body->SetAwake(true);
}

void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
    if (!Dynamic(m_body)) return;
    if (!Physics_Simulable(b2Vec2(px, py)) || !Physics_Simulable(b2Vec2(fx, fy)))
        return Physics_GuardReport("force is finite");
    // The library takes the force first and the point second, the reverse of this method's order.
    // The point is in world coordinates.
    m_body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy) {
    if (!Dynamic(m_body)) return;
    if (!Physics_Simulable(b2Vec2(px, py)) || !Physics_Simulable(b2Vec2(ix, iy)))
        return Physics_GuardReport("impulse is finite");
    m_body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy) {
    if (!Dynamic(m_body)) return;
    // The point is rotated and moved, the force only rotated. For a body at (5, 0) turned by 90
    // degrees, point (1, 0) becomes (5, 1) and force (1, 0) becomes (0, 1).
    ApplyForce(m_body->GetWorldPoint(b2Vec2(px, py)).x, m_body->GetWorldPoint(b2Vec2(px, py)).y,
               m_body->GetWorldVector(b2Vec2(fx, fy)).x, m_body->GetWorldVector(b2Vec2(fx, fy)).y);
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy) {
    if (!Dynamic(m_body)) return;
    ApplyImpulse(m_body->GetWorldPoint(b2Vec2(px, py)).x, m_body->GetWorldPoint(b2Vec2(px, py)).y,
                 m_body->GetWorldVector(b2Vec2(ix, iy)).x, m_body->GetWorldVector(b2Vec2(ix, iy)).y);
}

void CPhysicsObject::ApplyTorque(float torque) {
    if (!Dynamic(m_body)) return;
    if (!Physics_Simulable(torque)) return Physics_GuardReport("torque is finite");
    m_body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
    if (!Dynamic(m_body)) return;
    if (!Physics_Simulable(impulse)) return Physics_GuardReport("angular impulse is finite");
    m_body->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::SetMassData(float mass, float cx, float cy, float inertia) {
    if (m_body == nullptr || m_world == nullptr || m_world->Library()->IsLocked()) return;
    b2MassData data;
    data.mass = mass;
    data.center.Set(cx, cy);
    data.I = inertia;
    if (!Physics_Simulable(mass) || !Physics_Simulable(data.center) || !Physics_Simulable(inertia))
        return Physics_GuardReport("mass data is finite");
    if (!Dynamic(m_body)) return m_body->SetMassData(&data);  // ignored by the library
    // The library takes a mass of 0 or less as 1 and asserts a positive
    // inertia about the centre.
    const float m = mass > 0 ? mass : 1.0f;
    // Inertia is given about the body's origin, and the library subtracts m times the squared
    // distance to the centre. With mass 2 and centre (1, 0), an inertia of 3 leaves 1 and passes,
    // while 2 leaves 0 and is refused.
    if (inertia > 0 && !m_body->IsFixedRotation() && !(inertia - m * b2Dot(data.center, data.center) > 0))
        return Physics_GuardReport("m_I > 0.0f");
    m_body->SetMassData(&data);
}

float CPhysicsObject::GetFriction(int index) {
    const SFixtureLink* link = FindFixture(index);
    // The first part speaks for all of them. An unknown index also reads as 0.
    return link != nullptr && !link->parts.empty() ? link->parts.front()->GetFriction() : 0;
}

float CPhysicsObject::GetDensity(int index) {
    const SFixtureLink* link = FindFixture(index);
    return link != nullptr && !link->parts.empty() ? link->parts.front()->GetDensity() : 0;
}

float CPhysicsObject::GetRestitution(int index) {
    const SFixtureLink* link = FindFixture(index);
    return link != nullptr && !link->parts.empty() ? link->parts.front()->GetRestitution() : 0;
}

void CPhysicsObject::SetFriction(int index, float value) {
    SFixtureLink* link = FindFixture(index);
    if (link == nullptr) return;
    if (!Physics_Simulable(value)) return Physics_GuardReport("friction is finite");
    for (b2Fixture* f : link->parts) f->SetFriction(value);
}

void CPhysicsObject::SetRestitution(int index, float value) {
    SFixtureLink* link = FindFixture(index);
    if (link == nullptr) return;
    if (!Physics_Simulable(value)) return Physics_GuardReport("restitution is finite");
    for (b2Fixture* f : link->parts) f->SetRestitution(value);
}

void CPhysicsObject::SetDensity(int index, float value) {
    SFixtureLink* link = FindFixture(index);
    if (link == nullptr || m_body == nullptr || m_world == nullptr || m_world->Library()->IsLocked()) return;
    if (!(Physics_Simulable(value) && value >= 0)) return Physics_GuardReport("b2IsValid(density) && density >= 0.0f");
    for (b2Fixture* f : link->parts) {
        if (Dynamic(m_body) && !Physics_MassStaysSound(m_body, nullptr, 0, f, value))
            return Physics_GuardReport("m_I > 0.0f");
        f->SetDensity(value);
    }
    // The library's SetDensity only stores the number; the body's mass follows here, once for all
    // parts.
    m_body->ResetMassData();
}
