// The liquid particles of a physics world as game code sees them: pixels and
// degrees, script colours, the group table with its slots, the staging
// definition of the next group, and particle data written into buffers.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/Buffer.h"
#include "physics/Physics_Guard.h"
#include "physics/Physics_World.h"
#include "script/Code_Error.h"

namespace {

constexpr float kPi = 3.1415927410125732f;
// Equal to Box2D's default b2_maxPolygonVertices; points past it are ignored, both for a region to
// delete and for a group's shape.
constexpr int kMaxGroupPoints = 8;

// A script colour (red in the low byte) and an alpha from 0 to 1.
SLiquidColour ColourOf(int colour, float alpha) {
    // For example, 0x102030 gives red 0x30, green 0x20 and blue 0x10.
    SLiquidColour c;
    c.r = uint8_t(colour & 0xFF);
    c.g = uint8_t((colour >> 8) & 0xFF);
    c.b = uint8_t((colour >> 16) & 0xFF);
    const float a = alpha * 255.0f;
    // Converting a float outside the byte's range is undefined, so both ends are closed off: a
    // negative or NaN alpha gives 0, and one above 1 gives 255. An alpha of 0.5 gives 127.
    c.a = a > 0 ? uint8_t(std::min(a, 255.0f)) : 0;
    return c;
}

}  // namespace

void CPhysicsWorld::StepParticles(float dt) {
    m_liquid->Step(dt);
    // Runs after every step, so that no slot keeps a group dropped by then.
    SweepGroups();
}

void CPhysicsWorld::SweepGroups() {
    // A group the system dropped by itself (its particles all deleted one by
    // one or by region) keeps its slot: the index reads as an empty group
    // and is not given to the next one.
    for (size_t k = 0; k < m_groupTable.size(); ++k)
        if (m_groupTable[k] != nullptr && m_groupTable[k]->Dropped()) {
            m_groupTable[k] = nullptr;
            // Marks the slot as retired. A null slot with this mark is passed over by EndGroup; a
            // null slot without it is free.
            m_groupGone[k] = true;
        }
    // Frees the groups themselves, so the table must have let go of them in the loop above.
    m_liquid->FreeDroppedGroups();
}

// The counterpart of the sweep, for groups that game code joins or deletes: the slot becomes free
// and EndGroup may hand out its index again.
void CPhysicsWorld::EmptySlot(int index) {
    m_groupTable[size_t(index)] = nullptr;
    m_groupGone[size_t(index)] = false;
}

// The single way from an index to a group. Out of range, empty and dropped-but-not-yet-swept all
// come back as null, so callers need one test.
CLiquidGroup* CPhysicsWorld::GroupAt(int index) const {
    if (index < 0 || size_t(index) >= m_groupTable.size()) return nullptr;
    CLiquidGroup* g = m_groupTable[size_t(index)];
    return g != nullptr && !g->Dropped() ? g : nullptr;
}

// ---- particles ----

int CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int colour, float alpha,
                                  int category) {
    SLiquidParticleDef def;
    def.flags = flags;
    // Pixels become metres here: at a scale of 0.1, x = 50 is stored as 5.
    def.position.Set(x * m_scale, y * m_scale);
    def.velocity.Set(vx * m_scale, vy * m_scale);
    def.colour = ColourOf(colour, alpha);
    def.userData = category;
    if (!Physics_Simulable(def.position) || !Physics_Simulable(def.velocity)) {
        Physics_GuardReport("particle position and velocity are finite");
        return -1;
    }
    const int index = m_liquid->CreateParticle(def);
    // Called whether or not the particle was made; it stays silent unless the system refused one
    // for lack of room.
    ReportCapacity("physics_particle_create");
    return index;
}

void CPhysicsWorld::ReportCapacity(const char* builtin) {
    // One error for each capacity: after a report the same limit stays quiet, even if creation is
    // refused at every step, until the capacity changes.
    if (!m_liquid->TakeRefusedForCapacity() || m_reportedCapacity == m_liquid->Capacity()) return;
    m_reportedCapacity = m_liquid->Capacity();
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s: the world holds its most particles, %d; physics_particle_set_max_count raises it up to %d",
                  builtin, m_reportedCapacity, kLiquidMaxCount);
    Code_ReportRuntimeError(text, false);
}

void CPhysicsWorld::DeleteParticle(int index) { m_liquid->DestroyParticle(index); }

void CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius) {
    b2CircleShape circle;
    circle.m_radius = std::fabs(radius * m_scale);
    const b2Transform xf(b2Vec2(x * m_scale, y * m_scale), b2Rot(0));
    // The check follows the scaling, so a product that overflows is caught as well. The radius has
    // already lost its sign.
    if (!Physics_Simulable(circle.m_radius) || !Physics_Simulable(xf.p)) return Physics_GuardReport("region is finite");
    m_liquid->DestroyInShape(circle, xf);
}

void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
    const float hw = std::fabs(halfWidth * m_scale), hh = std::fabs(halfHeight * m_scale);
    const b2Transform xf(b2Vec2(x * m_scale, y * m_scale), b2Rot(0));
    if (!Physics_Simulable(hw) || !Physics_Simulable(hh) || !Physics_Simulable(xf.p))
        return Physics_GuardReport("region is finite");
    // An axis-aligned box test: no polygon is needed (and a flat one would
    // be refused).
    const std::vector<b2Vec2>& p = m_liquid->Positions();
    // Goes on by index after a DestroyParticle, and so relies on that call leaving the remaining
    // particles in their places.
    for (int i = 0; i < m_liquid->Count(); ++i)
        if (std::fabs(p[size_t(i)].x - xf.p.x) <= hw && std::fabs(p[size_t(i)].y - xf.p.y) <= hh)
            m_liquid->DestroyParticle(i);
}

void CPhysicsWorld::DeleteParticlesInPolygon(const float* xy, int count) {
    // xy holds pairs, so point k is at 2k and 2k + 1, and count is the number of points, not of
    // floats.
    count = std::min(count, kMaxGroupPoints);
    std::vector<b2Vec2> points;
    for (int k = 0; k < count; ++k) points.emplace_back(xy[2 * k] * m_scale, xy[2 * k + 1] * m_scale);
    for (const b2Vec2& v : points)
        if (!Physics_Simulable(v)) return Physics_GuardReport("region is finite");
    // Asked before Set, because Box2D asserts on polygons it cannot build.
    if (!Physics_PolygonIsSound(points.data(), int(points.size())))
        return Physics_GuardReport("3 <= count && count <= b2_maxPolygonVertices");
    b2PolygonShape polygon;
    polygon.Set(points.data(), int(points.size()));
    b2Transform xf;
    // The points are already in world metres, so the shape needs no placing.
    xf.SetIdentity();
    m_liquid->DestroyInShape(polygon, xf);
}

void CPhysicsWorld::SetParticleFlags(int index, uint32_t flags) { m_liquid->SetFlags(index, flags); }

// Category 0 means every particle. The flags are passed on as the whole set, not merged here with
// those a particle has.
void CPhysicsWorld::SetCategoryFlags(int category, uint32_t flags) {
    const std::vector<int32_t>& categories = m_liquid->UserData();
    for (int i = 0; i < m_liquid->Count(); ++i)
        if (category == 0 || categories[size_t(i)] == category) m_liquid->SetFlags(i, flags);
}

// ---- groups ----

void CPhysicsWorld::BeginGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                               float angularVelocity, int colour, float alpha, float strength, int category) {
    // Only fills the staged definition; no particle exists until EndGroup. The staged shape is
    // left alone, so the last one set stays in force until a SetGroup call replaces it.
    SLiquidGroupDef& d = m_groupDef;
    d.flags = flags;
    d.groupFlags = groupFlags;
    d.position.Set(x * m_scale, y * m_scale);
    // Turned into radians with the sign reversed: 90 becomes about -1.5708.
    d.angle = -angle * kPi / 180.0f;
    d.linearVelocity.Set(vx * m_scale, vy * m_scale);
    d.angularVelocity = angularVelocity * kPi / 180.0f;
    d.colour = ColourOf(colour, alpha);
    d.strength = strength;
    d.destroyAutomatically = true;
    d.userData = category;
}

void CPhysicsWorld::SetGroupCircle(float radius) {
    // Starts from a blank shape, so points or extents of an earlier one do not linger. The other
    // SetGroup calls do the same.
    m_stagedShape = SStagedShape{};
    m_stagedShape.kind = SStagedShape::EKind::Circle;
    m_stagedShape.radius = std::fabs(radius * m_scale);
}

void CPhysicsWorld::SetGroupBox(float halfWidth, float halfHeight) {
    m_stagedShape = SStagedShape{};
    m_stagedShape.kind = SStagedShape::EKind::Box;
    // A negative extent describes the same box.
    m_stagedShape.halfWidth = std::fabs((halfWidth == 0 ? 1.0f : halfWidth) * m_scale);
    m_stagedShape.halfHeight = std::fabs((halfHeight == 0 ? 1.0f : halfHeight) * m_scale);
}

void CPhysicsWorld::SetGroupPolygon() {
    m_stagedShape = SStagedShape{};
    m_stagedShape.kind = SStagedShape::EKind::Polygon;
}

void CPhysicsWorld::AddGroupPoint(float x, float y) {
    // Points count only after SetGroupPolygon, and a ninth is dropped without a report.
    if (m_stagedShape.kind != SStagedShape::EKind::Polygon || m_stagedShape.points.size() >= size_t(kMaxGroupPoints))
        return;
    m_stagedShape.points.emplace_back(x * m_scale, y * m_scale);
}

int CPhysicsWorld::EndGroup() {
    // Declared outside the switch because def.shape points at one of them until CreateGroup has
    // returned.
    b2CircleShape circle;
    b2PolygonShape polygon;
    // Works on a copy, so the staged definition never keeps a pointer to a shape local to this
    // call.
    SLiquidGroupDef def = m_groupDef;
    def.shape = nullptr;
    const SStagedShape& s = m_stagedShape;
    switch (s.kind) {
        case SStagedShape::EKind::None: break;  // an empty group
        case SStagedShape::EKind::Circle:
            // The guard returns nothing, so the comma supplies the -1 that tells the caller no
            // group was made.
            if (!Physics_Simulable(s.radius)) return Physics_GuardReport("group shape is finite"), -1;
            circle.m_radius = s.radius;
            def.shape = &circle;
            break;
        case SStagedShape::EKind::Box:
            if (!Physics_Simulable(s.halfWidth) || !Physics_Simulable(s.halfHeight))
                return Physics_GuardReport("group shape is finite"), -1;
            polygon.SetAsBox(s.halfWidth, s.halfHeight);
            def.shape = &polygon;
            break;
        case SStagedShape::EKind::Polygon:
            for (const b2Vec2& v : s.points)
                if (!Physics_Simulable(v)) return Physics_GuardReport("group shape is finite"), -1;
            if (!Physics_PolygonIsSound(s.points.data(), int(s.points.size())))
                return Physics_GuardReport("3 <= count && count <= b2_maxPolygonVertices"), -1;
            polygon.Set(s.points.data(), int(s.points.size()));
            def.shape = &polygon;
            break;
    }
    CLiquidGroup* group = m_liquid->CreateGroup(def);
    // Comes before the null test, so running out of room is reported even when there is no group
    // to return.
    ReportCapacity("physics_particle_group_end");
    if (group == nullptr) return Physics_GuardReport("group definition is finite and of a sane size"), -1;
    // The lowest free index is used first; slots retired by SweepGroups are skipped.
    for (size_t k = 0; k < m_groupTable.size(); ++k)
        if (m_groupTable[k] == nullptr && !m_groupGone[k]) {
            m_groupTable[k] = group;
            return int(k);
        }
    const size_t length = m_groupTable.size();
    // Grows by about half and at least by one: 0, 1, 3, 6, 10. The group takes the first new slot
    // and the others start out free.
    m_groupTable.resize((length * 3 + 3) / 2, nullptr);
    m_groupGone.resize(m_groupTable.size(), false);
    m_groupTable[length] = group;
    return int(length);
}

void CPhysicsWorld::JoinGroups(int a, int b) {
    CLiquidGroup* ga = GroupAt(a);
    CLiquidGroup* gb = GroupAt(b);
    if (ga == nullptr || gb == nullptr || ga == gb) return;
    m_liquid->JoinGroups(ga, gb);
    // The joined group lives on under index a. Emptying b before the sweep leaves its slot free
    // instead of retired.
    EmptySlot(b);
    SweepGroups();
}

void CPhysicsWorld::DeleteGroup(int index) {
    CLiquidGroup* g = GroupAt(index);
    if (g == nullptr) return;
    m_liquid->DestroyGroup(g);
    // Emptied before the sweep, which would otherwise find the dropped group and retire the slot.
    EmptySlot(index);
    SweepGroups();
}

int CPhysicsWorld::GetGroupCount(int index) const {
    const CLiquidGroup* g = GroupAt(index);
    return g != nullptr ? g->Count() : 0;
}

// Gives a half-open range, in the form WriteParticleData takes. On false the two outputs are left
// unset.
bool CPhysicsWorld::GroupRange(int index, int* first, int* end) const {
    const CLiquidGroup* g = GroupAt(index);
    if (g == nullptr) return false;
    *first = g->First();
    *end = g->First() + g->Count();
    return true;
}

double CPhysicsWorld::GetGroupReading(int index, EGroupReading reading) const {
    const CLiquidGroup* g = GroupAt(index);
    if (g == nullptr) return 0;
    const double inverse = 1.0 / double(m_scale);
    switch (reading) {
        case EGroupReading::X: return g->Position().x * inverse;
        case EGroupReading::Y: return g->Position().y * inverse;
        case EGroupReading::Angle: return double(g->Angle()) * 180.0 / kPi;
        // Position and angle are read straight from the group; only the readings below need its
        // statistics worked out.
        default: break;
    }
    const SLiquidGroupStats s = m_liquid->GroupStats(*g);
    switch (reading) {
        case EGroupReading::Mass: return s.mass;
        case EGroupReading::Inertia: return s.inertia;
        case EGroupReading::CentreX: return s.centre.x * inverse;
        case EGroupReading::CentreY: return s.centre.y * inverse;
        case EGroupReading::VelocityX: return s.velocity.x * inverse;
        case EGroupReading::VelocityY: return s.velocity.y * inverse;
        case EGroupReading::AngularVelocity: return double(s.angularVelocity) * 180.0 / kPi;
        default: return 0;
    }
}

void CPhysicsWorld::SetGroupFlags(int index, uint32_t flags) { m_liquid->SetGroupFlags(GroupAt(index), flags); }

uint32_t CPhysicsWorld::GetGroupFlags(int index) const {
    const CLiquidGroup* g = GroupAt(index);
    return g != nullptr ? g->Flags() : 0;
}

// ---- particle data ----

void CPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t flags, int first, int end) {
    const int count = m_liquid->Count();
    // A bad range is refused whole, not cut to fit. As first must be below count, nothing is
    // written when there are no particles.
    if (buffer == nullptr || !(first >= 0 && first < count && first <= end && end <= count)) return;
    // Remembered so that the position can be put back at the end, leaving the buffer at the first
    // record written.
    const int position = buffer->GetPosition();
    const float inverse = 1.0f / m_scale;
    const CLiquidSystem& l = *m_liquid;
    for (int i = first; i < end; ++i) {
        const size_t k = size_t(i);
        double v;
        // Each bit adds fields to a particle's record, in this fixed order and without a header.
        // Flags 3 give one U32 and two F32 per particle, so a reader must know the flags used.
        // Values pass through a double, which holds any 32-bit integer exactly.
        if (flags & 1) {
            v = double(l.Flags()[k]);
            buffer->Write(eBuffer_U32, &v);
        }
        if (flags & 2) {
            v = l.Positions()[k].x * inverse;
            buffer->Write(eBuffer_F32, &v);
            v = l.Positions()[k].y * inverse;
            buffer->Write(eBuffer_F32, &v);
        }
        if (flags & 4) {
            v = l.Velocities()[k].x * inverse;
            buffer->Write(eBuffer_F32, &v);
            v = l.Velocities()[k].y * inverse;
            buffer->Write(eBuffer_F32, &v);
        }
        if (flags & 8) {
            const SLiquidColour& c = l.Colours()[k];
            // Red sits above blue here, the reverse of the script colours that ColourOf takes.
            v = double(uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b));
            buffer->Write(eBuffer_U32, &v);
        }
        if (flags & 16) {
            v = double(l.UserData()[k]);
            buffer->Write(eBuffer_S32, &v);
        }
    }
    buffer->SetTell(position);
}
