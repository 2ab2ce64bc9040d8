// Fixture definitions: a reusable shape with its material and body settings,
// bound to instances by copying it into library fixtures. They live in a
// global table keyed by id, independent of rooms and worlds.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "physics/Physics_Guard.h"

class CGameInstance;

class CPhysicsFixture {
public:
    explicit CPhysicsFixture(int id) : m_id(id) {}

    int Id() const { return m_id; }
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // Appends a point (metres) to a polygon (at most 8, checked) or a chain;
    // false when refused.
    bool AddPoint(float x, float y);
    bool CheckPolygon() const;
    // The library shapes of a bind; empty when there is no shape. A polygon
    // of fewer than 3 points is a fatal error naming the instance's object.
    std::vector<std::unique_ptr<b2Shape>> FinishShape(const CGameInstance* instance) const;

    SPhysicsShapeSpec m_shape;
    float m_linearDamping = 0, m_angularDamping = 0;
    bool m_awake = true;
    bool m_kinematic = false;
    float m_friction = 0.2f, m_restitution = 0, m_density = 0;
    bool m_sensor = false;
    int16_t m_group = 0;

private:
    int m_id;
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int id);
bool PhysicsFixture_Delete(int id);

// The fixtures by id (ids never reused); part of the physics subsystem's
// state (Physics_System.h).
struct SFixtureTable {
    std::unordered_map<int, std::unique_ptr<CPhysicsFixture>> fixtures;
    int lastId = 0;
};
