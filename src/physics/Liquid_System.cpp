/*
 * Moves liquid particles through a Box2D world. Particles are parallel arrays that share one index
 * and a group is a contiguous range of it, so whatever removes or reorders particles must renumber
 * groups and springs too. Deletion only marks a particle; Step first compacts the arrays, then
 * splits the time into sub-steps. Each sub-step sorts the particles into a hashed grid, finds
 * their contacts with each other and with fixtures, lets a chain of solvers change the velocities,
 * and only then moves the positions. Rigid groups are put back into shape last.
 */
#include "physics/Liquid_System.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Besides spacing the particles of a new group, it sets the mass of a particle and the distance
// below which walls and solid groups push back, so a change alters all of these at once.
constexpr float kLatticeStride = 0.75f;  // in diameters
constexpr float kMinWeight = 1.0f;       // summed weight of a particle at rest density
constexpr float kMaxWeight = 5.0f;       // pressure stops growing here
constexpr float kSlop = 0.005f;          // how far outside a surface a stopped particle rests
// The most particles one group may ask for: far beyond any game, small
// enough that a shape filled with a tiny radius cannot take all memory.
constexpr double kMaxLatticePoints = 4.0e6;

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const b2Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Unsigned arithmetic lets the products wrap without undefined behaviour, negative cells included.
// Different cells can share a bucket, so the readers compare m_cellX and m_cellY before they
// accept a particle.
uint32_t HashCell(int32_t x, int32_t y) { return (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u); }

int32_t CellOf(float v, float inverse) {
    // Floor, not truncation, keeps the cells equally wide across zero: with cells of width 1, -0.2
    // falls in cell -1 and 0.2 in cell 0, where truncating would put both in 0.
    const float c = std::floor(v * inverse);
    if (std::isnan(c)) return 0;  // never converted: contained after the step
    // Far-away particles share the edge cells; they simply meet more
    // candidates there.
    return int32_t(std::clamp(c, -1.0e9f, 1.0e9f));
}

// The point of segment a-b closest to p.
b2Vec2 ClosestOnSegment(const b2Vec2& a, const b2Vec2& b, const b2Vec2& p) {
    const b2Vec2 e = b - a;
    const float length2 = b2Dot(e, e);
    if (length2 <= 0) return a;
    // The projection of p along the segment, held between its ends: for a (0, 0), b (4, 0) and p
    // (6, 3) it is 24 / 16 = 1.5, which becomes 1 and gives the point (4, 0).
    const float t = std::clamp(b2Dot(p - a, e) / length2, 0.0f, 1.0f);
    return a + t * e;
}

// Distance and normal from the closest point c to p; `fallback` when p lies on c.
void FromClosest(const b2Vec2& p, const b2Vec2& c, const b2Vec2& fallback, float* distance, b2Vec2* normal) {
    const b2Vec2 d = p - c;
    const float length = d.Length();
    *distance = length;
    *normal = length > b2_epsilon ? (1.0f / length) * d : fallback;
}

}  // namespace

// Signed distance from a world point to one child of a shape: negative inside, with a normal that
// leads out. False comes back for a shape type that is not handled and for a polygon with fewer
// than three corners, and then neither output is written.
bool Liquid_ShapeDistance(const b2Shape& shape, const b2Transform& xf, int child, const b2Vec2& point, float* distance,
                          b2Vec2* normal) {
    // The work is done in the body's own frame. A rigid transform keeps lengths, so at the end
    // only the normal has to be rotated back.
    const b2Vec2 p = b2MulT(xf, point);
    b2Vec2 n(0, 1);
    float d = 0;
    switch (shape.GetType()) {
        case b2Shape::e_circle: {
            const auto& c = static_cast<const b2CircleShape&>(shape);
            // At the very centre there is no direction to take, so (0, -1) in the body's frame is
            // used and the distance comes to minus the radius.
            FromClosest(p, c.m_p, b2Vec2(0, -1), &d, &n);
            d -= c.m_radius;
            break;
        }
        case b2Shape::e_polygon: {
            const auto& poly = static_cast<const b2PolygonShape&>(shape);
            if (poly.m_count < 3) return false;
            // Looks for the face whose plane the point is furthest in front of, or least far
            // behind. A result of at most 0 means behind all of them, so inside, and that face
            // gives the shortest way out.
            float best = -std::numeric_limits<float>::max();
            int face = 0;
            for (int i = 0; i < poly.m_count; ++i) {
                const float s = b2Dot(poly.m_normals[i], p - poly.m_vertices[i]);
                if (s > best) best = s, face = i;
            }
            if (best <= 0) {
                d = best;
                n = poly.m_normals[face];
            } else {
                // Outside, the face distance is too small near a corner: for a square from -1 to 1
                // and the point (2, 2) it is 1, while the corner is 1.414 away. So the nearest
                // point of the outline is searched.
                float nearest = std::numeric_limits<float>::max();
                for (int i = 0; i < poly.m_count; ++i) {
                    const b2Vec2 c = ClosestOnSegment(poly.m_vertices[i], poly.m_vertices[(i + 1) % poly.m_count], p);
                    float di;
                    b2Vec2 ni;
                    FromClosest(p, c, poly.m_normals[i], &di, &ni);
                    if (di < nearest) nearest = di, n = ni;
                }
                d = nearest;
            }
            // Box2D polygons carry a thin skin radius, which counts as part of the solid here,
            // like the radius of a circle or an edge.
            d -= poly.m_radius;
            break;
        }
        case b2Shape::e_edge: {
            const auto& edge = static_cast<const b2EdgeShape&>(shape);
            // The perpendicular serves as the normal only when the point lies on the edge itself;
            // elsewhere the direction from the closest point is used, so an edge works from both
            // sides.
            b2Vec2 side = b2Cross(edge.m_vertex2 - edge.m_vertex1, 1.0f);
            side.Normalize();
            if (b2Dot(side, p - edge.m_vertex1) < 0) side = -side;
            FromClosest(p, ClosestOnSegment(edge.m_vertex1, edge.m_vertex2, p), side, &d, &n);
            d -= edge.m_radius;
            break;
        }
        case b2Shape::e_chain: {
            const auto& chain = static_cast<const b2ChainShape&>(shape);
            b2EdgeShape edge;
            chain.GetChildEdge(&edge, child);
            return Liquid_ShapeDistance(edge, xf, 0, point, distance, normal);
        }
        default: return false;
    }
    *distance = d;
    *normal = b2Mul(xf.q, n);
    return true;
}

// The world may be null: gravity then counts as zero and no fixture is looked at. The pointer is
// kept for later steps, so the world has to live as long as those are taken.
CLiquidSystem::CLiquidSystem(b2World* world) : m_world(world) {}

CLiquidSystem::~CLiquidSystem() = default;

// ---- settings ----

bool CLiquidSystem::SetMaxCount(int count) {
    // A value out of range leaves the old limit. Lowering the limit below the present count
    // removes nothing; it only stops new particles. 0 is allowed and means kLiquidMaxCount, see
    // Capacity.
    if (count < 0 || count > kLiquidMaxCount) return false;
    m_settings.maxCount = count;
    return true;
}

int CLiquidSystem::Capacity() const { return m_settings.maxCount > 0 ? m_settings.maxCount : kLiquidMaxCount; }

bool CLiquidSystem::SetRadius(float radius) {
    // The radius must be above zero because the grid divides by the diameter and Iterations by the
    // radius.
    if (!(Finite(radius) && radius > 0)) return false;
    m_settings.radius = radius;
    return true;
}

bool CLiquidSystem::SetDensity(float density) {
    if (!(Finite(density) && density > 0)) return false;
    m_settings.density = density;
    return true;
}

bool CLiquidSystem::SetDamping(float damping) {
    if (!(Finite(damping) && damping >= 0)) return false;
    m_settings.damping = damping;
    return true;
}

bool CLiquidSystem::SetGravityScale(float scale) {
    if (!Finite(scale)) return false;
    m_settings.gravityScale = scale;
    return true;
}

float CLiquidSystem::ParticleMass() const {
    // One particle stands for a lattice square of liquid: radius 0.1 and density 1 give a side of
    // 0.15 and a mass of 0.0225. Nothing is stored per particle, so a new radius or density also
    // changes the mass of the existing ones.
    const float stride = kLatticeStride * 2 * m_settings.radius;
    return m_settings.density * stride * stride;
}

// ---- creation and deletion ----

int CLiquidSystem::CreateParticle(const SLiquidParticleDef& def) {
    // A position or velocity that is not finite is refused with the same -1 as a full system, but
    // only the full system sets m_refusedForCapacity.
    if (!Finite(def.position) || !Finite(def.velocity)) return -1;
    if (Count() >= Capacity()) {
        m_refusedForCapacity = true;
        return -1;
    }
    // The per-particle arrays grow together; one left out would put the indices out of step. The
    // new particle is last, so group ranges are unaffected. Its index holds only until particles
    // are removed or reordered.
    m_flags.push_back(def.flags);
    m_position.push_back(def.position);
    m_velocity.push_back(def.velocity);
    m_colour.push_back(def.colour);
    m_userData.push_back(def.userData);
    m_rest.push_back(def.position);
    if (!def.colour.IsZero()) m_hasColours = true;
    if (def.flags & kLiquidZombie) m_anyZombie = true;
    return Count() - 1;
}

CLiquidGroup* CLiquidSystem::CreateGroup(const SLiquidGroupDef& def) {
    if (!Finite(def.position) || !Finite(def.angle) || !Finite(def.linearVelocity) || !Finite(def.angularVelocity))
        return nullptr;
    // Lattice points are tested against the shape in its own frame; xf then turns and moves those
    // that lie inside into the world.
    const b2Transform xf(def.position, b2Rot(def.angle));
    const float stride = kLatticeStride * 2 * m_settings.radius;
    int64_t kx0 = 0, kx1 = -1, ky0 = 0, ky1 = -1;
    if (def.shape != nullptr) {
        b2Transform identity;
        identity.SetIdentity();
        b2AABB box;
        def.shape->ComputeAABB(&box, identity, 0);
        if (!Finite(box.lowerBound) || !Finite(box.upperBound)) return nullptr;
        // Doubles hold the numbers while they are still unchecked, since a huge shape over a tiny
        // stride would not fit an integer. The conversion to int64_t comes only after the limit
        // has been tested.
        const double x0 = std::floor(double(box.lowerBound.x) / stride),
                     x1 = std::ceil(double(box.upperBound.x) / stride);
        const double y0 = std::floor(double(box.lowerBound.y) / stride),
                     y1 = std::ceil(double(box.upperBound.y) / stride);
        // Counts the points of the whole box, not only those inside the shape: 2000 by 2000 points
        // just pass, and one more row is refused.
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxLatticePoints) return nullptr;
        kx0 = int64_t(x0), kx1 = int64_t(x1), ky0 = int64_t(y0), ky1 = int64_t(y1);
    }
    auto group = std::make_unique<CLiquidGroup>();
    // The group begins where the arrays end now. Its particles are appended below with nothing
    // else in between, which makes the range contiguous.
    group->m_first = Count();
    group->m_flags = def.groupFlags;
    group->m_position = def.position;
    group->m_angle = def.angle;
    group->m_restOrigin = def.position;
    group->m_restAngle = def.angle;
    group->m_strength = def.strength;
    group->m_userData = def.userData;
    group->m_destroyAutomatically = def.destroyAutomatically;
    if (def.shape != nullptr) {
        b2Transform identity;
        identity.SetIdentity();
        b2AABB box;
        def.shape->ComputeAABB(&box, identity, 0);
        SLiquidParticleDef particle;
        particle.flags = def.flags;
        particle.colour = def.colour;
        particle.userData = def.userData;
        bool full = false;
        for (int64_t ky = ky0; ky <= ky1 && !full; ++ky) {
            const float y = float(ky) * stride;
            // Points are multiples of the stride from the shape's origin. The lower bound is
            // included and the upper left out: a stride of 0.5 and a box from -1 to 1 give -1,
            // -0.5, 0 and 0.5.
            if (y < box.lowerBound.y) continue;
            if (y >= box.upperBound.y) break;
            for (int64_t kx = kx0; kx <= kx1; ++kx) {
                const float x = float(kx) * stride;
                if (x < box.lowerBound.x) continue;
                if (x >= box.upperBound.x) break;
                if (!def.shape->TestPoint(identity, b2Vec2(x, y))) continue;
                particle.position = b2Mul(xf, b2Vec2(x, y));
                particle.velocity = def.linearVelocity + b2Cross(def.angularVelocity, particle.position - def.position);
                // When no more particles fit, both loops end; the group keeps those it has so far
                // and is still returned.
                if (CreateParticle(particle) < 0) {
                    full = true;
                    break;
                }
            }
        }
    }
    group->m_count = Count() - group->m_first;
    // With the split equal to the first index, AddSprings considers pairs from the whole group.
    if (def.flags & kLiquidSpring) AddSprings(group->m_first, Count(), group->m_first);
    m_groups.push_back(std::move(group));
    return m_groups.back().get();
}

void CLiquidSystem::DestroyParticle(int index) {
    if (index < 0 || index >= Count()) return;
    // The particle stays in the arrays, so indices remain right until RemoveZombies runs at the
    // start of the next Step.
    m_flags[size_t(index)] |= kLiquidZombie;
    m_anyZombie = true;
}

int CLiquidSystem::DestroyInShape(const b2Shape& shape, const b2Transform& transform) {
    int marked = 0;
    for (int i = 0; i < Count(); ++i)
        if (shape.TestPoint(transform, m_position[size_t(i)])) {
            DestroyParticle(i);
            ++marked;
        }
    return marked;
}

void CLiquidSystem::DestroyGroup(CLiquidGroup* group) {
    // A second call on the same group does nothing. The object itself lives on after being
    // dropped, until FreeDroppedGroups, so the pointer stays valid that long.
    if (group == nullptr || group->m_dropped) return;
    for (int i = group->m_first; i < group->m_first + group->m_count; ++i) DestroyParticle(i);
    group->m_destroyed = true;
    group->m_dropped = true;
}

void CLiquidSystem::SetGroupFlags(CLiquidGroup* group, uint32_t flags) {
    if (group == nullptr || group->m_dropped) return;
    // A group made rigid keeps the shape it has now.
    if ((flags & kLiquidGroupRigid) && !(group->m_flags & kLiquidGroupRigid)) {
        for (int i = group->m_first; i < group->m_first + group->m_count; ++i)
            m_rest[size_t(i)] = m_position[size_t(i)];
        group->m_restOrigin = group->m_position;
        group->m_restAngle = group->m_angle;
    }
    group->m_flags = flags;
}

void CLiquidSystem::SetFlags(int index, uint32_t flags) {
    if (index < 0 || index >= Count()) return;
    m_flags[size_t(index)] = flags;
    if (flags & kLiquidZombie) m_anyZombie = true;
}

// order[k] names the old index that moves to place k, and newIndex is the reverse map. With the
// order 0, 1, 5, 2, 3, 4, old particle 5 lands at 2 and old particle 2 at 3. The order must list
// each index once and keep the particles of a group together, because a group only has its first
// index renumbered.
void CLiquidSystem::Reorder(const std::vector<int>& order) {
    const size_t n = order.size();
    std::vector<int> newIndex(n);
    for (size_t k = 0; k < n; ++k) newIndex[size_t(order[k])] = int(k);
    auto permute = [&](auto& values) {
        auto copy = values;
        for (size_t k = 0; k < n; ++k) values[k] = copy[size_t(order[k])];
    };
    permute(m_flags);
    permute(m_position);
    permute(m_velocity);
    permute(m_colour);
    permute(m_userData);
    permute(m_rest);
    for (auto& g : m_groups)
        if (!g->m_dropped && g->m_count > 0) g->m_first = newIndex[size_t(g->m_first)];
    for (SSpring& spring : m_springs) {
        spring.a = newIndex[size_t(spring.a)];
        spring.b = newIndex[size_t(spring.b)];
    }
}

void CLiquidSystem::AddSprings(int first, int end, int split) {
    if (end - first < 2) return;
    BuildGrid();
    const float diameter = 2 * m_settings.radius;
    for (int i = first; i < end; ++i) {
        if (!(m_flags[size_t(i)] & kLiquidSpring)) continue;
        // Cells are one diameter wide, so partners closer than that lie in the particle's own cell
        // or the eight around it. Taking only j above i adds a pair once.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int32_t x = m_cellX[size_t(i)] + dx, y = m_cellY[size_t(i)] + dy;
                const uint32_t bucket = HashCell(x, y) & m_bucketMask;
                const uint32_t last = std::min(m_bucketStart[bucket + 1], m_bucketStart[bucket] + kLiquidMaxCandidates);
                for (uint32_t k = m_bucketStart[bucket]; k < last; ++k) {
                    const int j = m_sorted[k];
                    if (j <= i || j >= end || m_cellX[size_t(j)] != x || m_cellY[size_t(j)] != y) continue;
                    // After a join only pairs across the split are added, so springs that the two
                    // parts already have are not doubled: with first 0 and split 3, the pair 2 and
                    // 3 is taken, 0 and 1 is not.
                    if (split > first && (i >= split || j < split)) continue;
                    if (!(m_flags[size_t(j)] & kLiquidSpring)) continue;
                    const float length = b2Distance(m_position[size_t(i)], m_position[size_t(j)]);
                    if (length < diameter) m_springs.push_back(SSpring{i, j, length});
                }
            }
    }
}

void CLiquidSystem::SolveSprings(float dt) {
    const float strength = m_settings.spring / dt;
    for (const SSpring& spring : m_springs) {
        const size_t a = size_t(spring.a), b = size_t(spring.b);
        // Uses the ends as they will be after this step's move, so a pair that falls or travels
        // together is not disturbed.
        const b2Vec2 d = (m_position[b] + dt * m_velocity[b]) - (m_position[a] + dt * m_velocity[a]);
        const float length = d.Length();
        if (length <= b2_epsilon) continue;
        // With a spring setting of 0.25, a rest length of 1 and a length of 1.2, each end gets
        // 0.05 / dt and so moves 0.05 towards the other, which closes half of the error. A spring
        // that is too short pushes its ends apart in the same way.
        const b2Vec2 f = (strength * (spring.length - length) / length) * d;
        if (!(m_flags[a] & kLiquidWall)) m_velocity[a] -= f;
        if (!(m_flags[b] & kLiquidWall)) m_velocity[b] += f;
    }
}

void CLiquidSystem::JoinGroups(CLiquidGroup* a, CLiquidGroup* b) {
    if (a == nullptr || b == nullptr || a == b || a->m_dropped || b->m_dropped) return;
    if (b->m_count > 0 && a->m_count == 0) {
        a->m_first = b->m_first;
    } else if (b->m_count > 0 && b->m_first != a->m_first + a->m_count) {
        // The particles of b are moved to directly behind those of a, the others keeping their
        // order. If a is 0 to 1, another group 2 to 4 and b is 5, the new order is 0, 1, 5, 2, 3,
        // 4.
        std::vector<int> order;
        order.reserve(size_t(Count()));
        const int bEnd = b->m_first + b->m_count;
        for (int i = 0; i < Count(); ++i) {
            if (i >= b->m_first && i < bEnd) continue;
            order.push_back(i);
            if (i == a->m_first + a->m_count - 1)
                for (int j = b->m_first; j < bEnd; ++j) order.push_back(j);
        }
        b->m_count = 0;  // b's range is not renumbered: it is a's now
        Reorder(order);
        b->m_count = int(bEnd - b->m_first);
    }
    // Taken after Reorder, which changes the first index of a when b lay in front of it.
    const int split = a->m_first + a->m_count;
    a->m_count += b->m_count;
    // The joined group's shape is the one it has now.
    for (int i = a->m_first; i < a->m_first + a->m_count; ++i) m_rest[size_t(i)] = m_position[size_t(i)];
    a->m_restOrigin = a->m_position;
    a->m_restAngle = a->m_angle;
    if (b->m_count > 0 && split > a->m_first) AddSprings(a->m_first, a->m_first + a->m_count, split);
    b->m_count = 0;
    b->m_dropped = true;
}

void CLiquidSystem::FreeDroppedGroups() {
    // The group objects are destroyed here, so pointers to dropped groups end with this call.
    // Indices into m_groups shift as well; MapGroups builds them anew in each sub-step.
    m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(), [](const auto& g) { return g->m_dropped; }),
                   m_groups.end());
}

// Compacts the arrays in one pass and keeps the order of the survivors, so group ranges stay
// contiguous. Springs that lost an end are removed, and the other springs and the groups are
// renumbered through the table of survivors.
void CLiquidSystem::RemoveZombies() {
    if (m_anyZombie) {
        m_anyZombie = false;
        const size_t n = m_flags.size();
        // before[i]: survivors among the particles below i.
        std::vector<int> before(n + 1, 0);
        // For particles kept, removed, kept, the table becomes 0, 1, 1, 2. A group over particles
        // 1 and 2 then gets first 1 and count 2 - 1 = 1. The extra last entry serves a group that
        // ends where the arrays end.
        size_t kept = 0;
        for (size_t i = 0; i < n; ++i) {
            before[i] = int(kept);
            if (m_flags[i] & kLiquidZombie) continue;
            if (kept != i) {
                m_flags[kept] = m_flags[i];
                m_position[kept] = m_position[i];
                m_velocity[kept] = m_velocity[i];
                m_colour[kept] = m_colour[i];
                m_userData[kept] = m_userData[i];
                m_rest[kept] = m_rest[i];
            }
            ++kept;
        }
        before[n] = int(kept);
        m_flags.resize(kept);
        m_position.resize(kept);
        m_velocity.resize(kept);
        m_colour.resize(kept);
        m_userData.resize(kept);
        m_rest.resize(kept);
        size_t keptSprings = 0;
        for (const SSpring& spring : m_springs) {
            const size_t a = size_t(spring.a), b = size_t(spring.b);
            // A particle survived when the count of survivors grows past it.
            if (before[a + 1] == before[a] || before[b + 1] == before[b]) continue;
            m_springs[keptSprings++] = SSpring{before[a], before[b], spring.length};
        }
        m_springs.resize(keptSprings);
        for (auto& g : m_groups) {
            if (g->m_dropped) continue;
            const int end = g->m_first + g->m_count;
            const int first = before[size_t(g->m_first)];
            g->m_count = before[size_t(end)] - first;
            g->m_first = first;
        }
    }
    // Done even when nothing was marked, so a group that was created empty is found too. An empty
    // group is dropped only if it asked for that or was destroyed; others live on without
    // particles.
    for (auto& g : m_groups)
        if (!g->m_dropped && g->m_count == 0 && (g->m_destroyAutomatically || g->m_destroyed)) g->m_dropped = true;
}

// ---- statistics ----

SLiquidGroupStats CLiquidSystem::GroupStats(const CLiquidGroup& group) const {
    SLiquidGroupStats s;
    if (group.m_dropped || group.m_count <= 0) return s;
    const float m = ParticleMass();
    b2Vec2 centre(0, 0), velocity(0, 0);
    const size_t first = size_t(group.m_first), end = first + size_t(group.m_count);
    for (size_t i = first; i < end; ++i) {
        centre += m_position[i];
        velocity += m_velocity[i];
    }
    const float inverse = 1.0f / float(group.m_count);
    s.mass = m * float(group.m_count);
    s.centre = inverse * centre;
    s.velocity = inverse * velocity;
    // A second pass, since it needs the centre and mean velocity of the first. Two particles 1 to
    // either side of the centre, moving at 2 across it in opposite senses, give a momentum of 4m
    // and an inertia of 2m, so a spin of 2.
    float inertia = 0, momentum = 0;
    for (size_t i = first; i < end; ++i) {
        const b2Vec2 r = m_position[i] - s.centre;
        inertia += m * b2Dot(r, r);
        momentum += m * b2Cross(r, m_velocity[i] - s.velocity);
    }
    s.inertia = inertia;
    s.angularVelocity = inertia > 0 ? momentum / inertia : 0;
    return s;
}

// ---- the step ----

int CLiquidSystem::Iterations(float dt) const {
    // Small particles under strong gravity take sub-steps: a particle should
    // not fall more than a small part of its radius in one.
    const float g = m_world != nullptr ? m_world->GetGravity().Length() * std::fabs(m_settings.gravityScale) : 0;
    // Gravity 10, radius 0.1 and a step of 1/60 give sqrt(10 / 0.001) / 60, about 1.67, so 2
    // sub-steps. Without gravity the clamp still gives 1, and strong gravity stops at 8.
    const float n = std::ceil(std::sqrt(g / (0.01f * m_settings.radius)) * dt);
    return Finite(n) ? int(std::clamp(n, 1.0f, 8.0f)) : 1;
}

void CLiquidSystem::Step(float dt) {
    // Comes before the early return, so deletions take effect even when no time passes.
    RemoveZombies();
    if (m_position.empty() || !(dt > 0) || !Finite(dt)) return;
    const int iterations = Iterations(dt);
    for (int k = 0; k < iterations; ++k) SubStep(dt / float(iterations));
}

void CLiquidSystem::SubStep(float dt) {
    // Contacts are found once, from the positions at the start. The positions do not change until
    // the velocities are final, so the same contacts hold for the solvers below.
    BuildGrid();
    FindContacts();
    FindBodyContacts();

    const size_t n = m_position.size();
    // The summed weight measures how crowded a particle is, for SolvePressure. A contact between
    // particles counts for both, and fixtures add theirs, so liquid lying on a floor builds up
    // pressure against it.
    m_weight.assign(n, 0.0f);
    for (const SContact& c : m_contacts) {
        m_weight[size_t(c.a)] += c.weight;
        m_weight[size_t(c.b)] += c.weight;
    }
    for (const SBodyContact& c : m_bodyContacts) m_weight[size_t(c.particle)] += c.weight;

    const b2Vec2 gravity = m_world != nullptr ? dt * m_settings.gravityScale * m_world->GetGravity() : b2Vec2(0, 0);
    for (size_t i = 0; i < n; ++i)
        if (!(m_flags[i] & kLiquidWall)) m_velocity[i] += gravity;

    MapGroups();
    SolveViscousAndPowder(dt);
    SolvePressure(dt);
    SolveTensile(dt);
    SolveSprings(dt);
    SolveElastic(dt);
    SolveDamping();
    SolveWalls(dt);
    SolveSolid(dt);
    SolveColourMixing();
    SolveRigidGroups();
    // Clears a velocity that a wall particle was created with or that the solvers do not touch, so
    // the move below leaves it in place.
    for (size_t i = 0; i < n; ++i)
        if (m_flags[i] & kLiquidWall) m_velocity[i].SetZero();
    // Has to come before SolveCollision, which only knows fixtures within a diameter: a faster
    // particle could reach one that it has no contact with.
    LimitVelocity(dt);
    SolveCollision(dt);
    // The positions before the move; ProjectRigidGroups sweeps from here and derives velocities
    // from the difference.
    m_start = m_position;
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 next = m_position[i] + dt * m_velocity[i];
        if (Finite(next)) {
            m_position[i] = next;
        } else {  // contained: it stays where it was and goes at the next step
            m_velocity[i].SetZero();
            m_flags[i] |= kLiquidZombie;
            m_anyZombie = true;
        }
    }
    ProjectRigidGroups(dt);
}

void CLiquidSystem::MapGroups() {
    // -1 marks a particle without a group. The indices point into m_groups and are good for this
    // sub-step only.
    m_groupOf.assign(m_position.size(), -1);
    for (size_t k = 0; k < m_groups.size(); ++k) {
        const CLiquidGroup& g = *m_groups[k];
        if (g.m_dropped) continue;
        for (int i = g.m_first; i < g.m_first + g.m_count; ++i) m_groupOf[size_t(i)] = int32_t(k);
    }
}

// Finds the two centres and the turn that best lay the rest positions over the present ones. A
// mask of 0 takes all particles of the range, another mask only those with one of its bits; ahead
// moves each along its velocity for that time first. When no particle takes part or the result is
// not finite, it returns false and leaves the outputs alone.
bool CLiquidSystem::MatchShape(int first, int end, uint32_t mask, float ahead, b2Vec2* restCentre, b2Vec2* centre,
                               b2Rot* turn) const {
    auto at = [&](int i) { return m_position[size_t(i)] + ahead * m_velocity[size_t(i)]; };
    b2Vec2 q(0, 0), p(0, 0);
    int count = 0;
    for (int i = first; i < end; ++i) {
        if (mask != 0 && !(m_flags[size_t(i)] & mask)) continue;
        q += m_rest[size_t(i)];
        p += at(i);
        ++count;
    }
    if (count == 0) return false;
    q *= 1.0f / float(count);
    p *= 1.0f / float(count);
    // The angle maximising sum r . R q over the particles (r, q about their
    // centres): atan2 of the summed cross and dot products.
    float sinSum = 0, cosSum = 0;
    // A rest arm of (1, 0) that is now (0, 1) adds 1 to the sine sum and 0 to the cosine sum, so
    // atan2 gives a quarter turn.
    for (int i = first; i < end; ++i) {
        if (mask != 0 && !(m_flags[size_t(i)] & mask)) continue;
        const b2Vec2 a = m_rest[size_t(i)] - q, b = at(i) - p;
        sinSum += b2Cross(a, b);
        cosSum += b2Dot(a, b);
    }
    const float angle = (sinSum != 0 || cosSum != 0) ? std::atan2(sinSum, cosSum) : 0.0f;
    if (!Finite(angle) || !Finite(p) || !Finite(q)) return false;
    *restCentre = q;
    *centre = p;
    turn->Set(angle);
    return true;
}

void CLiquidSystem::SolveElastic(float dt) {
    // Each group's elastic particles are pulled a share of the way to where
    // the group's rest shape, turned and moved as the group will be after
    // this step's move, has them: the shape is matched to the predicted
    // positions, so a group that moves or falls as a whole is not held back.
    for (auto& g : m_groups) {
        if (g->m_dropped || g->m_count <= 0) continue;
        const int first = g->m_first, end = g->m_first + g->m_count;
        b2Vec2 q, p;
        b2Rot turn;
        if (!MatchShape(first, end, kLiquidElastic, dt, &q, &p, &turn)) continue;
        // Dividing by dt turns a share of the distance into a velocity: a share of 0.5 and a gap
        // of 0.2 move the particle 0.1 in this step. The clamp keeps it from passing its goal.
        const float share = std::clamp(m_settings.elastic * g->m_strength, 0.0f, 1.0f) / dt;
        for (int i = first; i < end; ++i) {
            if (!(m_flags[size_t(i)] & kLiquidElastic) || (m_flags[size_t(i)] & kLiquidWall)) continue;
            const b2Vec2 goal = p + b2Mul(turn, m_rest[size_t(i)] - q);
            const b2Vec2 now = m_position[size_t(i)] + dt * m_velocity[size_t(i)];
            m_velocity[size_t(i)] += share * (goal - now);
        }
    }
}

void CLiquidSystem::SolveTensile(float dt) {
    // Surface tension between tensile particles: two neighbours further
    // apart than the lattice stride are drawn together, the harder the
    // further, up to a diameter; so tensile liquid holds in drops.
    const size_t n = m_position.size();
    bool any = false;
    for (size_t i = 0; i < n && !any; ++i) any = (m_flags[i] & kLiquidTensile) != 0;
    if (!any) return;
    const float strength = m_settings.tensile * 2 * m_settings.radius / dt;
    // A weight is 1 - distance / diameter, so a spacing of 0.75 diameters has weight 0.25. At 0.9
    // diameters the weight is 0.1, and the pull goes by the 0.15 between them.
    constexpr float kRestWeight = 1 - kLatticeStride;  // neighbours on the lattice
    for (const SContact& c : m_contacts) {
        if (!(m_flags[size_t(c.a)] & m_flags[size_t(c.b)] & kLiquidTensile) || c.weight >= kRestWeight) continue;
        const b2Vec2 f = (0.5f * strength * (kRestWeight - c.weight)) * c.normal;
        if (!(m_flags[size_t(c.a)] & kLiquidWall)) m_velocity[size_t(c.a)] += f;
        if (!(m_flags[size_t(c.b)] & kLiquidWall)) m_velocity[size_t(c.b)] -= f;
    }
}

void CLiquidSystem::SolveSolid(float dt) {
    // Particles of two groups, one of them solid, meet like a wall: they do
    // not approach, and closer than the lattice stride they are pushed out.
    const float stride = kLatticeStride * 2 * m_settings.radius, diameter = 2 * m_settings.radius;
    for (const SContact& c : m_contacts) {
        const int32_t ga = m_groupOf[size_t(c.a)], gb = m_groupOf[size_t(c.b)];
        // Members of one group do not push each other off here, nor do two particles without a
        // group, since both have -1.
        if (ga == gb) continue;
        const bool solidA = ga >= 0 && (m_groups[size_t(ga)]->m_flags & kLiquidGroupSolid);
        const bool solidB = gb >= 0 && (m_groups[size_t(gb)]->m_flags & kLiquidGroupSolid);
        if (!solidA && !solidB) continue;
        b2Vec2& va = m_velocity[size_t(c.a)];
        b2Vec2& vb = m_velocity[size_t(c.b)];
        // The normal points from a to b, so a positive value means they are closing in. Each takes
        // half: closing at 4, both change by 2 and the approach is gone.
        const float approach = b2Dot(va - vb, c.normal);
        b2Vec2 f(0, 0);
        if (approach > 0) f += (0.5f * approach) * c.normal;
        const float distance = (1 - c.weight) * diameter;
        if (distance < stride) f += (m_settings.ejection * 0.5f * (stride - distance) / dt) * c.normal;
        if (!(m_flags[size_t(c.a)] & kLiquidWall)) va -= f;
        if (!(m_flags[size_t(c.b)] & kLiquidWall)) vb += f;
    }
}

namespace {

// Collects the fixtures (not sensors) whose boxes overlap a query's.
class CFixtureCollector : public b2QueryCallback {
public:
    explicit CFixtureCollector(std::vector<b2Fixture*>* fixtures) : m_fixtures(fixtures) {}
    bool ReportFixture(b2Fixture* fixture) override {
        if (!fixture->IsSensor()) m_fixtures->push_back(fixture);
        return true;
    }

private:
    std::vector<b2Fixture*>* m_fixtures;
};

bool Overlap(const b2AABB& a, const b2AABB& b) {
    return a.lowerBound.x <= b.upperBound.x && b.lowerBound.x <= a.upperBound.x && a.lowerBound.y <= b.upperBound.y &&
           b.lowerBound.y <= a.upperBound.y;
}

b2AABB SegmentBox(const b2Vec2& a, const b2Vec2& b) {
    b2AABB box;
    box.lowerBound = b2Min(a, b);
    box.upperBound = b2Max(a, b);
    return box;
}

}  // namespace

// Finds the nearest crossing among m_nearChildren, which KeepOutOfFixtures has to fill first. The
// outputs can be used only when it returns true. A move of no length has no direction and hits
// nothing.
bool CLiquidSystem::FirstHit(const b2Vec2& from, const b2Vec2& to, b2Vec2* point, b2Vec2* normal) const {
    if (!(b2DistanceSquared(from, to) > 0)) return false;
    const b2AABB box = SegmentBox(from, to);
    b2RayCastInput ray;
    ray.p1 = from;
    ray.p2 = to;
    ray.maxFraction = 1;
    bool found = false;
    for (const SNearChild& near : m_nearChildren) {
        if (!Overlap(box, near.box)) continue;
        b2RayCastOutput hit;
        if (!near.fixture->RayCast(&hit, ray, near.child)) continue;
        ray.maxFraction = hit.fraction;  // only nearer hits from here on
        *normal = hit.normal;
        found = true;
    }
    if (found) *point = from + ray.maxFraction * (to - from);
    return found;
}

// Moves a rigid group that was placed into a fixture back out, as a whole where possible, and
// returns the common shift so that the caller can move the group's position too. It relies on
// m_start holding the positions from before this sub-step's move.
b2Vec2 CLiquidSystem::KeepOutOfFixtures(int first, int end) {
    b2Vec2 shift(0, 0);
    if (m_world == nullptr || first >= end) return shift;
    // The fixtures near the group's moves of this sub-step.
    b2AABB box = SegmentBox(m_start[size_t(first)], m_position[size_t(first)]);
    for (int i = first + 1; i < end; ++i) box.Combine(SegmentBox(m_start[size_t(i)], m_position[size_t(i)]));
    if (!Finite(box.lowerBound) || !Finite(box.upperBound)) return shift;
    const float diameter = 2 * m_settings.radius;
    box.lowerBound -= b2Vec2(diameter, diameter);
    box.upperBound += b2Vec2(diameter, diameter);
    std::vector<b2Fixture*> fixtures;
    CFixtureCollector collector(&fixtures);
    m_world->QueryAABB(&collector, box);
    // A chain has a box for each child, and the query can report its fixture once per box.
    // Duplicates have to go before the children are listed, or each would be listed several times.
    std::sort(fixtures.begin(), fixtures.end());
    fixtures.erase(std::unique(fixtures.begin(), fixtures.end()), fixtures.end());
    m_nearChildren.clear();
    for (b2Fixture* f : fixtures)
        for (int child = 0; child < f->GetShape()->GetChildCount(); ++child) {
            b2AABB childBox;
            f->GetShape()->ComputeAABB(&childBox, f->GetBody()->GetTransform(), child);
            if (Overlap(childBox, box)) m_nearChildren.push_back(SNearChild{f, child, childBox});
        }
    if (m_nearChildren.empty()) return shift;

    // The whole shape moves back along the normal of the deepest crossing,
    // a few times over for crossings of several fixtures at once.
    for (int pass = 0; pass < 4; ++pass) {
        float deepest = 0;
        b2Vec2 push(0, 0);
        for (int i = first; i < end; ++i) {
            const size_t k = size_t(i);
            if (m_flags[k] & kLiquidWall) continue;
            const b2Vec2 to = m_position[k] + shift;
            b2Vec2 point, normal;
            if (!FirstHit(m_start[k], to, &point, &normal)) continue;
            // How far the end point lies behind the surface, plus the slop: an end 0.02 below a
            // floor gives a push of 0.025 upwards.
            const float depth = b2Dot(point - to, normal) + kSlop;
            if (depth > deepest) deepest = depth, push = depth * normal;
        }
        if (deepest <= 0) break;
        shift += push;
    }
    // Whatever still crosses a fixture (shapes meeting at a corner) stops
    // at its surface alone: no particle centre passes through a fixture.
    for (int i = first; i < end; ++i) {
        const size_t k = size_t(i);
        if (m_flags[k] & kLiquidWall) continue;
        m_position[k] += shift;
        b2Vec2 point, normal;
        if (FirstHit(m_start[k], m_position[k], &point, &normal)) m_position[k] = point + kSlop * normal;
    }
    return shift;
}

// Particles move in straight lines, so a turning shape would slowly spread. The rest shape is
// therefore fitted to the moved positions and the particles are placed on it.
void CLiquidSystem::ProjectRigidGroups(float dt) {
    for (auto& g : m_groups) {
        if (g->m_dropped || g->m_count <= 0 || !(g->m_flags & kLiquidGroupRigid)) continue;
        const int first = g->m_first, end = g->m_first + g->m_count;
        b2Vec2 q, p;
        b2Rot turn;
        if (!MatchShape(first, end, 0, 0, &q, &p, &turn)) continue;
        for (int i = first; i < end; ++i) {
            const size_t k = size_t(i);
            if (!(m_flags[k] & kLiquidWall)) m_position[k] = p + b2Mul(turn, m_rest[k] - q);
        }
        // The shape is placed after the collision solve: what it moved into
        // a fixture goes back out.
        const b2Vec2 shift = KeepOutOfFixtures(first, end);
        // Velocities follow from the distance really moved, so a group held back by a fixture
        // loses that speed instead of keeping it for the next sub-step.
        for (int i = first; i < end; ++i) {
            const size_t k = size_t(i);
            if (!(m_flags[k] & kLiquidWall)) m_velocity[k] = (1.0f / dt) * (m_position[k] - m_start[k]);
        }
        g->m_position = p + shift + b2Mul(turn, g->m_restOrigin - q);
        // The angle goes on turning past a half turn, as the group does.
        constexpr float kTurn = 6.2831855f;
        const float angle = g->m_restAngle + turn.GetAngle();
        // Picks the full turn nearest the last angle: from 3.1 to a fitted -3.1 the difference
        // rounds to one turn, and the result is about 3.18 rather than a jump back.
        g->m_angle = angle + kTurn * std::round((g->m_angle - angle) / kTurn);
    }
}

// Sorts the particles by bucket with a counting sort. It must run again after particles have moved
// or been renumbered, before code that reads m_sorted, m_slot or the cells.
void CLiquidSystem::BuildGrid() {
    const size_t n = m_position.size();
    const float inverse = 1.0f / (2 * m_settings.radius);
    m_cellX.resize(n);
    m_cellY.resize(n);
    m_minCellX = m_minCellY = std::numeric_limits<int32_t>::max();
    m_maxCellX = m_maxCellY = std::numeric_limits<int32_t>::min();
    for (size_t i = 0; i < n; ++i) {
        const int32_t x = CellOf(m_position[i].x, inverse), y = CellOf(m_position[i].y, inverse);
        m_cellX[i] = x;
        m_cellY[i] = y;
        m_minCellX = std::min(m_minCellX, x), m_maxCellX = std::max(m_maxCellX, x);
        m_minCellY = std::min(m_minCellY, y), m_maxCellY = std::max(m_maxCellY, y);
    }
    // At least twice as many buckets as particles keeps the buckets short, and a power of two lets
    // a mask pick the bucket: 100 particles get 256.
    uint32_t buckets = 64;
    while (buckets < 2 * n) buckets <<= 1;
    m_bucketMask = buckets - 1;
    m_bucketStart.assign(size_t(buckets) + 1, 0);
    // Counts are stored one place up, so that after the running sum, entry b is the start of
    // bucket b and entry b + 1 its end.
    for (size_t i = 0; i < n; ++i) ++m_bucketStart[(HashCell(m_cellX[i], m_cellY[i]) & m_bucketMask) + 1];
    for (uint32_t b = 0; b < buckets; ++b) m_bucketStart[b + 1] += m_bucketStart[b];
    m_sorted.resize(n);
    m_slot.resize(n);
    // A copy of the starts that advances as buckets fill; the original must stay as it is.
    // Particles are entered by rising index, which FindContacts relies on.
    std::vector<uint32_t> fill(m_bucketStart.begin(), m_bucketStart.end() - 1);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t k = fill[HashCell(m_cellX[i], m_cellY[i]) & m_bucketMask]++;
        m_sorted[k] = int32_t(i);
        m_slot[i] = k;
    }
}

void CLiquidSystem::FindContacts() {
    m_contacts.clear();
    const size_t n = m_position.size();
    const float diameter = 2 * m_settings.radius, inverseDiameter = 1.0f / diameter;
    const float reach2 = diameter * diameter;
    // Each pair once: a particle looks at its own cell (higher indices only)
    // and at four of its eight neighbours.
    static constexpr int kNeighbours[5][2] = {{0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (size_t i = 0; i < n; ++i) {
        const int32_t cx = m_cellX[i], cy = m_cellY[i];
        const b2Vec2 p = m_position[i];
        const bool wall = (m_flags[i] & kLiquidWall) != 0;
        for (const auto& offset : kNeighbours) {
            const int32_t x = cx + offset[0], y = cy + offset[1];
            const uint32_t bucket = HashCell(x, y) & m_bucketMask;
            // In its own cell a particle starts right after itself (a bucket
            // lists its particles in index order). At most
            // kLiquidMaxCandidates of a cell are looked at: liquid holds about
            // two particles a cell, and particles heaped on one point stay
            // cheap (they are pushed apart all the same).
            const bool own = offset[0] == 0 && offset[1] == 0;
            const uint32_t begin = own ? m_slot[i] + 1 : m_bucketStart[bucket];
            const uint32_t end = std::min(m_bucketStart[bucket + 1], begin + kLiquidMaxCandidates);
            for (uint32_t k = begin; k < end; ++k) {
                const int32_t j = m_sorted[k];
                if (m_cellX[size_t(j)] != x || m_cellY[size_t(j)] != y) continue;
                if (wall && (m_flags[size_t(j)] & kLiquidWall)) continue;
                const b2Vec2 d = m_position[size_t(j)] - p;
                const float d2 = b2Dot(d, d);
                if (d2 >= reach2) continue;
                const float distance = std::sqrt(d2);
                // Two particles on one point have no direction between them; the y axis is chosen
                // so that they can still be pushed apart.
                const b2Vec2 normal = distance > b2_epsilon ? (1.0f / distance) * d : b2Vec2(0, 1);
                // The weight runs from 1 for particles on the same point down to 0 at one
                // diameter.
                m_contacts.push_back(SContact{int(i), j, 1.0f - distance * inverseDiameter, normal});
            }
        }
    }
}

void CLiquidSystem::CollideFixtureWith(b2Fixture* fixture, int child, const b2AABB& box, int particle) {
    const b2Vec2 p = m_position[size_t(particle)];
    if (p.x < box.lowerBound.x || p.x > box.upperBound.x || p.y < box.lowerBound.y || p.y > box.upperBound.y) return;
    float distance;
    b2Vec2 normal;
    if (!Liquid_ShapeDistance(*fixture->GetShape(), fixture->GetBody()->GetTransform(), child, p, &distance, &normal))
        return;
    const float diameter = 2 * m_settings.radius;
    if (distance >= diameter) return;
    // Inside a shape the distance is negative and the formula would go past 1, hence the cap. Half
    // a diameter away gives 0.5.
    const float weight = std::min(1.0f, 1.0f - distance / diameter);
    m_bodyContacts.push_back(SBodyContact{particle, fixture, child, weight, normal, distance});
}

void CLiquidSystem::FindBodyContacts() {
    m_bodyContacts.clear();
    if (m_world == nullptr) return;
    const size_t n = m_position.size();
    const float diameter = 2 * m_settings.radius, inverse = 1.0f / diameter;
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        if (!body->IsEnabled()) continue;
        for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
            if (f->IsSensor()) continue;
            const int children = f->GetShape()->GetChildCount();
            for (int child = 0; child < children; ++child) {
                b2AABB box;
                f->GetShape()->ComputeAABB(&box, body->GetTransform(), child);
                box.lowerBound -= b2Vec2(diameter, diameter);
                box.upperBound += b2Vec2(diameter, diameter);
                // The range is cut to the cells that hold liquid, so a floor much wider than the
                // liquid costs little. The 64-bit type keeps the product of the two sides below
                // from overflowing.
                const int64_t x0 = std::max<int64_t>(CellOf(box.lowerBound.x, inverse), m_minCellX);
                const int64_t x1 = std::min<int64_t>(CellOf(box.upperBound.x, inverse), m_maxCellX);
                const int64_t y0 = std::max<int64_t>(CellOf(box.lowerBound.y, inverse), m_minCellY);
                const int64_t y1 = std::min<int64_t>(CellOf(box.upperBound.y, inverse), m_maxCellY);
                if (x0 > x1 || y0 > y1) continue;
                // With more cells than particles it is cheaper to go through the particles.
                // CollideFixtureWith tests the box itself, so both ways find the same contacts.
                if ((x1 - x0 + 1) * (y1 - y0 + 1) > int64_t(n)) {
                    for (size_t i = 0; i < n; ++i)
                        if (!(m_flags[i] & kLiquidWall)) CollideFixtureWith(f, child, box, int(i));
                    continue;
                }
                for (int64_t y = y0; y <= y1; ++y)
                    for (int64_t x = x0; x <= x1; ++x) {
                        const uint32_t bucket = HashCell(int32_t(x), int32_t(y)) & m_bucketMask;
                        for (uint32_t k = m_bucketStart[bucket]; k < m_bucketStart[bucket + 1]; ++k) {
                            const size_t j = size_t(m_sorted[k]);
                            if (m_cellX[j] != x || m_cellY[j] != y || (m_flags[j] & kLiquidWall)) continue;
                            CollideFixtureWith(f, child, box, int(j));
                        }
                    }
            }
        }
    }
}

void CLiquidSystem::SolvePressure(float dt) {
    const size_t n = m_position.size();
    const float diameter = 2 * m_settings.radius, density = m_settings.density;
    // One diameter per sub-step, the same speed that LimitVelocity caps at. Density cancels out
    // between the two factors below, so a contact changes a velocity by the pressure setting times
    // diameter / dt, times the weights; density matters only for the impulses on bodies.
    const float criticalVelocity = diameter / dt;
    const float pressurePerWeight = m_settings.pressure * density * criticalVelocity * criticalVelocity;
    const float velocityPerPressure = dt / (density * diameter);
    m_pressure.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // A summed weight of 1 gives no pressure, 3 gives two units, and 5 or more gives four.
        // Below 1 the result is 0, so thin liquid is not pulled together.
        const float w = std::min(m_weight[i], kMaxWeight);
        // Powder grains push apart on their own (SolveViscousAndPowder).
        m_pressure[i] = (m_flags[i] & kLiquidPowder) ? 0 : pressurePerWeight * std::max(0.0f, w - kMinWeight);
    }
    const float mass = ParticleMass();
    for (const SBodyContact& c : m_bodyContacts) {
        const b2Vec2 f = velocityPerPressure * c.weight * m_pressure[size_t(c.particle)] * c.normal;
        m_velocity[size_t(c.particle)] += f;
        b2Body* body = c.fixture->GetBody();
        // The body gets the opposite of what the particle gained, at the particle's place. Static
        // and kinematic bodies do not respond to impulses.
        if (body->GetType() == b2_dynamicBody)
            body->ApplyLinearImpulse(-mass * f, m_position[size_t(c.particle)], true);
    }
    for (const SContact& c : m_contacts) {
        const b2Vec2 f =
            velocityPerPressure * c.weight * (m_pressure[size_t(c.a)] + m_pressure[size_t(c.b)]) * c.normal;
        if (!(m_flags[size_t(c.a)] & kLiquidWall)) m_velocity[size_t(c.a)] -= f;
        if (!(m_flags[size_t(c.b)] & kLiquidWall)) m_velocity[size_t(c.b)] += f;
    }
}

void CLiquidSystem::SolveDamping() {
    const float damping = m_settings.damping;
    if (damping <= 0) return;
    const float mass = ParticleMass();
    for (const SBodyContact& c : m_bodyContacts) {
        b2Body* body = c.fixture->GetBody();
        const b2Vec2 p = m_position[size_t(c.particle)];
        b2Vec2& v = m_velocity[size_t(c.particle)];
        const float vn = b2Dot(v - body->GetLinearVelocityFromWorldPoint(p), c.normal);
        if (vn >= 0) continue;
        // Here vn is negative, the speed of approach relative to the moving surface. The factor is
        // capped at 1, so damping can stop the approach but not reverse it.
        const b2Vec2 f = std::min(1.0f, damping * c.weight) * vn * c.normal;
        v -= f;
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(mass * f, p, true);
    }
    for (const SContact& c : m_contacts) {
        const bool wallA = (m_flags[size_t(c.a)] & kLiquidWall) != 0, wallB = (m_flags[size_t(c.b)] & kLiquidWall) != 0;
        b2Vec2& va = m_velocity[size_t(c.a)];
        b2Vec2& vb = m_velocity[size_t(c.b)];
        const float vn = b2Dot(vb - va, c.normal);
        if (vn >= 0) continue;
        // Equal masses share the change; against a wall one side takes it all.
        const float share = wallA || wallB ? 1.0f : 0.5f;
        // Two free particles closing at 4 with a factor of 0.5 each change by 1, which leaves a
        // closing speed of 2.
        const b2Vec2 f = std::min(1.0f, damping * c.weight) * share * vn * c.normal;
        if (!wallA) va += f;
        if (!wallB) vb -= f;
    }
}

void CLiquidSystem::SolveWalls(float dt) {
    // Wall particles are hard: a moving particle does not approach one, and
    // one closer than the lattice stride is eased back out, so that walls
    // one particle thick hold liquid.
    const float stride = kLatticeStride * 2 * m_settings.radius, diameter = 2 * m_settings.radius;
    for (const SContact& c : m_contacts) {
        const bool wallA = (m_flags[size_t(c.a)] & kLiquidWall) != 0, wallB = (m_flags[size_t(c.b)] & kLiquidWall) != 0;
        if (wallA == wallB) continue;
        const size_t moving = size_t(wallA ? c.b : c.a);
        const b2Vec2 towards = wallA ? -c.normal : c.normal;  // from the moving particle to the wall
        b2Vec2& v = m_velocity[moving];
        const float approach = b2Dot(v, towards);
        if (approach > 0) v -= approach * towards;
        const float distance = (1 - c.weight) * diameter;
        // Half of the missing distance is made up per sub-step: a particle 0.55 diameters from a
        // wall particle is 0.2 short of the stride and is moved out by 0.1.
        if (distance < stride) v -= (0.5f * (stride - distance) / dt) * towards;
    }
}

void CLiquidSystem::SolveViscousAndPowder(float dt) {
    const float viscous = m_settings.viscous;
    const float powder = m_settings.powder * (2 * m_settings.radius) / dt;
    for (const SContact& c : m_contacts) {
        const uint32_t both = m_flags[size_t(c.a)] | m_flags[size_t(c.b)];
        if (!(both & (kLiquidViscous | kLiquidPowder))) continue;
        const bool wallA = (m_flags[size_t(c.a)] & kLiquidWall) != 0, wallB = (m_flags[size_t(c.b)] & kLiquidWall) != 0;
        b2Vec2 f(0, 0);
        // Draws the two velocities together: 0 and 4, with viscous times weight at 0.5, become 1
        // and 3. One viscous particle in the pair is enough.
        if (both & kLiquidViscous)
            f += (viscous * c.weight * 0.5f) * (m_velocity[size_t(c.b)] - m_velocity[size_t(c.a)]);
        // Powder: grains push apart once they overlap, and do not cling.
        if ((both & kLiquidPowder) && c.weight > 0.25f) f -= (powder * (c.weight - 0.25f) * 0.5f) * c.normal;
        if (!wallA) m_velocity[size_t(c.a)] += f;
        if (!wallB) m_velocity[size_t(c.b)] -= f;
    }
}

void CLiquidSystem::SolveColourMixing() {
    // Full strength is 256, and the division by 512 moves a channel at most half way: 100 and 200
    // become 150 and 150. What one particle gains the other loses, so values stay within a byte.
    const int strength = int(std::clamp(m_settings.colourMixing, 0.0f, 1.0f) * 256);
    for (const SContact& c : m_contacts) {
        if (!(m_flags[size_t(c.a)] & m_flags[size_t(c.b)] & kLiquidColourMixing)) continue;
        SLiquidColour& a = m_colour[size_t(c.a)];
        SLiquidColour& b = m_colour[size_t(c.b)];
        auto mix = [strength](uint8_t& x, uint8_t& y) {
            const int d = (strength * (int(y) - int(x))) / 512;
            x = uint8_t(int(x) + d);
            y = uint8_t(int(y) - d);
        };
        mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a);
    }
}

void CLiquidSystem::SolveRigidGroups() {
    for (auto& g : m_groups) {
        if (g->m_dropped || g->m_count <= 0 || !(g->m_flags & kLiquidGroupRigid)) continue;
        // Taken from the velocities as the earlier solvers left them. The mean velocity and spin
        // then replace the individual ones, so movement within the group disappears.
        const SLiquidGroupStats s = GroupStats(*g);
        for (int i = g->m_first; i < g->m_first + g->m_count; ++i)
            if (!(m_flags[size_t(i)] & kLiquidWall))
                m_velocity[size_t(i)] = s.velocity + b2Cross(s.angularVelocity, m_position[size_t(i)] - s.centre);
    }
}

void CLiquidSystem::LimitVelocity(float dt) {
    const float critical = 2 * m_settings.radius / dt;
    const float critical2 = critical * critical;
    for (b2Vec2& v : m_velocity) {
        const float v2 = b2Dot(v, v);
        if (v2 > critical2) v *= critical / std::sqrt(v2);
        // A NaN fails the comparison above and is caught here. A velocity whose square overflows
        // is scaled by zero there, so what leaves this loop is finite.
        if (!Finite(v)) v.SetZero();
    }
}

// Changes velocities, not positions: a velocity is set so that the move in SubStep ends at the
// target. With several contacts on one particle, each sees the velocity left by the one before.
void CLiquidSystem::SolveCollision(float dt) {
    const float mass = ParticleMass(), inverseDt = 1.0f / dt;
    for (const SBodyContact& c : m_bodyContacts) {
        const size_t i = size_t(c.particle);
        const b2Vec2 p = m_position[i];
        b2Vec2& v = m_velocity[i];
        const b2Vec2 q = p + dt * v;
        b2Vec2 target;
        // A particle 0.03 deep is moved 0.035 along the normal, which leaves it one slop outside
        // the surface.
        if (c.distance < 0) {
            // Started inside (a body moved onto it, or it was made there).
            target = p + (kSlop - c.distance) * c.normal;
        } else {
            b2RayCastInput ray;
            ray.p1 = p;
            ray.p2 = q;
            ray.maxFraction = 1;
            b2RayCastOutput hit;
            if (!c.fixture->RayCast(&hit, ray, c.child)) continue;
            // Stop at the surface, keeping the rest of the move along it.
            b2Vec2 rest = (1 - hit.fraction) * (q - p);
            rest -= b2Dot(rest, hit.normal) * hit.normal;
            target = p + hit.fraction * (q - p) + kSlop * hit.normal + rest;
        }
        const b2Vec2 moved = inverseDt * (target - p);
        b2Body* body = c.fixture->GetBody();
        // The body receives the momentum that the particle loses, so this has to come before v is
        // overwritten.
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(mass * (v - moved), target, true);
        v = moved;
    }
}
