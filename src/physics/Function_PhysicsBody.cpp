// The world, debug-drawing, fixture and body builtins of the "Physics.." group.
#include <cmath>
#include <vector>

#include "physics/Function_Physics_Routines.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_World.h"
#include "script/Code_Error.h"
#include "world/instances/World_Instances.h"

using namespace physics_args;

namespace {

// Single-precision pi, so the degree conversion in F_PhysicsTestOverlap stays in float throughout.
constexpr float kPi = 3.1415927410125732f;

// An instance counts as having a body only when both its physics object and the Body() inside it
// exist. A null instance, or an object whose Body() is null, gives null, so callers need just one
// test.
CPhysicsObject* BodyOf(CGameInstance* i) {
    return i != nullptr && Physics_Body(i) != nullptr && Physics_Body(i)->Body() != nullptr ? Physics_Body(i) : nullptr;
}

// The fixture named by the first argument, else the error and null.
CPhysicsFixture* FixtureArg(int argc, SValue* args) {
    // Argument 0 is the fixture id in every builtin that comes through here. The error is already
    // reported when null comes back, so callers just return and must not report it again.
    CPhysicsFixture* f = PhysicsFixture_Find(I(argc, args, 0));
    if (f == nullptr) Physics_Error(kPhysicsNoFixture);
    return f;
}

// The world for a builtin that needs one, else its error.
CPhysicsWorld* WorldOrError() {
    // As with FixtureArg, null means the error has been reported. A builtin that needs both calls
    // FixtureArg first, so a bad fixture id is what gets reported when the world is missing too.
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr) Physics_Error(kPhysicsNoWorld);
    return w;
}

// The instances a target argument names: -1 self, -3 every active instance,
// an id, or an object with its descendants (active instances only). An
// unknown id reports the error and answers false.
bool Targets(int target, CGameInstance* self, const char* unknownText, std::vector<CGameInstance*>* out) {
    // A call without a self instance still succeeds, with an empty list. Callers therefore have to
    // cope with true and no targets.
    if (target == -1) {
        if (self != nullptr) out->push_back(self);
        return true;
    }
    // The pointers are gathered into the list before a caller acts on them, so the room's chain is
    // not being walked during that work. With no room the list stays empty and the answer is still
    // true.
    if (target == -3) {
        for (CGameInstance* i = Game().room != nullptr ? Game().room->m_Active.first : nullptr; i != nullptr;
             i = i->i_next)
            if (i->IsActive()) out->push_back(i);
        return true;
    }
    // Numbers from 100000 up are instance ids and smaller ones are object indices: 100005 looks up
    // one instance, 7 looks up an object. An instance named by id is added without the IsActive
    // test that the other group targets apply.
    if (target >= 100000) {
        CGameInstance* i = Instance_Find(target);
        if (i == nullptr) {
            Physics_Error(unknownText);
            return false;
        }
        out->push_back(i);
        return true;
    }
    // An index that names no object adds nothing and reports nothing, unlike an unknown instance
    // id. The result is true with an empty list.
    if (const CObjectType* o = Object_Get(target))
        for (int k = 0; k < o->m_Instances.count; ++k)
            if (o->m_Instances.items[k]->IsActive()) out->push_back(o->m_Instances.items[k]);
    return true;
}

// The calling instance's body, with the errors in their order: no object,
// then no world (when the world is needed).
CPhysicsObject* SelfBody(CGameInstance* self, bool needWorld) {
    // With needWorld true, a non-null result also guarantees that Physics_CurrentWorld() is not
    // null, which lets F_PhysicsTestOverlap use the world without testing it again.
    CPhysicsObject* o = BodyOf(self);
    if (o == nullptr) {
        Physics_Error(kPhysicsNoObject);
        return nullptr;
    }
    if (needWorld && Physics_CurrentWorld() == nullptr) {
        Physics_Error(kPhysicsNoWorld);
        return nullptr;
    }
    return o;
}

// The factor from pixels to metres: at 0.1, a length of 50 pixels becomes 5. The fallback of 1
// leaves lengths unchanged when there is no world; the builtins here that call it have already had
// SelfBody check for one.
float Scale() {
    const CPhysicsWorld* w = Physics_CurrentWorld();
    return w != nullptr ? w->Scale() : 1.0f;
}

void Bind(SValue* result, CGameInstance* self, int argc, SValue* args, float ox, float oy) {
    // Set first so that each early return below, and an empty target list, leaves -1 as the
    // script's answer.
    SValue_SetReal(result, -1);
    CPhysicsFixture* f = FixtureArg(argc, args);
    if (f == nullptr) return;
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr) return Physics_Error("Cannot bind a fixture if no physics world exists for the current room");
    std::vector<CGameInstance*> targets;
    if (!Targets(I(argc, args, 1), self, "  is not valid.", &targets)) return;
    // Each target gets the fixture, but the result is overwritten every time, so the script sees
    // the value for the last one only. The offsets are handed over as given, without the scaling
    // that the shape builtins apply to their lengths.
    for (CGameInstance* i : targets) SValue_SetReal(result, w->BindFixture(*f, i, ox, oy));
}

}  // namespace

// Callers do not count on this to end the builtin: they return by themselves after it, often as
// "return Physics_Error(...)", which is allowed because both are void.
void Physics_Error(const char* text) { Code_ReportRuntimeError(text, false); }

// ---- world ----

WF_BUILTIN(F_PhysicsWorldCreate) {
    CGameRoom* room = Game().room;
    if (room == nullptr) return Physics_Error(kPhysicsNoRoom);
    float scale = F(argc, args, 0);
    // Written as a negated test so that NaN is refused along with infinities, zero and negative
    // numbers. A refused scale falls back to that of the room's existing world, or to 0.1 when it
    // has none.
    if (!(std::isfinite(scale) && scale > 0)) {
        Physics_GuardReport("pixel to metre scale > 0");
        scale = Physics_WorldOf(room) != nullptr ? Physics_WorldOf(room)->Scale() : 0.1f;
    }
    // A second call for the same room keeps the world object and changes only its scale and update
    // speed, so pointers to the world stay valid.
    if (Physics_WorldOf(room) != nullptr) {
        Physics_WorldOf(room)->SetScale(scale);
        Physics_WorldOf(room)->m_updateSpeed = room->m_speed;
    } else {
        room->m_pPhysicsWorld = new CPhysicsWorld(scale, room->m_speed);
    }
}

WF_BUILTIN(F_PhysicsWorldGravity) {
    // The room is tested before the world so that a missing room gets its own message. Gravity is
    // passed on as given, not multiplied by the scale.
    if (Game().room == nullptr) return Physics_Error(kPhysicsNoRoom);
    if (CPhysicsWorld* w = WorldOrError()) w->SetGravity(F(argc, args, 0), F(argc, args, 1));
}

WF_BUILTIN(F_PhysicsWorldUpdateSpeed) {
    if (Game().room == nullptr) return Physics_Error(kPhysicsNoRoom);
    // Replaces the speed that F_PhysicsWorldCreate took from the room; calling that builtin again
    // puts the room's speed back.
    if (CPhysicsWorld* w = WorldOrError()) w->m_updateSpeed = I(argc, args, 0);
}

WF_BUILTIN(F_PhysicsWorldUpdateIterations) {
    if (Game().room == nullptr) return Physics_Error(kPhysicsNoRoom);
    if (CPhysicsWorld* w = WorldOrError()) w->m_iterations = I(argc, args, 0);
}

WF_BUILTIN(F_PhysicsPauseEnable) {
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr)
        return Physics_Error("physics_pause_enable() The current room does not have a physics world representation");
    w->m_paused = Flag(argc, args, 0);
}

WF_BUILTIN(F_PhysicsWorldDrawDebug) {
    if (CPhysicsWorld* w = WorldOrError()) w->DrawDebug(Arg_Trunc(argc, args, 0));
}

WF_BUILTIN(F_PhysicsDrawDebug) {
    CPhysicsWorld* w = WorldOrError();
    if (w == nullptr) return;
    // The inverse scale turns metres back into pixels for drawing: a scale of 0.1 gives a factor
    // of 10. A caller without a body draws nothing and gets no error.
    if (CPhysicsObject* o = BodyOf(AsGameInstance(self))) Physics_DrawObject(*o, 1.0f / w->Scale());
}

// ---- fixtures ----

WF_BUILTIN(F_PhysicsFixtureCreate) { SValue_SetReal(result, PhysicsFixture_Create()->Id()); }

WF_BUILTIN(F_PhysicsFixtureSetKinematic) {
    // Reads no flag argument: the call can only switch the setting on.
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->m_kinematic = true;
}
WF_BUILTIN(F_PhysicsFixtureSetAwake) {
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->m_awake = Flag(argc, args, 1);
}
WF_BUILTIN(F_PhysicsFixtureSetDensity) {
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->m_density = F(argc, args, 1);
}
WF_BUILTIN(F_PhysicsFixtureSetRestitution) {
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->m_restitution = F(argc, args, 1);
}
WF_BUILTIN(F_PhysicsFixtureSetFriction) {
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->m_friction = F(argc, args, 1);
}
WF_BUILTIN(F_PhysicsFixtureSetCollisionGroup) {
    // Keeps the low 16 bits and reads them as a signed number, so -1 stays -1, while 65535 also
    // becomes -1 and 65537 becomes 1. Going through unsigned types keeps the masking well defined
    // for negative input.
    if (CPhysicsFixture* f = FixtureArg(argc, args))
        f->m_group = int16_t(uint16_t(uint32_t(I(argc, args, 1)) & 0xFFFF));
}
WF_BUILTIN(F_PhysicsFixtureSetSensor) {
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->m_sensor = Flag(argc, args, 1);
}
WF_BUILTIN(F_PhysicsFixtureSetLinearDamping) {
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->m_linearDamping = F(argc, args, 1);
}
WF_BUILTIN(F_PhysicsFixtureSetAngularDamping) {
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->m_angularDamping = F(argc, args, 1);
}

WF_BUILTIN(F_PhysicsFixtureSetCircleShape) {
    CPhysicsFixture* f = FixtureArg(argc, args);
    if (f == nullptr) return;
    // Shapes are stored in metres, converted with the scale at the time of this call: a radius of
    // 32 pixels at 0.1 is stored as 3.2. This is why setting a size needs a world, while density
    // or friction does not.
    if (CPhysicsWorld* w = WorldOrError()) f->SetCircleShape(F(argc, args, 1) * w->Scale());
}
WF_BUILTIN(F_PhysicsFixtureSetBoxShape) {
    CPhysicsFixture* f = FixtureArg(argc, args);
    if (f == nullptr) return;
    if (CPhysicsWorld* w = WorldOrError()) f->SetBoxShape(F(argc, args, 1) * w->Scale(), F(argc, args, 2) * w->Scale());
}
WF_BUILTIN(F_PhysicsFixtureSetEdgeShape) {
    CPhysicsFixture* f = FixtureArg(argc, args);
    if (f == nullptr) return;
    if (CPhysicsWorld* w = WorldOrError()) {
        const float s = w->Scale();
        f->SetEdgeShape(F(argc, args, 1) * s, F(argc, args, 2) * s, F(argc, args, 3) * s, F(argc, args, 4) * s);
    }
}
WF_BUILTIN(F_PhysicsFixtureSetPolygonShape) {
    // No world is needed because no length is converted yet; the corners come later through
    // F_PhysicsFixtureAddPoint, which does need one.
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->SetPolygonShape();
}
WF_BUILTIN(F_PhysicsFixtureSetChainShape) {
    if (CPhysicsFixture* f = FixtureArg(argc, args)) f->SetChainShape(Flag(argc, args, 1));
}
WF_BUILTIN(F_PhysicsFixtureAddPoint) {
    CPhysicsFixture* f = FixtureArg(argc, args);
    if (f == nullptr) return;
    CPhysicsWorld* w = WorldOrError();
    if (w == nullptr) return;
    // AddPoint judges the point and a false answer becomes the script error. The point is scaled
    // first, so it is judged in metres.
    if (!f->AddPoint(F(argc, args, 1) * w->Scale(), F(argc, args, 2) * w->Scale()))
        Physics_Error("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

WF_BUILTIN(F_PhysicsFixtureBind) { Bind(result, AsGameInstance(self), argc, args, 0, 0); }
WF_BUILTIN(F_PhysicsFixtureBindExt) {
    Bind(result, AsGameInstance(self), argc, args, F(argc, args, 2), F(argc, args, 3));
}
// Goes straight to the delete call without FixtureArg, so this builtin itself reports no error for
// an unknown id.
WF_BUILTIN(F_PhysicsFixtureDelete) { PhysicsFixture_Delete(I(argc, args, 0)); }

// ---- bodies ----

WF_BUILTIN(F_PhysicsApplyForce) {
    // Only the first two arguments, the position, are lengths and get scaled; the force components
    // pass through unchanged. The impulse and local variants below follow the same split.
    if (CPhysicsObject* o = SelfBody(AsGameInstance(self), true))
        o->ApplyForce(F(argc, args, 0) * Scale(), F(argc, args, 1) * Scale(), F(argc, args, 2), F(argc, args, 3));
}
WF_BUILTIN(F_PhysicsApplyImpulse) {
    if (CPhysicsObject* o = SelfBody(AsGameInstance(self), true))
        o->ApplyImpulse(F(argc, args, 0) * Scale(), F(argc, args, 1) * Scale(), F(argc, args, 2), F(argc, args, 3));
}
WF_BUILTIN(F_PhysicsApplyLocalForce) {
    if (CPhysicsObject* o = SelfBody(AsGameInstance(self), true))
        o->ApplyLocalForce(F(argc, args, 0) * Scale(), F(argc, args, 1) * Scale(), F(argc, args, 2), F(argc, args, 3));
}
WF_BUILTIN(F_PhysicsApplyLocalImpulse) {
    if (CPhysicsObject* o = SelfBody(AsGameInstance(self), true))
        o->ApplyLocalImpulse(F(argc, args, 0) * Scale(), F(argc, args, 1) * Scale(), F(argc, args, 2),
                             F(argc, args, 3));
}
WF_BUILTIN(F_PhysicsApplyAngularImpulse) {
    if (CPhysicsObject* o = SelfBody(AsGameInstance(self), true)) o->ApplyAngularImpulse(F(argc, args, 0));
}
WF_BUILTIN(F_PhysicsApplyTorque) {
    // Unlike the angular impulse above, this asks only for a body, so a missing world is not
    // reported here.
    if (CPhysicsObject* o = SelfBody(AsGameInstance(self), false)) o->ApplyTorque(F(argc, args, 0));
}
WF_BUILTIN(F_PhysicsMassProperties) {
    // The two middle arguments are lengths and are scaled; the first and last pass through as
    // given.
    if (CPhysicsObject* o = SelfBody(AsGameInstance(self), true))
        o->SetMassData(F(argc, args, 0), F(argc, args, 1) * Scale(), F(argc, args, 2) * Scale(), F(argc, args, 3));
}

WF_BUILTIN(F_PhysicsTestOverlap) {
    SValue_SetReal(result, 0);
    if (SelfBody(AsGameInstance(self), true) == nullptr) return;
    CPhysicsWorld* w = Physics_CurrentWorld();
    std::vector<CGameInstance*> targets;
    if (!Targets(I(argc, args, 3), AsGameInstance(self), "physics_test_overlap:   is not valid.", &targets)) return;
    const float x = F(argc, args, 0) * w->Scale(), y = F(argc, args, 1) * w->Scale();
    // Scripts give the angle in degrees and TestOverlap takes radians: 90 becomes about 1.5708.
    const float angle = F(argc, args, 2) * kPi / 180.0f;
    // Stops at the first overlap. If no target overlaps, or the target list is empty, the 0 set at
    // the start remains.
    for (CGameInstance* t : targets)
        if (w->TestOverlap(AsGameInstance(self), t, x, y, angle)) return SValue_SetReal(result, 1);
}

WF_BUILTIN(F_PhysicsRemoveFixture) {
    SValue_SetReal(result, -1);
    if (Physics_CurrentWorld() == nullptr)
        return Physics_Error("Cannot bind a fixture if no physics world exists for the current room");
    std::vector<CGameInstance*> targets;
    if (!Targets(I(argc, args, 0), AsGameInstance(self), "  is not valid.", &targets)) return;
    const int index = I(argc, args, 1);
    // Targets without a body are skipped and leave the result as it was. With several bodies the
    // result is 1 or 0 for the last one, and -1 remains when none had a body.
    for (CGameInstance* t : targets)
        if (CPhysicsObject* o = BodyOf(t)) SValue_SetReal(result, o->RemoveFixture(index) ? 1 : 0);
}

WF_BUILTIN(F_PhysicsGetFriction) {
    SValue_SetReal(result, -1);
    // Argument 0 is passed to the body as its own fixture index; it is not looked up as a fixture
    // id as in the fixture builtins. When the caller has no body, the error is reported and -1
    // remains. The density and restitution getters work alike.
    if (CPhysicsObject* o = SelfBody(AsGameInstance(self), false))
        SValue_SetReal(result, o->GetFriction(I(argc, args, 0)));
}
WF_BUILTIN(F_PhysicsGetDensity) {
    SValue_SetReal(result, -1);
    if (CPhysicsObject* o = SelfBody(AsGameInstance(self), false))
        SValue_SetReal(result, o->GetDensity(I(argc, args, 0)));
}
WF_BUILTIN(F_PhysicsGetRestitution) {
    SValue_SetReal(result, -1);
    if (CPhysicsObject* o = SelfBody(AsGameInstance(self), false))
        SValue_SetReal(result, o->GetRestitution(I(argc, args, 0)));
}
WF_BUILTIN(F_PhysicsSetFriction) {
    // Changes the value on the calling instance's body, whereas F_PhysicsFixtureSetFriction writes
    // to the fixture found by id. No world is required, since nothing is scaled.
    if (CPhysicsObject* o = SelfBody(AsGameInstance(self), false)) o->SetFriction(I(argc, args, 0), F(argc, args, 1));
}
WF_BUILTIN(F_PhysicsSetDensity) {
    if (CPhysicsObject* o = SelfBody(AsGameInstance(self), false)) o->SetDensity(I(argc, args, 0), F(argc, args, 1));
}
WF_BUILTIN(F_PhysicsSetRestitution) {
    if (CPhysicsObject* o = SelfBody(AsGameInstance(self), false))
        o->SetRestitution(I(argc, args, 0), F(argc, args, 1));
}
