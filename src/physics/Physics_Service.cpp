// The physics subsystem as the world sees it: the worlds of rooms, the
// bodies of instances made from their objects' physics settings, the step of
// a room's world (whose results the world's motion stage applies), and the
// phy_* builtin variables.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include "physics/Physics_Fixture.h"
#include "physics/Physics_System.h"
#include "physics/Physics_World.h"
#include "world/instances/Instance_Physics.h"
#include "world/instances/World_Instance.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/World_Room.h"

namespace {

constexpr float kPi = 3.1415927410125732f;

// The order matters at the end: GetVariable treats everything from PV_COLLISION_X on as contact
// data and splits points from normals at PV_COLLISION_Y. Other variables belong before
// PV_COLLISION_POINTS.
enum EPhysicsVariable {
    PV_ROTATION,
    PV_POSITION_X,
    PV_POSITION_Y,
    PV_ANGULAR_VELOCITY,
    PV_LINEAR_VELOCITY_X,
    PV_LINEAR_VELOCITY_Y,
    PV_SPEED_X,
    PV_SPEED_Y,
    PV_ANGULAR_DAMPING,
    PV_LINEAR_DAMPING,
    PV_BULLET,
    PV_FIXED_ROTATION,
    PV_ACTIVE,
    PV_MASS,
    PV_INERTIA,
    PV_COM_X,
    PV_COM_Y,
    PV_SPEED,
    PV_DYNAMIC,
    PV_KINEMATIC,
    PV_SLEEPING,
    PV_POSITION_XPREVIOUS,
    PV_POSITION_YPREVIOUS,
    PV_COLLISION_POINTS,
    PV_COLLISION_X,
    PV_COLLISION_Y,
    PV_COL_NORMAL_X,
    PV_COL_NORMAL_Y,
};

struct SPhysicsVariableName {
    std::string_view name;
    EPhysicsVariable variable;
};

// By name, in order (looked up by halving).
constexpr SPhysicsVariableName kVariables[] = {
    {"phy_active", PV_ACTIVE},
    {"phy_angular_damping", PV_ANGULAR_DAMPING},
    {"phy_angular_velocity", PV_ANGULAR_VELOCITY},
    {"phy_bullet", PV_BULLET},
    {"phy_col_normal_x", PV_COL_NORMAL_X},
    {"phy_col_normal_y", PV_COL_NORMAL_Y},
    {"phy_collision_points", PV_COLLISION_POINTS},
    {"phy_collision_x", PV_COLLISION_X},
    {"phy_collision_y", PV_COLLISION_Y},
    {"phy_com_x", PV_COM_X},
    {"phy_com_y", PV_COM_Y},
    {"phy_dynamic", PV_DYNAMIC},
    {"phy_fixed_rotation", PV_FIXED_ROTATION},
    {"phy_inertia", PV_INERTIA},
    {"phy_kinematic", PV_KINEMATIC},
    {"phy_linear_damping", PV_LINEAR_DAMPING},
    {"phy_linear_velocity_x", PV_LINEAR_VELOCITY_X},
    {"phy_linear_velocity_y", PV_LINEAR_VELOCITY_Y},
    {"phy_mass", PV_MASS},
    {"phy_position_x", PV_POSITION_X},
    {"phy_position_xprevious", PV_POSITION_XPREVIOUS},
    {"phy_position_y", PV_POSITION_Y},
    {"phy_position_yprevious", PV_POSITION_YPREVIOUS},
    {"phy_rotation", PV_ROTATION},
    {"phy_sleeping", PV_SLEEPING},
    {"phy_speed", PV_SPEED},
    {"phy_speed_x", PV_SPEED_X},
    {"phy_speed_y", PV_SPEED_Y},
};
// The search by halving would miss names in an unsorted table, so an entry out of order stops the
// build.
static_assert(std::is_sorted(std::begin(kVariables), std::end(kVariables),
                             [](const SPhysicsVariableName& a, const SPhysicsVariableName& b) {
                                 return a.name < b.name;
                             }));

// The variable of a name; false for a name that is not one.
bool FindVariable(const char* name, EPhysicsVariable* variable) {
    if (name == nullptr) return false;
    const std::string_view key(name);
    const auto found = std::lower_bound(std::begin(kVariables), std::end(kVariables), key,
                                        [](const SPhysicsVariableName& e, std::string_view k) { return e.name < k; });
    // lower_bound gives the first name not less than the key, which may be a different one:
    // "phy_spee" lands on "phy_speed". Hence the comparison.
    if (found == std::end(kVariables) || found->name != key) return false;
    *variable = found->variable;
    return true;
}

// Variables whose values depend on the world's scale (or on the world
// itself) fail without one.
bool NeedsWorld(EPhysicsVariable v) {
    // GetVariable uses the world pointer for the collision entries without a further test, so they
    // have to stay in this list.
    switch (v) {
        case PV_POSITION_X:
        case PV_POSITION_Y:
        case PV_LINEAR_VELOCITY_X:
        case PV_LINEAR_VELOCITY_Y:
        case PV_SPEED_X:
        case PV_SPEED_Y:
        case PV_COM_X:
        case PV_COM_Y:
        case PV_SPEED:
        case PV_POSITION_XPREVIOUS:
        case PV_POSITION_YPREVIOUS:
        case PV_COLLISION_POINTS:
        case PV_COLLISION_X:
        case PV_COLLISION_Y:
        case PV_COL_NORMAL_X:
        case PV_COL_NORMAL_Y: return true;
        default: return false;
    }
}

int RoomSpeed() { return Game().RoomSpeed(); }

// The bridge from rooms and instances to CPhysicsWorld. It holds no state: a room's world is
// looked up through the room at each call, and stepping, placing, binding or selecting a contact
// in a room without a world does nothing or returns false.
class CInstancePhysics : public IInstancePhysics {
public:
    bool HasWorld(CGameRoom* room) override { return room != nullptr && Physics_WorldOf(room) != nullptr; }
    // Without a world the factor is 1, so a length converted with it stays as it is.
    float PixelToMetre(CGameRoom* room) override { return HasWorld(room) ? Physics_WorldOf(room)->Scale() : 1.0f; }

    void BindFixture(CGameRoom* room, CGameInstance* instance, const SPhysicsFixture& source) override {
        if (!HasWorld(room)) return;
        // Made, bound and deleted like a fixture of game code.
        CPhysicsFixture* f = PhysicsFixture_Create();
        // Shape 0 is a circle; any other value is taken as a polygon given by its points.
        if (source.shape == 0) {
            f->SetCircleShape(source.radius);
        } else {
            f->SetPolygonShape();
            // The list holds x and y in turn. The k + 1 test drops a value left without a partner:
            // five numbers give two points.
            for (size_t k = 0; k + 1 < source.points.size(); k += 2)
                f->m_shape.points.emplace_back(source.points[k], source.points[k + 1]);
        }
        f->m_linearDamping = source.linearDamping;
        f->m_angularDamping = source.angularDamping;
        f->m_sensor = source.sensor;
        f->m_group = int16_t(source.group);
        f->m_density = source.density;
        f->m_restitution = source.restitution;
        f->m_friction = source.friction;
        f->m_awake = source.awake;
        f->m_kinematic = source.kinematic;
        Physics_WorldOf(room)->BindFixture(*f, instance, source.offsetX, source.offsetY);
        // The fixture served only for this one bind, so it leaves the fixture table again.
        PhysicsFixture_Delete(f->Id());
    }

    void DestroyBody(CGameInstance* instance) override {
        CPhysicsObject* o = Physics_Body(instance);
        // Cleared before the delete, so the instance does not point to a half-destroyed object
        // while the world takes the body down. Deleting null is harmless for an instance without a
        // body.
        instance->SetPhysicsObject(nullptr);
        delete o;
    }

    void MakeWorld(CGameRoom* room, const CGameRoom& source) override {
        // Any world the room already has goes first, or the new pointer would overwrite it and
        // leak it.
        FreeWorld(room);
        // A world in the source room wins over the room's own settings: it is copied, and neither
        // the scale check nor the gravity below applies.
        if (Physics_WorldOf(&source) != nullptr) {
            room->m_pPhysicsWorld = new CPhysicsWorld(*Physics_WorldOf(&source));
        } else if (room->m_physicsWorld) {
            float scale = room->m_pixelToMetre;
            // The scale is in metres per pixel, and code here and in the world divides by it, so
            // zero, negative and non-finite values are replaced. The value 0.1 makes ten pixels a
            // metre.
            if (!(std::isfinite(scale) && scale > 0)) scale = 0.1f;
            room->m_pPhysicsWorld = new CPhysicsWorld(scale, room->m_speed);
            Physics_WorldOf(room)->SetGravity(float(room->m_gravityX), float(room->m_gravityY));
        }
    }

    void FreeWorld(CGameRoom* room) override {
        delete Physics_WorldOf(room);
        // With the pointer cleared, HasWorld answers false and a second FreeWorld does nothing.
        room->m_pPhysicsWorld = nullptr;
    }

    bool Step(CGameRoom* room, SPhysicsStepResult* result) override {
        // Cleared before the test, so a caller that gets false is not left with the results of an
        // earlier step.
        result->Clear();
        if (!HasWorld(room)) return false;
        Physics_WorldOf(room)->Step(room->m_speed, result);
        return true;
    }

    void PlaceBody(CGameRoom* room, CGameInstance* instance) override {
        if (HasWorld(room)) Physics_WorldOf(room)->PlaceBody(instance);
    }

    bool SelectContact(CGameRoom* room, int contact) override {
        return HasWorld(room) && Physics_WorldOf(room)->SelectContact(contact);
    }

    bool GetVariable(const char* name, CGameInstance* instance, int index, SValue* result) override;
    bool SetVariable(const char* name, CGameInstance* instance, double value) override;
};

// Answers in pixels, degrees and room steps from a body kept in metres, radians and seconds.
// Contact values come from the world and return early, so they do not need the instance to have a
// body. False covers an unknown name, no world where one is needed, and no body.
bool CInstancePhysics::GetVariable(const char* name, CGameInstance* instance, int index, SValue* result) {
    EPhysicsVariable v;
    if (!FindVariable(name, &v)) return false;
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (NeedsWorld(v) && w == nullptr) return false;
    if (v == PV_COLLISION_POINTS) return SValue_SetReal(result, w->GetCollisionPointCount(instance)), true;
    // Relies on the four contact values standing last in the enum.
    if (v >= PV_COLLISION_X) {
        float x, y;
        const bool ok = v <= PV_COLLISION_Y ? w->GetCollisionPoint(instance, index, &x, &y)
                                            : w->GetCollisionNormal(instance, index, &x, &y);
        if (!ok) return false;
        SValue_SetReal(result, v == PV_COLLISION_X || v == PV_COL_NORMAL_X ? x : y);
        return true;
    }
    CPhysicsObject* o = Physics_Body(instance);
    if (o == nullptr || o->Body() == nullptr) return false;
    const b2Body* b = o->Body();
    // The fallback of 1 is never used for a length, since NeedsWorld has already turned those
    // variables away.
    const float inverse = w != nullptr ? 1.0f / w->Scale() : 1.0f;
    const float speed = float(RoomSpeed());
    double r = 0;
    switch (v) {
        case PV_ROTATION: r = b->GetAngle() * 180.0f / kPi; break;
        case PV_POSITION_X: r = b->GetPosition().x * inverse; break;
        case PV_POSITION_Y: r = b->GetPosition().y * inverse; break;
        case PV_ANGULAR_VELOCITY: r = b->GetAngularVelocity() * 180.0f / kPi; break;
        case PV_LINEAR_VELOCITY_X: r = b->GetLinearVelocity().x * inverse; break;
        case PV_LINEAR_VELOCITY_Y: r = b->GetLinearVelocity().y * inverse; break;
        // The speed variables are in pixels per step, the linear velocity ones in pixels per
        // second: 120 pixels a second in a room of speed 60 reads as 2.
        case PV_SPEED_X: r = b->GetLinearVelocity().x * inverse / speed; break;
        case PV_SPEED_Y: r = b->GetLinearVelocity().y * inverse / speed; break;
        case PV_ANGULAR_DAMPING: r = b->GetAngularDamping(); break;
        case PV_LINEAR_DAMPING: r = b->GetLinearDamping(); break;
        case PV_BULLET: r = b->IsBullet() ? 1 : 0; break;
        case PV_FIXED_ROTATION: r = b->IsFixedRotation() ? 1 : 0; break;
        case PV_ACTIVE: r = b->IsEnabled() ? 1 : 0; break;
        case PV_MASS: r = b->GetMass(); break;
        case PV_INERTIA: r = b->GetInertia(); break;
        case PV_COM_X: r = b->GetWorldCenter().x * inverse; break;
        case PV_COM_Y: r = b->GetWorldCenter().y * inverse; break;
        case PV_SPEED: {
            const float sx = b->GetLinearVelocity().x * inverse / speed;
            const float sy = b->GetLinearVelocity().y * inverse / speed;
            r = std::sqrt(sx * sx + sy * sy);
            break;
        }
        case PV_DYNAMIC: r = b->GetType() == b2_dynamicBody ? 1 : 0; break;
        case PV_KINEMATIC: r = b->GetType() == b2_kinematicBody ? 1 : 0; break;
        case PV_SLEEPING: r = b->IsAwake() ? 0 : 1; break;
        // Kept in metres on the object, so it is converted like the current position.
        case PV_POSITION_XPREVIOUS: r = o->m_previousX * inverse; break;
        case PV_POSITION_YPREVIOUS: r = o->m_previousY * inverse; break;
        default: return false;
    }
    SValue_SetReal(result, r);
    return true;
}

bool CInstancePhysics::SetVariable(const char* name, CGameInstance* instance, double value) {
    EPhysicsVariable v;
    if (!FindVariable(name, &v)) return false;
    CPhysicsWorld* w = Physics_CurrentWorld();
    CPhysicsObject* o = Physics_Body(instance);
    if (o == nullptr || o->Body() == nullptr || (NeedsWorld(v) && w == nullptr)) return false;
    b2Body* b = o->Body();
    // Box2D does not allow bodies to be moved or changed in type during a step, so while the world
    // is locked every assignment is refused.
    if (o->World() != nullptr && o->World()->Library()->IsLocked()) return false;
    const float f = float(value);
    const float s = w != nullptr ? w->Scale() : 1.0f;
    const float speed = float(RoomSpeed());
    switch (v) {
        case PV_ROTATION: o->SetRotation(f); break;
        // Only one coordinate is given, so the other is read back from the body. The velocity
        // cases below do the same with their other component.
        case PV_POSITION_X: o->SetPosition(f * s, b->GetPosition().y); break;
        case PV_POSITION_Y: o->SetPosition(b->GetPosition().x, f * s); break;
        case PV_ANGULAR_VELOCITY: o->SetAngularVelocity(f); break;
        case PV_LINEAR_VELOCITY_X: o->SetLinearVelocity(f * s, b->GetLinearVelocity().y); break;
        case PV_LINEAR_VELOCITY_Y: o->SetLinearVelocity(b->GetLinearVelocity().x, f * s); break;
        // Undoes the reading: 2 pixels a step at scale 0.1 and room speed 60 become 2 * 0.1 * 60 =
        // 12 metres a second.
        case PV_SPEED_X: o->SetLinearVelocity(f * s * speed, b->GetLinearVelocity().y); break;
        case PV_SPEED_Y: o->SetLinearVelocity(b->GetLinearVelocity().x, f * s * speed); break;
        case PV_ANGULAR_DAMPING: b->SetAngularDamping(Physics_NonNegative(f, "angularDamping >= 0")); break;
        case PV_LINEAR_DAMPING: b->SetLinearDamping(Physics_NonNegative(f, "linearDamping >= 0")); break;
        case PV_BULLET: b->SetBullet(value > 0.5); break;
        case PV_FIXED_ROTATION: {
            const bool on = value > 0.5;
            // Allowing rotation again makes the library work out the inertia anew, so the result
            // is tested first. A refusal is reported and the body stays fixed, yet the call still
            // returns true, as the variable itself can be set.
            if (!on && b->GetType() == b2_dynamicBody && !Physics_MassStaysSound(b, nullptr, 0, nullptr, 0, 0)) {
                Physics_GuardReport("m_I > 0.0f");
                break;
            }
            b->SetFixedRotation(on);
            break;
        }
        case PV_ACTIVE: b->SetEnabled(value > 0.5); break;
        default: return false;  // read-only
    }
    return true;
}

// The subsystem's state beyond its rooms' worlds.
struct SPhysicsSystem {
    CInstancePhysics service;
    SFixtureTable fixtures;
    SJointTable joints;
};
// One set of tables serves the worlds of all rooms, so fixture and joint ids are shared between
// them.
SPhysicsSystem g_physics;

}  // namespace

// g_physics is private to this source file; this function and the next are how other code reaches
// its tables.
SFixtureTable& Physics_FixtureTable() { return g_physics.fixtures; }
SJointTable& Physics_JointTable() { return g_physics.joints; }

// Looked up afresh each time, as the current room can change. Null when there is no room or the
// room has no physics world, so callers have to test it.
CPhysicsWorld* Physics_CurrentWorld() { return Game().room != nullptr ? Physics_WorldOf(Game().room) : nullptr; }

// The service is part of a global object, so the installed pointer stays good while the program
// runs.
void Physics_InstallWorld() { g_InstancePhysics.Install(&g_physics.service); }
