/*
 * Holds reusable shape definitions in the table from Physics_FixtureTable, which owns them and
 * hands out plain pointers by id. A shape setter starts a new spec, AddPoint extends it for
 * polygons and chains, and FinishShape passes the spec to Physics_BuildShapes, which makes the
 * library shapes. The spec is only read there, so one definition can be built again and again.
 */
#include "physics/Physics_Fixture.h"

#include <cstdio>
#include <string>
#include <unordered_map>

#include "physics/Physics_System.h"
#include "script/Code_Error.h"
#include "world/instances/World_Instance.h"
#include "world/objects/World_Object.h"

namespace {

SFixtureTable& Table() { return Physics_FixtureTable(); }

}  // namespace

CPhysicsFixture* PhysicsFixture_Create() {
    SFixtureTable& t = Table();
    // Incremented before use, so with lastId starting at 0 the first id is 1.
    const int id = ++t.lastId;
    auto& slot = t.fixtures[id];
    slot = std::make_unique<CPhysicsFixture>(id);
    return slot.get();
}

CPhysicsFixture* PhysicsFixture_Find(int id) {
    auto& fixtures = Table().fixtures;
    const auto it = fixtures.find(id);
    return it != fixtures.end() ? it->second.get() : nullptr;
}

bool PhysicsFixture_Delete(int id) { return Table().fixtures.erase(id) != 0; }

void CPhysicsFixture::SetCircleShape(float radius) {
    // A fresh spec drops the points, sizes and loop flag of the former shape; damping, friction
    // and the other settings stay.
    m_shape = SPhysicsShapeSpec{};
    m_shape.kind = EPhysicsShape::Circle;
    m_shape.radius = radius;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
    m_shape = SPhysicsShapeSpec{};
    m_shape.kind = EPhysicsShape::Box;
    m_shape.halfWidth = halfWidth;
    m_shape.halfHeight = halfHeight;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
    m_shape = SPhysicsShapeSpec{};
    m_shape.kind = EPhysicsShape::Edge;
    m_shape.points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
}

void CPhysicsFixture::SetPolygonShape() {
    m_shape = SPhysicsShapeSpec{};
    m_shape.kind = EPhysicsShape::Polygon;
    m_shape.points.reserve(8);
}

void CPhysicsFixture::SetChainShape(bool loop) {
    m_shape = SPhysicsShapeSpec{};
    m_shape.kind = EPhysicsShape::Chain;
    m_shape.loop = loop;
    m_shape.points.reserve(8);
}

bool CPhysicsFixture::AddPoint(float x, float y) {
    if (m_shape.kind == EPhysicsShape::Polygon) {
        if (m_shape.points.size() >= 8) return false;
        m_shape.points.emplace_back(x, y);
        return CheckPolygon();
    }
    if (m_shape.kind == EPhysicsShape::Chain) {
        m_shape.points.emplace_back(x, y);
        return true;
    }
    return false;
}

// Requires each remaining point to lie strictly on the same side of each edge. For (0,0), (1,0),
// (1,1) the first edge and third point give d = 1*1 - 1*0 = 1, which passes; in the order (0,0),
// (1,1), (1,0) they give 0*1 - 1*1 = -1, which is reported.
bool CPhysicsFixture::CheckPolygon() const {
    const std::vector<b2Vec2>& p = m_shape.points;
    const size_t n = p.size();
    // One or two points have no winding yet, so a polygon can be built up point by point.
    if (n <= 2) return true;
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2& a = p[i];
        const b2Vec2& b = p[(i + 1) % n];
        for (size_t j = 0; j < n; ++j) {
            if (j == i || j == (i + 1) % n) continue;
            const float dyj = p[j].y - a.y, dx = b.x - a.x, dxj = p[j].x - a.x, dy = b.y - a.y;
            const float d = float(double(dyj) * double(dx) - double(dxj) * double(dy));
            // Written as a negation so that NaN is refused too, as is a point in line with the
            // edge, where d is 0.
            if (!(d > 0)) {
                char text[128];
                std::snprintf(text, sizeof text,
                              "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
                Code_ReportRuntimeError(text, false);
                return false;
            }
        }
    }
    return true;
}

std::vector<std::unique_ptr<b2Shape>> CPhysicsFixture::FinishShape(const CGameInstance* instance) const {
    if (m_shape.kind == EPhysicsShape::Polygon && m_shape.points.size() <= 2) {
        // The instance serves only to name the object in the message, so null is accepted.
        const CObjectType* o = instance != nullptr ? instance->Object() : nullptr;
        const std::string name = o != nullptr && o->GetName() != nullptr ? o->GetName() : "<undefined>";
        Code_ReportRuntimeError(("Too few vertices in polygon shape fixture for " + name).substr(0, 1023).c_str(),
                                true);
    }
    return Physics_BuildShapes(m_shape);
}
