// Liquid particles of a physics world: a particle-based fluid of equal round
// particles stepped with the world's rigid bodies, and groups of particles
// that fill a shape. Particles live in index order in flat arrays; a group is
// always one contiguous range of indices. Deleting a particle marks it; the
// marked ones are removed at the start of the next step, which is when the
// indices behind them shift down.
//
// The solver is the contact-weight method of particle fluids: every pair of
// particles closer than a diameter (found through a spatial hash grid of
// diameter-sized cells) is a contact with the weight 1 - distance / diameter;
// a particle's summed weight above 1 is its pressure, which pushes the
// contact's two particles apart along their normal. Contact damping, viscous,
// powder and colour-mixing contacts work on the same list; spring particles
// of a group are tied to the neighbours they had when it was made. Fixtures of the
// physics world take part through contacts of their own (from the shapes'
// distances), and no particle centre moves through a fixture: its move is
// cut by a ray cast against the shape, and a rigid group placed on its shape
// after the move goes back out of what that crossed. Dynamic bodies get the
// impulses back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <box2d/box2d.h>

// Particle flag bits (other bits are kept and ignored).
enum : uint32_t {
    kLiquidWater = 0,
    kLiquidZombie = 1u << 1,   // removed at the next step
    kLiquidWall = 1u << 2,     // never moves
    kLiquidSpring = 1u << 3,   // held to its group neighbours at their first distance
    kLiquidElastic = 1u << 4,  // pulled back towards its group's shape
    kLiquidViscous = 1u << 5,
    kLiquidPowder = 1u << 6,
    kLiquidTensile = 1u << 7,  // surface tension: tensile neighbours cling
    kLiquidColourMixing = 1u << 8,
    kLiquidDestructionListener = 1u << 9,
};
// Group flag bits.
enum : uint32_t {
    kLiquidGroupSolid = 1u << 0,  // other groups' particles do not enter it
    kLiquidGroupRigid = 1u << 1,  // moves as one rigid body, its shape kept
};

struct SLiquidColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool IsZero() const { return (r | g | b | a) == 0; }
};

struct SLiquidParticleDef {
    uint32_t flags = 0;
    b2Vec2 position{0, 0};
    b2Vec2 velocity{0, 0};
    SLiquidColour colour;
    int32_t userData = 0;
};

// A group to create: its particles fill `shape` (in group coordinates, placed
// by position and angle) on a square lattice of 0.75 diameters.
struct SLiquidGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;
    SLiquidColour colour;
    float strength = 1;
    bool destroyAutomatically = true;
    int32_t userData = 0;
    const b2Shape* shape = nullptr;  // null: an empty group
};

class CLiquidGroup {
public:
    int First() const { return m_first; }
    int Count() const { return m_count; }
    uint32_t Flags() const { return m_flags; }
    // Dropped by the system (emptied, destroyed or joined into another);
    // the object stays until CLiquidSystem::FreeDroppedGroups.
    bool Dropped() const { return m_dropped; }
    const b2Vec2& Position() const { return m_position; }
    float Angle() const { return m_angle; }
    int32_t UserData() const { return m_userData; }
    float Strength() const { return m_strength; }

private:
    friend class CLiquidSystem;
    int m_first = 0;
    int m_count = 0;
    uint32_t m_flags = 0;
    b2Vec2 m_position{0, 0};
    float m_angle = 0;
    float m_strength = 1;
    int32_t m_userData = 0;
    // The frame the particles' rest positions were taken in: the group's
    // position and angle when its particles got them.
    b2Vec2 m_restOrigin{0, 0};
    float m_restAngle = 0;
    bool m_destroyAutomatically = true;
    bool m_destroyed = false;  // every particle marked for removal
    bool m_dropped = false;
};

// Sums over a group's particles.
struct SLiquidGroupStats {
    float mass = 0;
    float inertia = 0;  // about the centre
    b2Vec2 centre{0, 0};
    b2Vec2 velocity{0, 0};
    float angularVelocity = 0;
};

// Particles a system holds unless game code sets another maximum, and the
// most it may set: memory and work per step grow with the count.
constexpr int kLiquidDefaultMaxCount = 50000;
constexpr int kLiquidMaxCount = 200000;
// The most particles of one neighbour cell a particle looks at for contacts
// and springs.
constexpr uint32_t kLiquidMaxCandidates = 16;

struct SLiquidSettings {
    int maxCount = kLiquidDefaultMaxCount;  // 0: kLiquidMaxCount
    float radius = 0.5f;
    float density = 1;
    float damping = 1;
    float gravityScale = 1;
    float pressure = 0.05f;
    float spring = 0.25f;
    float viscous = 0.25f;
    float powder = 0.5f;
    float colourMixing = 0.5f;
    float elastic = 0.25f;  // share of an elastic particle's way back taken a step
    float tensile = 0.2f;   // surface tension, in critical velocities
    float ejection = 0.5f;  // push out of a solid group, in critical velocities
};

class CLiquidSystem {
public:
    // The world whose fixtures the particles collide with (may be null).
    explicit CLiquidSystem(b2World* world);
    ~CLiquidSystem();
    CLiquidSystem(const CLiquidSystem&) = delete;
    CLiquidSystem& operator=(const CLiquidSystem&) = delete;

    int Count() const { return int(m_position.size()); }
    // The most particles the system takes now.
    int Capacity() const;
    // True once when a particle was refused for the capacity since the last
    // call.
    bool TakeRefusedForCapacity() {
        const bool refused = m_refusedForCapacity;
        m_refusedForCapacity = false;
        return refused;
    }
    // The new particle's index, -1 when the maximum count is reached or the
    // definition is not finite.
    int CreateParticle(const SLiquidParticleDef& def);
    // Null when the definition is refused (not finite, or too many lattice
    // points); a group may hold fewer particles than its shape's lattice
    // when the maximum count is reached.
    CLiquidGroup* CreateGroup(const SLiquidGroupDef& def);
    // Marks one particle for removal; out-of-range indices are ignored.
    void DestroyParticle(int index);
    // Marks every particle whose centre lies inside the shape; the count.
    int DestroyInShape(const b2Shape& shape, const b2Transform& transform);
    // Marks the group's particles and drops the group.
    void DestroyGroup(CLiquidGroup* group);
    // Moves b's particles right behind a's, gives them to a and drops b.
    void JoinGroups(CLiquidGroup* a, CLiquidGroup* b);
    // Frees the dropped groups: callers holding group pointers forget the
    // dropped ones first.
    void FreeDroppedGroups();
    const std::vector<std::unique_ptr<CLiquidGroup>>& Groups() const { return m_groups; }

    // One time step of dt seconds under the world's gravity.
    void Step(float dt);

    const std::vector<uint32_t>& Flags() const { return m_flags; }
    const std::vector<b2Vec2>& Positions() const { return m_position; }
    const std::vector<b2Vec2>& Velocities() const { return m_velocity; }
    const std::vector<SLiquidColour>& Colours() const { return m_colour; }
    const std::vector<int32_t>& UserData() const { return m_userData; }
    void SetFlags(int index, uint32_t flags);
    // A group's flags; one made rigid keeps the shape it has now.
    void SetGroupFlags(CLiquidGroup* group, uint32_t flags);
    // True once any particle got a colour other than zero.
    bool HasColours() const { return m_hasColours; }

    SLiquidGroupStats GroupStats(const CLiquidGroup& group) const;
    float ParticleMass() const;

    const SLiquidSettings& Settings() const { return m_settings; }
    // The setters refuse what is not finite or out of range (false).
    bool SetMaxCount(int count);
    bool SetRadius(float radius);
    bool SetDensity(float density);
    bool SetDamping(float damping);
    bool SetGravityScale(float scale);

    // Contacts of the last step and springs (tests and statistics).
    size_t ContactCount() const { return m_contacts.size(); }
    size_t SpringCount() const { return m_springs.size(); }

private:
    struct SContact {
        int a, b;
        float weight;
        b2Vec2 normal;  // from a to b
    };
    struct SBodyContact {
        int particle;
        b2Fixture* fixture;
        int child;
        float weight;
        b2Vec2 normal;  // out of the shape
        float distance;
    };

    int Iterations(float dt) const;
    void SubStep(float dt);
    // Springs between spring particles of first .. end - 1 closer than a
    // diameter; with split > first only pairs across the split.
    void AddSprings(int first, int end, int split);
    void SolveSprings(float dt);
    void RemoveZombies();
    void BuildGrid();
    void FindContacts();
    void FindBodyContacts();
    void CollideFixtureWith(b2Fixture* fixture, int child, const b2AABB& box, int particle);
    void SolvePressure(float dt);
    void SolveDamping();
    void SolveWalls(float dt);
    void SolveViscousAndPowder(float dt);
    void SolveColourMixing();
    void SolveRigidGroups();
    // Particle i's group in m_groups, -1 for none (this sub-step).
    void MapGroups();
    // The rotation that best turns the rest positions of the particles of
    // first .. end - 1 that carry `mask` (all for 0) onto where they are
    // `ahead` seconds on at their velocities (0: their current positions),
    // and both centres; false when none carries it.
    bool MatchShape(int first, int end, uint32_t mask, float ahead, b2Vec2* restCentre, b2Vec2* centre,
                    b2Rot* turn) const;
    void SolveElastic(float dt);
    void SolveTensile(float dt);
    void SolveSolid(float dt);
    // After the move: rigid groups take their shape again exactly.
    void ProjectRigidGroups(float dt);
    // Moves the particles of first .. end - 1, just placed by the shape,
    // back out of the fixtures their moves of the sub-step crossed: the
    // whole range by one shift (the answer), then any particle still across
    // one stops at its surface.
    b2Vec2 KeepOutOfFixtures(int first, int end);
    // The nearest point where the segment crosses a fixture child of
    // m_nearChildren, and the surface normal there.
    bool FirstHit(const b2Vec2& from, const b2Vec2& to, b2Vec2* point, b2Vec2* normal) const;
    void LimitVelocity(float dt);
    void SolveCollision(float dt);
    void Reorder(const std::vector<int>& order);

    b2World* m_world;
    SLiquidSettings m_settings;
    bool m_hasColours = false;

    std::vector<uint32_t> m_flags;
    std::vector<b2Vec2> m_position;
    std::vector<b2Vec2> m_velocity;
    std::vector<SLiquidColour> m_colour;
    std::vector<int32_t> m_userData;
    std::vector<b2Vec2> m_rest;  // position in its group's rest frame
    bool m_anyZombie = false;
    bool m_refusedForCapacity = false;

    std::vector<std::unique_ptr<CLiquidGroup>> m_groups;  // in index order of their ranges

    // Work arrays of one step.
    std::vector<int32_t> m_cellX, m_cellY;
    std::vector<uint32_t> m_bucketStart;
    std::vector<int32_t> m_sorted;
    std::vector<uint32_t> m_slot;  // each particle's place in m_sorted
    uint32_t m_bucketMask = 0;
    int32_t m_minCellX = 0, m_minCellY = 0, m_maxCellX = 0, m_maxCellY = 0;
    struct SSpring {
        int a, b;
        float length;
    };
    std::vector<SSpring> m_springs;
    std::vector<SContact> m_contacts;
    std::vector<SBodyContact> m_bodyContacts;
    std::vector<float> m_weight;
    std::vector<float> m_pressure;
    std::vector<int32_t> m_groupOf;
    std::vector<b2Vec2> m_start;  // positions at the start of the sub-step
    struct SNearChild {
        b2Fixture* fixture;
        int child;
        b2AABB box;
    };
    std::vector<SNearChild> m_nearChildren;  // near the rigid group being placed
};

// The signed distance from a point to a fixture's shape (child for edges of
// chains), negative inside, and the unit normal pointing out of the shape.
// False for shapes that have no inside or outside here.
bool Liquid_ShapeDistance(const b2Shape& shape, const b2Transform& xf, int child, const b2Vec2& point, float* distance,
                          b2Vec2* normal);
