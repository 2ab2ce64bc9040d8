// The physics object of an instance: one library body whose user data is the
// instance, and the instance's fixtures by index. One fixture of ours may be
// several library fixtures (a chain is one edge per segment); contact records
// and collision filters work on our fixture, the link below.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <box2d/box2d.h>

#include "world/instances/Instance_Physics.h"

class CGameInstance;
class CPhysicsObject;
class CPhysicsWorld;

// One bound fixture of an instance: its library fixtures (each of which has
// this link as user data) and its collision filter, 32 category bits wide.
struct SFixtureLink {
    CPhysicsObject* object = nullptr;
    int index = 0;
    std::vector<b2Fixture*> parts;
    uint32_t category = 0, mask = 0;
    int16_t group = 0;
};

inline SFixtureLink* Physics_LinkOf(b2Fixture* f) { return reinterpret_cast<SFixtureLink*>(f->GetUserData().pointer); }

class CPhysicsObject : public CInstanceBody {
public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body, CGameInstance* instance, int category, float offsetX,
                   float offsetY);
    // Destroys the body in its world (with its joint records).
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // A new fixture index for the library fixtures made from one bind.
    SFixtureLink* AddFixture();
    SFixtureLink* FindFixture(int index);
    bool RemoveFixture(int index);
    const std::map<int, std::unique_ptr<SFixtureLink>>& Fixtures() const { return m_fixtures; }

    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float ix, float iy);
    void ApplyLocalForce(float px, float py, float fx, float fy);
    void ApplyLocalImpulse(float px, float py, float ix, float iy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    void SetMassData(float mass, float cx, float cy, float inertia);
    float GetFriction(int index);
    float GetDensity(int index);
    float GetRestitution(int index);
    void SetFriction(int index, float value);
    void SetDensity(int index, float value);
    void SetRestitution(int index, float value);

    // The world detaches its objects when it is destroyed: the body is gone
    // with it and the object no longer destroys anything.
    void Detach() {
        m_world = nullptr;
        m_body = nullptr;
    }

    CPhysicsWorld* World() const { return m_world; }
    b2Body* Body() const { return m_body; }
    CGameInstance* Instance() const { return m_instance; }

    float m_offsetX, m_offsetY;      // pixels, in the body's frame
    float m_previousX, m_previousY;  // metres
    float m_previousAngle;           // radians
    bool m_brokenReported = false;   // its body went non-finite once
    int m_category;

private:
    CPhysicsWorld* m_world;
    b2Body* m_body;
    CGameInstance* m_instance;
    int m_fixtureCount = 0;
    std::map<int, std::unique_ptr<SFixtureLink>> m_fixtures;
};
