// The physics world of a room: a library world in metres and radians,
// stepped from the motion stage of every game step in sub-steps; the step
// hands the world's motion stage the bodies' new places and the contacts
// the library reported, which it writes into the instances and runs as
// collision events. It also holds the 32 collision
// categories (through a contact filter of our own, 32 bits wide) and the
// contact records of one update.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include <box2d/box2d.h>

#include "physics/Liquid_System.h"
#include "physics/Physics_Contacts.h"
#include "physics/Physics_Draw.h"
#include "physics/Physics_Object.h"
#include "world/instances/Instance_Physics.h"
#include "world/instances/World_Instance.h"
#include "world/rooms/World_Room.h"

class CGameInstance;
class CGameRoom;
class IBuffer;
class CPhysicsFixture;
class CPhysicsWorld;

constexpr int kPhysicsCategoryCount = 32;
// The work of one game step is bounded: at most this many library steps
// (a faster update speed is sliced into this many) of at most this many
// iterations each.
constexpr int kPhysicsMaxSubSteps = 100;
constexpr int kPhysicsMaxIterations = 100;
struct SCollisionCategory {
    int object = -1;
    uint32_t bit = 0;
    uint32_t mask = 0;
};

class CRunnerContactListener : public b2ContactListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : m_world(world) {}
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    CPhysicsWorld* m_world;
};

// Collision by our fixtures' 32-bit filters: equal non-zero groups decide
// first (positive collide, negative never), then category against mask both
// ways.
class CRunnerContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

class CPhysicsWorld : public CRoomPhysics {
public:
    CPhysicsWorld(float scale, int roomSpeed);
    // A room copy: the settings of the source, an empty library world.
    CPhysicsWorld(const CPhysicsWorld& source);
    ~CPhysicsWorld();
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    void SetGravity(float x, float y);
    // One game step of the world at the room's speed: the library steps,
    // then the moved bodies and the contacts that call for collision events
    // into the result (cleared first). Nothing while paused.
    void Step(int roomSpeed, SPhysicsStepResult* result);
    // A body that is not dynamic follows its instance (that moved along its
    // path).
    void PlaceBody(CGameInstance* instance);
    // The contact of the last step's result whose collision events run now
    // (what the collision variables read); false when a fixture of it is
    // gone. -1 ends it.
    bool SelectContact(int index);

    // Binds a fixture to an instance: a new body for its first fixture;
    // the fixture index, -1 when nothing was bound.
    int BindFixture(const CPhysicsFixture& fixture, CGameInstance* instance, float offsetX, float offsetY);
    // Destroys an object's body: its joint records and pending contact
    // records first.
    void DestroyBody(CPhysicsObject* object);
    // Every pending record naming the fixture forgets it.
    void ClearContactFixture(const SFixtureLink* link);
    bool TestOverlap(CGameInstance* instance, CGameInstance* other, float x, float y, float angle);

    int GetCollisionPointCount(const CGameInstance* instance) const;
    bool GetCollisionPoint(const CGameInstance* instance, int index, float* x, float* y) const;
    bool GetCollisionNormal(const CGameInstance* instance, int index, float* x, float* y) const;

    void RecordContact(b2Contact* contact);
    // The library's debug view with the flags of game code; the library's
    // flags are cleared again afterwards.
    void DrawDebug(int flags);

    b2World* Library() { return m_world.get(); }
    float Scale() const { return m_scale; }
    void SetScale(float scale) { m_scale = scale; }
    int m_updateSpeed;
    int m_iterations = 10;
    bool m_paused = false;

    // Work counters: library steps taken, and bodies whose filters were
    // looked at again because a collision category changed.
    int64_t LibraryStepCount() const { return m_libraryStepCount; }
    int64_t RefilterVisits() const { return m_refilterVisits; }
    // A body that went non-finite in a library step (values too large to
    // simulate, met in a collision) is put back where the game step began,
    // stopped and taken out of the simulation; reported once. Run after
    // every library step.
    void ContainBrokenBodies();

    // Objects register themselves while they have a body in this world.
    void Attach(CPhysicsObject* object) { m_objects.insert(object); }
    void Forget(CPhysicsObject* object) { m_objects.erase(object); }

    int AssignCategory(int objectIndex);
    void RefreshFilters();
    const SCollisionCategory& Category(int slot) const { return m_categories[slot]; }

    // ---- liquid particles (Physics_Particles.cpp): pixels and degrees in,
    // metres and radians in the particle system ----
    int CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int colour, float alpha, int category);
    void DeleteParticle(int index);
    void DeleteParticlesInCircle(float x, float y, float radius);
    void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    // count points of x, y pairs; only the first 8 count.
    void DeleteParticlesInPolygon(const float* xy, int count);
    void SetParticleFlags(int index, uint32_t flags);
    // Category 0: every particle.
    void SetCategoryFlags(int category, uint32_t flags);
    // The staging definition of the next group; it keeps its values and
    // shape from group to group.
    void BeginGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                    float angularVelocity, int colour, float alpha, float strength, int category);
    void SetGroupCircle(float radius);
    void SetGroupBox(float halfWidth, float halfHeight);
    void SetGroupPolygon();
    void AddGroupPoint(float x, float y);
    // The new group's slot, -1 when the staged definition is refused.
    int EndGroup();
    void JoinGroups(int a, int b);
    void DeleteGroup(int index);
    int GetGroupCount(int index) const;
    enum class EGroupReading { Mass, Inertia, CentreX, CentreY, VelocityX, VelocityY, AngularVelocity, X, Y, Angle };
    // 0 for an empty or invalid slot.
    double GetGroupReading(int index, EGroupReading reading) const;
    void SetGroupFlags(int index, uint32_t flags);
    uint32_t GetGroupFlags(int index) const;
    // The particle range of a group slot; false for an empty or invalid one.
    bool GroupRange(int index, int* first, int* end) const;
    // Particles first .. end - 1 in the layout the flags select, written at
    // the buffer's position, which is restored afterwards; nothing unless
    // 0 <= first < count and first <= end <= count.
    void WriteParticleData(IBuffer* buffer, uint32_t flags, int first, int end);
    int GroupTableLength() const { return int(m_groupTable.size()); }
    // Particles drawn as quads of a sprite frame (Physics_ParticleDraw.cpp).
    void DrawParticles(uint32_t mask, int category, int sprite, int frame);
    void DrawParticlesExt(uint32_t mask, int category, int sprite, int frame, float xScale, float yScale, float angle,
                          int colour, float alpha);
    CLiquidSystem& Liquid() { return *m_liquid; }

private:
    struct SStagedShape {
        enum class EKind { None, Circle, Box, Polygon } kind = EKind::None;
        float radius = 0;
        float halfWidth = 0, halfHeight = 0;
        std::vector<b2Vec2> points;
    };
    // The group in a slot, null for an empty or invalid slot.
    CLiquidGroup* GroupAt(int index) const;
    // Empties the slots of groups the particle system dropped, then lets it
    // free them.
    void SweepGroups();
    // DeleteGroup and JoinGroups free the slot of the group they end.
    void EmptySlot(int index);
    void StepParticles(float dt);
    // Reports, once for each capacity, that particles were refused for it.
    void ReportCapacity(const char* builtin);
    void DrawParticleQuads(uint32_t mask, int category, int sprite, int frame, bool ext, float xScale, float yScale,
                           float angle, uint32_t colour);

    void Setup();
    // A body that went non-finite in a library step (values too large to
    // simulate, met in a collision) is put back where the game step began,
    // stopped and taken out of the simulation; reported once.
    void SavePreviousPositions();
    void CollectMoves(SPhysicsStepResult* result) const;
    void CollectContacts(SPhysicsStepResult* result);
    const SPhysicsContact* CurrentContact() const;
    int FindCategoryObject(int objectIndex, size_t partnerCount) const;
    int AllocCategory(int objectIndex);
    bool GetPoint(const CGameInstance* instance, int index, int* manifold, int* point) const;

    float m_scale;
    int m_reportedCapacity = 0;    // the particle capacity whose refusals were reported
    int m_reportedSpeed = 0;       // the update speed whose slicing was reported
    int m_reportedIterations = 0;  // the iterations whose bound was reported
    int64_t m_libraryStepCount = 0;
    int64_t m_refilterVisits = 0;
    // A category slot was taken or a mask grew since the last RefreshFilters.
    bool m_categoriesChanged = false;
    CPhysicsContactStack m_contacts;              // the records of the library steps running
    std::vector<SPhysicsContact> m_stepContacts;  // those of the last step's result, in its order
    int m_currentContact = -1;
    SCollisionCategory m_categories[kPhysicsCategoryCount];
    std::unordered_set<CPhysicsObject*> m_objects;
    CRunnerContactListener m_listener{this};
    CRunnerContactFilter m_filter;
    CPhysicsDebugRender m_debugRender;
    std::unique_ptr<b2World> m_world;
    std::unique_ptr<CLiquidSystem> m_liquid;
    SLiquidGroupDef m_groupDef;
    SStagedShape m_stagedShape;
    std::vector<CLiquidGroup*> m_groupTable;
    std::vector<bool> m_groupGone;  // the slot's group was dropped by the system
};

// The physics world of the current room, null when none.
CPhysicsWorld* Physics_CurrentWorld();
// Installs the physics subsystem into the world (rooms, bodies, variables).
void Physics_InstallWorld();

// The body of an instance and the world of a room, which the world's records
// hold as the physics subsystem's own (null when none).
inline CPhysicsObject* Physics_Body(const CGameInstance* instance) {
    return static_cast<CPhysicsObject*>(instance->PhysicsObject());
}
inline CPhysicsWorld* Physics_WorldOf(const CGameRoom* room) {
    return static_cast<CPhysicsWorld*>(room->m_pPhysicsWorld);
}
