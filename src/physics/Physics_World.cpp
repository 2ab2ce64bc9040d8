/*
 * Runs one room's Box2D simulation: it binds fixtures to instances, advances the library world by
 * one game step and hands positions and collisions back. Step saves body poses, runs the library
 * sub-steps and then fills the result with moves and contacts. The library callbacks put contacts
 * in m_contacts during the sub-steps, and CollectContacts moves them to m_stepContacts, where
 * SelectContact picks the one that the point and normal queries read. Binding gives objects
 * collision category slots, whose bits and masks are copied into the fixture links that the
 * contact filter reads. Bodies point to their instance, and library fixtures to their link,
 * through user data, so both must outlive the library objects that name them.
 */
#include "physics/Physics_World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/Console.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Joint.h"
#include "script/Code_Error.h"
#include "world/instances/World_Instance.h"
#include "world/instances/World_Instances.h"
#include "world/objects/Object_EventLists.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"
#include "world/rooms/World_Room.h"

namespace {

// Serves both directions of the angle conversion: BindFixture turns degrees into negated radians
// and CollectMoves turns them back, so 90 becomes about -1.5708 and then 90 again.
constexpr float kPi = 3.1415927410125732f;

// The pointer is the one BindFixture stores in the body definition. A body created without user
// data yields null, so the loops over the body list test for it.
CGameInstance* InstanceOf(b2Body* body) { return reinterpret_cast<CGameInstance*>(body->GetUserData().pointer); }

const char* ObjectName(int index) {
    const CObjectType* o = Object_Get(index);
    return o != nullptr && o->GetName() != nullptr ? o->GetName() : "<undefined>";
}

}  // namespace

// ---- contacts ----

void CRunnerContactListener::BeginContact(b2Contact* contact) {
    // Box2D does not solve sensor contacts, so PostSolve does not come for them; the start of the
    // touch is the moment to record them.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->RecordContact(contact);
}

// Solid contacts are recorded here rather than in BeginContact, so a touch that lasts is reported
// again in later game steps and not just when it starts.
void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { m_world->RecordContact(contact); }

// Decides from the links, not from Box2D's own filter data, which BindFixture leaves at its
// defaults. A shared non-zero group wins: 3 and 3 collide, -3 and -3 do not. Otherwise each side's
// mask must contain the other's category, so with category 1, mask 2 against category 2, mask 1
// they collide, and if either mask were 0 they would not.
bool CRunnerContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    const SFixtureLink* la = Physics_LinkOf(a);
    const SFixtureLink* lb = Physics_LinkOf(b);
    if (la == nullptr || lb == nullptr) return false;
    if (la->group == lb->group && la->group != 0) return la->group > 0;
    return (la->mask & lb->category) != 0 && (la->category & lb->mask) != 0;
}

// Called from inside the library step, so it just stores data and leaves bodies and fixtures
// alone. Game code sees the record after the sub-steps, through CollectContacts.
void CPhysicsWorld::RecordContact(b2Contact* contact) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    SFixtureLink* la = Physics_LinkOf(fa);
    SFixtureLink* lb = Physics_LinkOf(fb);
    if (la == nullptr || lb == nullptr) return;
    const b2Manifold* manifold = contact->GetManifold();
    b2WorldManifold worldManifold{};
    // A sensor contact has no manifold points, so it keeps the zeroed world manifold and is still
    // recorded.
    if (manifold->pointCount > 0) {
        worldManifold.Initialize(manifold, fa->GetBody()->GetTransform(), fa->GetShape()->m_radius,
                                 fb->GetBody()->GetTransform(), fb->GetShape()->m_radius);
        // A body that went non-finite in this step is contained after it;
        // its contacts never reach game code.
        if (!Physics_Simulable(worldManifold.normal)) return;
        for (int k = 0; k < manifold->pointCount; ++k)
            if (!Physics_Simulable(worldManifold.points[k])) return;
    }
    m_contacts.Record(la, lb, InstanceOf(fa->GetBody()), InstanceOf(fb->GetBody()), *manifold, worldManifold);
}

// Nulls the link instead of erasing the record, because collisions already handed out refer to
// m_stepContacts by index and erasing would shift the later ones. CollectContacts and
// SelectContact both reject a record with a null link.
void CPhysicsWorld::ClearContactFixture(const SFixtureLink* link) {
    m_contacts.ClearFixture(link);
    for (SPhysicsContact& c : m_stepContacts) {
        if (c.fixtureA == link) c.fixtureA = nullptr;
        if (c.fixtureB == link) c.fixtureB = nullptr;
    }
}

void CPhysicsWorld::CollectContacts(SPhysicsStepResult* result) {
    // Records run last first.
    SPhysicsContact record;
    while (m_contacts.Pop(&record)) {
        if (record.fixtureA == nullptr || record.fixtureB == nullptr || record.instanceA == nullptr ||
            record.instanceB == nullptr)
            continue;
        // The index is taken before the push, so it is the place the record is about to fill: the
        // first kept record gets 0, even if others were skipped before it.
        result->collisions.push_back(SPhysicsCollision{record.instanceA, record.instanceB, int(m_stepContacts.size())});
        m_stepContacts.push_back(record);
    }
}

// Drops the old selection first, so a refused index leaves no contact selected and the queries
// return zero or false.
bool CPhysicsWorld::SelectContact(int index) {
    m_currentContact = -1;
    if (index < 0 || size_t(index) >= m_stepContacts.size()) return false;
    const SPhysicsContact& c = m_stepContacts[size_t(index)];
    if (c.fixtureA == nullptr || c.fixtureB == nullptr) return false;
    m_currentContact = index;
    return true;
}

const SPhysicsContact* CPhysicsWorld::CurrentContact() const {
    // The pointer aims into m_stepContacts and holds until the next Step, which clears that list
    // and the selection together.
    return m_currentContact >= 0 ? &m_stepContacts[size_t(m_currentContact)] : nullptr;
}

// Turns a flat point index into a manifold and a point within it. With manifolds of 2 and 1
// points, index 2 passes the first (0 + 2 is not above 2), then matches the second (2 + 1 is),
// giving manifold 1, point 0. The outputs stay unset on false, so callers must test the result
// before reading them.
bool CPhysicsWorld::GetPoint(const CGameInstance* instance, int index, int* manifold, int* point) const {
    const SPhysicsContact* c = CurrentContact();
    if (c == nullptr || instance == nullptr || index < 0) return false;
    if (instance != c->instanceA && instance != c->instanceB) return false;
    int before = 0;
    for (int k = 0; k < c->count; ++k) {
        const int points = c->manifolds[k].pointCount;
        if (before + points > index) {
            *manifold = k;
            *point = index - before;
            return true;
        }
        before += points;
    }
    return false;
}

// Sums over the same manifolds that GetPoint walks, so indexes from 0 to the count less one are
// valid there. An instance that is not part of the selected contact gets 0.
int CPhysicsWorld::GetCollisionPointCount(const CGameInstance* instance) const {
    const SPhysicsContact* c = CurrentContact();
    if (c == nullptr || (instance != c->instanceA && instance != c->instanceB)) return 0;
    int total = 0;
    for (int k = 0; k < c->count; ++k) total += c->manifolds[k].pointCount;
    return total;
}

bool CPhysicsWorld::GetCollisionPoint(const CGameInstance* instance, int index, float* x, float* y) const {
    int k, p;
    if (!GetPoint(instance, index, &k, &p)) return false;
    const SPhysicsContact* c = CurrentContact();
    *x = c->world[k].points[p].x * (1.0f / m_scale);
    *y = c->world[k].points[p].y * (1.0f / m_scale);
    return true;
}

// The index counts points, not manifolds, so two points of one manifold give the same normal.
// Being a direction, it is not divided by the scale as the points are.
bool CPhysicsWorld::GetCollisionNormal(const CGameInstance* instance, int index, float* x, float* y) const {
    int k, p;
    if (!GetPoint(instance, index, &k, &p)) return false;
    const SPhysicsContact* c = CurrentContact();
    *x = c->world[k].normal.x;
    *y = c->world[k].normal.y;
    return true;
}

// ---- the world ----

CPhysicsWorld::CPhysicsWorld(float scale, int roomSpeed)
    : m_updateSpeed(roomSpeed), m_scale(scale), m_world(std::make_unique<b2World>(b2Vec2(0, 10))) {
    Setup();
}

// Takes over the settings and gravity alone. The new world starts with no bodies, joints, contacts
// or assigned categories, since pointers to those belong to the source.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& source)
    : m_updateSpeed(source.m_updateSpeed),
      m_iterations(source.m_iterations),
      m_scale(source.m_scale),
      m_world(std::make_unique<b2World>(source.m_world->GetGravity())) {
    Setup();
}

void CPhysicsWorld::Setup() {
    m_paused = false;
    m_currentContact = -1;
    // Object -1 marks a free slot. Slot s owns bit 1 << s for good, so slot 3 has bit 8, and its
    // mask stays 0 until AssignCategory pairs it with a partner.
    for (int s = 0; s < kPhysicsCategoryCount; ++s) m_categories[s] = SCollisionCategory{-1, 1u << s, 0};
    m_world->SetContactListener(&m_listener);
    m_world->SetContactFilter(&m_filter);
    m_debugRender.SetFlags(0);
    m_world->SetDebugDraw(&m_debugRender);
    // The liquid keeps working on this library world, which is why the destructor releases it
    // before the world.
    m_liquid = std::make_unique<CLiquidSystem>(m_world.get());
    m_groupDef = SLiquidGroupDef{};
    m_stagedShape = SStagedShape{};
    m_groupTable.clear();
    m_groupGone.clear();
}

// The library draws whatever the flags allow in one call, so getting particles between the shapes
// and the rest takes two calls with different flags. The factor turns world units back into room
// units.
void CPhysicsWorld::DrawDebug(int flags) {
    m_debugRender.SetFactor(1.0f / m_scale);
    const uint32_t library = Physics_DebugDrawFlags(flags);
    // Shapes first, then the particles with them, then the rest.
    m_debugRender.SetFlags(library & b2Draw::e_shapeBit);
    if (library & b2Draw::e_shapeBit) {
        m_world->DebugDraw();
        const CLiquidSystem& l = *m_liquid;
        if (l.Count() > 0)
            m_debugRender.DrawParticles(l.Positions().data(), l.Settings().radius,
                                        l.HasColours() ? l.Colours().data() : nullptr, l.Count());
    }
    m_debugRender.SetFlags(library & ~uint32_t(b2Draw::e_shapeBit));
    if (library & ~uint32_t(b2Draw::e_shapeBit)) m_world->DebugDraw();
    m_debugRender.SetFlags(0);
}

CPhysicsWorld::~CPhysicsWorld() {
    // The liquid and the callbacks go first, while the library world is still alive; the world
    // itself is reset last, after objects and joint records have let go of it.
    m_groupTable.clear();
    m_liquid.reset();
    m_world->SetContactListener(nullptr);
    m_world->SetDebugDraw(nullptr);
    // Every object still in this world loses its body, every joint record
    // its joint: nothing outlives the library world that holds them.
    std::vector<CPhysicsObject*> objects(m_objects.begin(), m_objects.end());
    for (CPhysicsObject* o : objects) {
        CGameInstance* instance = o->Instance();
        o->Detach();
        // The instance is cleared just when it still points at this object, so a newer physics
        // object it may have been given is left in place.
        if (instance != nullptr && Physics_Body(instance) == o) instance->SetPhysicsObject(nullptr);
        delete o;
    }
    m_objects.clear();
    PhysicsJoint_ForgetWorld(this);
    m_world.reset();
}

void CPhysicsWorld::SetGravity(float x, float y) {
    // A non-finite value would spread to every dynamic body in the next step, so the old gravity
    // is kept.
    if (!Physics_Simulable(x) || !Physics_Simulable(y)) {
        Physics_GuardReport("gravity is finite");
        return;
    }
    m_world->SetGravity(b2Vec2(x, y));
    if (x == 0 && y == 0) return;
    // Sleeping bodies are not integrated and would ignore the new pull until something touched
    // them. Zero gravity returns earlier, as it gives a resting body no reason to move.
    for (b2Body* b = m_world->GetBodyList(); b != nullptr; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

void CPhysicsWorld::Step(int roomSpeed, SPhysicsStepResult* result) {
    result->Clear();
    m_currentContact = -1;
    m_stepContacts.clear();
    // The result is already empty here, so a paused step reports no moves or collisions. It also
    // returns before ClearForces, leaving pending forces for the next step that runs.
    if (roomSpeed <= 0 || m_paused) return;
    SavePreviousPositions();
    if (m_updateSpeed > 0) {
        // ceil(update speed / room speed) library steps, the last one
        // shortened, counted in integers; at most kPhysicsMaxSubSteps, each
        // then a slice of the game step.
        int64_t steps = (int64_t(m_updateSpeed) + roomSpeed - 1) / roomSpeed;
        float dt = 1.0f / float(m_updateSpeed);
        // The last slice makes the total equal one game step. At update speed 100 and room speed
        // 60 there are 2 steps: dt is 0.01 and last is (1.6667 - 1) * 0.01 = 0.00667, together
        // 1/60. With a single step, last alone is used.
        float last = (float(m_updateSpeed) / float(roomSpeed) - float(steps - 1)) * dt;
        if (steps > kPhysicsMaxSubSteps) {
            // Remembering the reported speed gives one message per offending value instead of one
            // in each game step; the iteration limit below works the same way.
            if (m_reportedSpeed != m_updateSpeed) {
                m_reportedSpeed = m_updateSpeed;
                char text[256];
                std::snprintf(text, sizeof text,
                              "Physics update speed %d asks for %lld steps a game step; the world takes at most %d",
                              m_updateSpeed, static_cast<long long>(steps), kPhysicsMaxSubSteps);
                Code_ReportRuntimeError(text, false);
            }
            steps = kPhysicsMaxSubSteps;
            // Even slices keep the simulated time at 1 / roomSpeed, so motion keeps its pace and
            // just gets coarser.
            dt = last = 1.0f / (float(roomSpeed) * float(kPhysicsMaxSubSteps));
        }
        int iterations = m_iterations;
        if (iterations > kPhysicsMaxIterations) {
            if (m_reportedIterations != iterations) {
                m_reportedIterations = iterations;
                char text[256];
                std::snprintf(text, sizeof text, "Physics update iterations %d are more than the %d a step takes",
                              iterations, kPhysicsMaxIterations);
                Code_ReportRuntimeError(text, false);
            }
            iterations = kPhysicsMaxIterations;
        }
        for (int64_t k = 0; k < steps; ++k) {
            const float h = k + 1 < steps ? dt : last;
            ++m_libraryStepCount;
            m_world->Step(h, iterations, iterations);
            // Runs after each library step rather than once at the end, so a broken body is
            // stopped before the particles move and before the next sub-step can pass its values
            // on.
            ContainBrokenBodies();
            StepParticles(h);
        }
    }
    // Also reached when the update speed is zero and no library step ran, so forces do not pile up
    // from one game step to the next.
    m_world->ClearForces();
    CollectMoves(result);
    CollectContacts(result);
}

// Saves the pose that ContainBrokenBodies falls back to, once per game step and before the first
// sub-step. A pose that cannot be simulated is skipped, which keeps the last good one.
void CPhysicsWorld::SavePreviousPositions() {
    for (b2Body* b = m_world->GetBodyList(); b != nullptr; b = b->GetNext()) {
        CGameInstance* i = InstanceOf(b);
        if (i == nullptr || Physics_Body(i) == nullptr) continue;
        if (!Physics_Simulable(b->GetPosition()) || !Physics_Simulable(b->GetAngle())) continue;
        Physics_Body(i)->m_previousX = b->GetPosition().x;
        Physics_Body(i)->m_previousY = b->GetPosition().y;
        Physics_Body(i)->m_previousAngle = b->GetAngle();
    }
}

void CPhysicsWorld::ContainBrokenBodies() {
    for (b2Body* b = m_world->GetBodyList(); b != nullptr; b = b->GetNext()) {
        if (Physics_Simulable(b->GetPosition()) && Physics_Simulable(b->GetAngle()) &&
            Physics_Simulable(b->GetLinearVelocity()) && Physics_Simulable(b->GetAngularVelocity()) &&
            Physics_Simulable(b->GetWorldCenter()))
            continue;
        CGameInstance* i = InstanceOf(b);
        CPhysicsObject* o = i != nullptr ? Physics_Body(i) : nullptr;
        // A body with no matching physics object has no saved pose and goes to the origin.
        b2Vec2 p(0, 0);
        float a = 0;
        if (o != nullptr && o->Body() == b) {
            p.Set(o->m_previousX, o->m_previousY);
            a = o->m_previousAngle;
            if (!o->m_brokenReported) {
                o->m_brokenReported = true;
                char text[512];
                std::snprintf(text, sizeof text,
                              "The physics body of instance %d (%s) went beyond what can be simulated and stops",
                              i->i_id, ObjectName(i->i_objindex));
                Code_ReportRuntimeError(text, false);
            }
        }
        // The velocities are cleared along with the pose, or they would break the body again.
        // Disabling it then takes it out of collision and simulation, while it stays in the body
        // list, so CollectMoves still reports it at the restored pose.
        b->SetLinearVelocity(b2Vec2(0, 0));
        b->SetAngularVelocity(0);
        b->SetTransform(p, a);
        b->SetEnabled(false);
    }
}

// Undoes the placement made in BindFixture: scale back to room units, then add the bind offset
// turned by the body's angle. The results are only queued here; the instances themselves are not
// written.
void CPhysicsWorld::CollectMoves(SPhysicsStepResult* result) const {
    const float inverse = 1.0f / m_scale;
    for (b2Body* b = m_world->GetBodyList(); b != nullptr; b = b->GetNext()) {
        CGameInstance* i = InstanceOf(b);
        if (i == nullptr || Physics_Body(i) == nullptr) continue;
        if (!Physics_Simulable(b->GetPosition()) || !Physics_Simulable(b->GetAngle())) continue;
        const float a = b->GetAngle();
        const float ox = Physics_Body(i)->m_offsetX, oy = Physics_Body(i)->m_offsetY;
        float rx = 0, ry = 0;
        if (ox != 0 || oy != 0) {
            const float c = std::cos(a), s = std::sin(a);
            rx = ox * c - oy * s;
            ry = ox * s + oy * c;
        }
        result->moved.push_back(SPhysicsBodyMove{i, b->GetPosition().x * inverse + rx,
                                                 b->GetPosition().y * inverse + ry, -a * 180.0f / kPi});
    }
}

// Static and kinematic bodies follow their instance, while dynamic ones are driven by the
// simulation and must not be pulled back to it.
void CPhysicsWorld::PlaceBody(CGameInstance* instance) {
    CPhysicsObject* o = Physics_Body(instance);
    if (o != nullptr && o->World() == this && o->Body() != nullptr && o->Body()->GetType() != b2_dynamicBody)
        o->SetPosition(instance->i_x * m_scale, instance->i_y * m_scale);
}

// ---- binding and categories ----

int CPhysicsWorld::BindFixture(const CPhysicsFixture& fixture, CGameInstance* instance, float offsetX, float offsetY) {
    // One bound fixture may finish as several library shapes; they share one link and one returned
    // index. An empty list fails before any category or body is made.
    std::vector<std::unique_ptr<b2Shape>> shapes = fixture.FinishShape(instance);
    if (shapes.empty()) {
        const CObjectType* o = instance->Object();
        const std::string name = o != nullptr && o->GetName() != nullptr ? o->GetName() : "<undefined>";
        Code_ShowError(("No fixture shape data present for " + name + "\n").c_str(), true);
        return -1;
    }
    const int slot = AssignCategory(instance->i_objindex);
    SFixtureLink filter;
    // An object without a slot gets category and mask 0, so it collides solely through a shared
    // positive group.
    filter.category = slot < 0 ? 0 : m_categories[slot].bit;
    filter.mask = slot < 0 ? 0 : m_categories[slot].mask;
    filter.group = fixture.m_group;

    b2FixtureDef def;
    def.friction = Physics_FiniteOr(fixture.m_friction, 0.2f, "friction is finite");
    def.restitution = Physics_FiniteOr(fixture.m_restitution, 0, "restitution is finite");
    def.density = Physics_NonNegative(fixture.m_density, "density >= 0");
    def.isSensor = fixture.m_sensor;

    CPhysicsObject* object = Physics_Body(instance);
    const bool newBody = object == nullptr || object->Body() == nullptr;
    b2Body* body = nullptr;
    if (newBody) {
        if (object != nullptr) {  // detached from a world that is gone
            instance->SetPhysicsObject(nullptr);
            delete object;
        }
        b2BodyDef bd;
        // Density is tested first, so a fixture with mass makes a dynamic body even if it is
        // marked kinematic. Type, damping, angle and offset come from the first fixture bound;
        // later ones join the body as it is.
        bd.type = def.density > 0 ? b2_dynamicBody : (fixture.m_kinematic ? b2_kinematicBody : b2_staticBody);
        const float a = Physics_FiniteOr(-instance->i_imageangle * kPi / 180.0f, 0, "body angle is finite");
        const float ox = Physics_FiniteOr(offsetX, 0, "bind offset is finite");
        const float oy = Physics_FiniteOr(offsetY, 0, "bind offset is finite");
        const float c = std::cos(a), s = std::sin(a);
        // The body sits at the instance position less the turned offset. With the instance at
        // (100, 100), offset (10, 0), image angle 90 and scale 0.1, the turned offset is (0, -10)
        // and the body goes to (10, 11). CollectMoves gets back 11 / 0.1 - 10 = 100.
        bd.position.Set(Physics_FiniteOr((instance->i_x - (ox * c - oy * s)) * m_scale, 0, "body position is finite"),
                        Physics_FiniteOr((instance->i_y - (ox * s + oy * c)) * m_scale, 0, "body position is finite"));
        bd.angle = a;
        bd.linearDamping = Physics_NonNegative(fixture.m_linearDamping, "linearDamping >= 0");
        bd.angularDamping = Physics_NonNegative(fixture.m_angularDamping, "angularDamping >= 0");
        bd.awake = fixture.m_awake;
        bd.userData.pointer = reinterpret_cast<uintptr_t>(instance);
        body = m_world->CreateBody(&bd);
        object = new CPhysicsObject(this, body, instance, slot, ox, oy);
        instance->SetPhysicsObject(object);
    } else {
        body = object->Body();
        if (object->World() != this) {
            Physics_GuardReport("body belongs to this world");
            return -1;
        }
    }
    // The object owns the link, and the library fixtures carry its raw address, so it must live as
    // long as they do.
    SFixtureLink* link = object->AddFixture();
    link->category = filter.category;
    link->mask = filter.mask;
    link->group = filter.group;
    def.userData.pointer = reinterpret_cast<uintptr_t>(link);
    for (const std::unique_ptr<b2Shape>& shape : shapes) {
        def.shape = shape.get();
        const float density = def.density;
        // Checked shape by shape, since each one added changes the body's mass for the next. A
        // shape that fails still collides but adds no mass, and the saved density is put back for
        // the shapes after it.
        if (body->GetType() == b2_dynamicBody && density > 0 && !Physics_MassStaysSound(body, shape.get(), density)) {
            Physics_GuardReport("m_I > 0.0f");
            def.density = 0;
        }
        // Box2D clones the shape, so the local list can be freed on return.
        link->parts.push_back(body->CreateFixture(&def));
        def.density = density;
    }
    // Comes after the parts are stored, so the new fixture is refiltered too if its category's
    // mask has changed.
    if (m_categoriesChanged) RefreshFilters();
    return link->index;
}

// Climbs to the highest ancestor with the same number of collision pairs, so related objects share
// one of the scarce slots. If an object and its parent each have 2 pairs and the grandparent has
// 3, the parent is returned. The depth limit ends the walk should the parents form a loop.
int CPhysicsWorld::FindCategoryObject(int objectIndex, size_t partnerCount) const {
    int c = objectIndex;
    for (int depth = 0; depth < 100000; ++depth) {
        const CObjectType* o = Object_Get(c);
        if (o == nullptr || o->m_parentIndex < 0 || Object_Get(o->m_parentIndex) == nullptr) return c;
        const int parent = o->m_parentIndex;
        size_t count = 0;
        for (const SCollisionPair& p : Object_CollisionPairs()) {
            if (p.first == parent && p.second != -1)
                ++count;
            else if (p.second == parent && p.first != -1)
                ++count;
        }
        if (count != partnerCount || parent == c) return c;
        c = parent;
    }
    return c;
}

// Looks for an existing slot before a free one, otherwise an object could hold two. When all are
// taken it reports the object and returns -1, and the fixture is bound with no category.
int CPhysicsWorld::AllocCategory(int objectIndex) {
    for (int s = 0; s < kPhysicsCategoryCount; ++s)
        if (m_categories[s].object == objectIndex) return s;
    for (int s = 0; s < kPhysicsCategoryCount; ++s)
        if (m_categories[s].object == -1) {
            m_categories[s] = SCollisionCategory{objectIndex, 1u << s, 0};
            m_categoriesChanged = true;
            return s;
        }
    char text[1024];
    std::snprintf(text, sizeof text,
                  "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                  "overheads where possible.",
                  ObjectName(objectIndex));
    Code_ReportRuntimeError(text, false);
    return -1;
}

int CPhysicsWorld::AssignCategory(int objectIndex) {
    std::vector<int> partners;
    for (const SCollisionPair& p : Object_CollisionPairs()) {
        if (p.first == objectIndex && p.second != -1)
            partners.push_back(p.second);
        else if (p.second == objectIndex && p.first != -1)
            partners.push_back(p.first);
    }
    // An object with no collision pairs uses up no slot.
    if (partners.empty()) return -1;
    const int c = FindCategoryObject(objectIndex, partners.size());
    const int slot = AllocCategory(c);
    if (slot < 0) return -1;
    // Partners without a slot yet are passed over; the link is made when they are bound, because
    // both masks are set at once. If the partner has bit 1 and this slot bit 2, this mask gains 1
    // and the partner's gains 2.
    for (int p : partners)
        for (int s = 0; s < kPhysicsCategoryCount; ++s)
            if (m_categories[s].object == p) {
                const uint32_t before = m_categories[slot].mask;
                const uint32_t partnerBefore = m_categories[s].mask;
                m_categories[slot].mask |= m_categories[s].bit;
                m_categories[s].mask |= m_categories[slot].bit;
                // Flags real changes only, so binding many instances of one object does not walk
                // all bodies each time.
                if (m_categories[slot].mask != before || m_categories[s].mask != partnerBefore)
                    m_categoriesChanged = true;
            }
    return slot;
}

// Brings fixtures bound earlier up to date after a mask has grown. Without it they would keep the
// masks copied when they were bound and miss partners that came later.
void CPhysicsWorld::RefreshFilters() {
    m_categoriesChanged = false;
    for (b2Body* b = m_world->GetBodyList(); b != nullptr; b = b->GetNext()) {
        ++m_refilterVisits;
        CGameInstance* i = InstanceOf(b);
        if (i == nullptr || Physics_Body(i) == nullptr || Physics_Body(i)->m_category < 0) continue;
        const SCollisionCategory& cat = m_categories[Physics_Body(i)->m_category];
        for (const auto& [index, link] : Physics_Body(i)->Fixtures()) {
            // Links that already match are skipped; for the others, Refilter makes the library
            // judge existing and possible contacts again with the new values.
            if (link->category == cat.bit && link->mask == cat.mask) continue;
            link->category = cat.bit;
            link->mask = cat.mask;
            for (b2Fixture* f : link->parts) f->Refilter();
        }
    }
}

// ---- bodies ----

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
    b2Body* body = object->Body();
    if (body == nullptr) return;
    if (m_world->IsLocked()) return;  // never from inside a library step
    // The ids are gathered first because deleting a joint changes the edge list being walked. The
    // joints must go before the body, as Box2D would destroy them with it and leave the joint
    // records pointing at freed memory.
    std::vector<int> joints;
    for (b2JointEdge* e = body->GetJointList(); e != nullptr; e = e->next)
        if (CPhysicsJoint* r = PhysicsJoint_FindByJoint(e->joint)) joints.push_back(r->id);
    for (int id : joints) PhysicsJoint_Delete(this, id);
    // Contact records hold raw link pointers, so they are cleared while the links still exist.
    for (const auto& [index, link] : object->Fixtures()) ClearContactFixture(link.get());
    m_world->DestroyBody(body);
    m_objects.erase(object);
}

// Asks whether the instance's shapes, placed at the given pose, would touch the other body where
// it now stands. The pose is in world units and radians and no body is moved. Categories, groups
// and sensor flags play no part.
bool CPhysicsWorld::TestOverlap(CGameInstance* instance, CGameInstance* other, float x, float y, float angle) {
    const CPhysicsObject* a = Physics_Body(instance);
    const CPhysicsObject* b = Physics_Body(other);
    if (a == nullptr || b == nullptr || a->Body() == nullptr || b->Body() == nullptr) return false;
    if (!Physics_Simulable(x) || !Physics_Simulable(y) || !Physics_Simulable(angle)) {
        Physics_GuardReport("overlap transform is finite");
        return false;
    }
    const b2Transform placed(b2Vec2(x, y), b2Rot(angle));
    for (const b2Fixture* fa = a->Body()->GetFixtureList(); fa != nullptr; fa = fa->GetNext())
        for (const b2Fixture* fb = b->Body()->GetFixtureList(); fb != nullptr; fb = fb->GetNext())
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, placed, b->Body()->GetTransform())) return true;
    return false;
}
