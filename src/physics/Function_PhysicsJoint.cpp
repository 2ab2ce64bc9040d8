// The joint builtins of the "Physics.." group.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "physics/Function_Physics_Routines.h"
#include "physics/Physics_Guard.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_World.h"
#include "world/instances/World_Instances.h"

using namespace physics_args;

namespace {

// Pi as a float holds it; angles given in degrees are multiplied by it and divided by 180 to reach
// radians.
constexpr float kPi = 3.1415927410125732f;

// -1 self, -2 other, an id, or the first instance of an object (with its
// descendants) whatever its state.
CGameInstance* ResolveInstance(int argument, CGameInstance* self, CGameInstance* other) {
    if (argument == -1) return self;
    if (argument == -2) return other;
    // The number alone decides the lookup: 100005 is taken as an instance id, 7 as an object
    // index. An object that is not found and one without instances both end in null, which Prepare
    // reports.
    if (argument >= 100000) return Instance_Find(argument);
    const CObjectType* o = Object_Get(argument);
    return o != nullptr && o->m_Instances.count > 0 ? o->m_Instances.items[0] : nullptr;
}

// Steps 1 to 6 of every creation builtin: the two bodies and the world, or
// null after reporting what is missing.
CPhysicsWorld* Prepare(SValue* result, CGameInstance* self, CGameInstance* other, int argc, SValue* args,
                       const char* name, b2Body** a, b2Body** b, bool gear = false) {
    // The answer is -1 from the start, so a builtin that returns early, here or after a later
    // check, leaves the script with -1. Answer overwrites it after PhysicsJoint_Create.
    SValue_SetReal(result, -1);
    CGameInstance* i[2];
    for (int k = 0; k < 2; ++k) {
        i[k] = ResolveInstance(I(argc, args, k), self, other);
        if (i[k] == nullptr) {
            char text[256];
            std::snprintf(text, sizeof text, "Unable to find instance: %d", I(argc, args, k));
            Physics_Error(text);
            return nullptr;
        }
    }
    CPhysicsWorld* w = Physics_CurrentWorld();
    for (CGameInstance* x : i)
        if (Physics_Body(x) == nullptr || Physics_Body(x)->Body() == nullptr) {
            // In a room without a world, a missing body is put down to the missing world; only
            // with a world present is the instance itself named as the cause.
            Physics_Error(w != nullptr ? (std::string(name) + ": An instance does not have an associated physics "
                                                              "representation")
                                             .c_str()
                                       : kPhysicsNoWorld);
            return nullptr;
        }
    // Only the gear builtin passes true. It looks up the same two ids again later and uses the
    // pointers unchecked, which relies on this test.
    if (gear && (PhysicsJoint_Find(I(argc, args, 2)) == nullptr || PhysicsJoint_Find(I(argc, args, 3)) == nullptr)) {
        Physics_Error(kPhysicsNoJoint);
        return nullptr;
    }
    if (w == nullptr) {
        Physics_Error(kPhysicsNoWorld);
        return nullptr;
    }
    *a = Physics_Body(i[0])->Body();
    *b = Physics_Body(i[1])->Body();
    // Box2D asserts that the two bodies of a joint differ, and it cannot join bodies of separate
    // worlds. The same instance given twice, or one whose body lives in another world, ends here
    // with -1.
    if (*a == *b || (*a)->GetWorld() != w->Library() || (*b)->GetWorld() != w->Library()) {
        Physics_GuardReport("def->bodyA != def->bodyB");
        return nullptr;
    }
    (*a)->SetAwake(true);
    (*b)->SetAwake(true);
    // Both bodies are awake by now, so a pair that had come to rest reacts to the new joint. They
    // have been woken even if the caller goes on to refuse its other arguments.
    return w;
}

// Reads two neighbouring arguments, x at i and y at i + 1. The scale turns pixels into metres; a
// caller whose values are metres already passes 1.
b2Vec2 Point(int argc, SValue* args, int i, float scale) {
    return b2Vec2(F(argc, args, i) * scale, F(argc, args, i + 1) * scale);
}

// Stops at the first bad value, so one call gives one report however many values are bad. The
// builtins run it before they fill a definition.
bool Finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!Physics_Simulable(v)) {
            Physics_GuardReport("joint definition is finite");
            return false;
        }
    return true;
}

// A unit axis; a zero or broken one becomes (1, 0).
b2Vec2 Axis(float x, float y) {
    b2Vec2 axis(x, y);
    // Unlike a value that Finite refuses, a bad axis does not end the call: it is reported and the
    // joint is still made, along the x axis.
    if (!(Physics_Simulable(axis) && axis.Length() > b2_epsilon)) {
        Physics_GuardReport("axis length > 0");
        return b2Vec2(1, 0);
    }
    return axis;
}

void Answer(SValue* result, int id) { SValue_SetReal(result, id); }

}  // namespace

WF_BUILTIN(F_PhysicsJointDistanceCreate) {
    b2Body *a, *b;
    CPhysicsWorld* w = Prepare(result, AsGameInstance(self), AsGameInstance(other), argc, args,
                               "physics_joint_distance_create", &a, &b);
    if (w == nullptr) return;
    const b2Vec2 p1 = Point(argc, args, 2, w->Scale()), p2 = Point(argc, args, 4, w->Scale());
    if (!Finite({p1.x, p1.y, p2.x, p2.y})) return;
    b2DistanceJointDef def;
    def.Initialize(a, b, p1, p2);
    // Initialize has measured the length between the two anchors. With both limits equal to it,
    // the joint acts as a stiff rod that neither shortens nor stretches.
    def.minLength = def.maxLength = def.length;
    def.collideConnected = Flag(argc, args, 6);
    Answer(result, PhysicsJoint_Create(w, def, JOINT_DISTANCE));
}

WF_BUILTIN(F_PhysicsJointRopeCreate) {
    b2Body *a, *b;
    CPhysicsWorld* w = Prepare(result, AsGameInstance(self), AsGameInstance(other), argc, args,
                               "physics_rope_distance_create", &a, &b);
    if (w == nullptr) return;
    const b2Vec2 p1 = Point(argc, args, 2, w->Scale()), p2 = Point(argc, args, 4, w->Scale());
    const float maxLength = F(argc, args, 6) * w->Scale();
    if (!Finite({p1.x, p1.y, p2.x, p2.y, maxLength})) return;
    // A distance joint that only holds its maximum length: no spring, slack
    // down to nothing.
    b2DistanceJointDef def;
    // Filled by hand rather than through Initialize, which would take the length from the anchors,
    // so the room points have to be turned into each body's own frame here.
    def.bodyA = a;
    def.bodyB = b;
    def.localAnchorA = a->GetLocalPoint(p1);
    def.localAnchorB = b->GetLocalPoint(p2);
    // A zero or negative length is raised to Box2D's linear slop, which keeps the maximum above
    // the minimum of 0 set below.
    def.maxLength = std::fmax(maxLength, b2_linearSlop);
    def.minLength = 0;
    def.length = def.maxLength;
    def.collideConnected = Flag(argc, args, 7);
    Answer(result, PhysicsJoint_Create(w, def, JOINT_ROPE));
}

WF_BUILTIN(F_PhysicsJointRevoluteCreate) {
    b2Body *a, *b;
    CPhysicsWorld* w = Prepare(result, AsGameInstance(self), AsGameInstance(other), argc, args,
                               "physics_joint_revolute_create", &a, &b);
    if (w == nullptr) return;
    const b2Vec2 anchor = Point(argc, args, 2, w->Scale());
    float lower = F(argc, args, 4) * kPi / 180.0f, upper = F(argc, args, 5) * kPi / 180.0f;
    const float torque = F(argc, args, 7), speed = F(argc, args, 8);
    if (!Finite({anchor.x, anchor.y, lower, upper, torque, speed})) return;
    // Reversed limits collapse onto the lower one instead of being swapped: 30 and 10 degrees give
    // 30 for both. This is reported, and the joint is still created.
    if (lower > upper) {
        Physics_GuardReport("lower <= upper");
        upper = lower;
    }
    b2RevoluteJointDef def;
    def.Initialize(a, b, anchor);
    def.lowerAngle = lower;
    def.upperAngle = upper;
    // The limits and the motor's torque and speed go into the definition whether or not their
    // flags are set; the flags alone decide if they act at first.
    def.enableLimit = Flag(argc, args, 6);
    def.maxMotorTorque = torque;
    def.motorSpeed = speed;
    def.enableMotor = Flag(argc, args, 9);
    def.collideConnected = Flag(argc, args, 10);
    Answer(result, PhysicsJoint_Create(w, def, JOINT_REVOLUTE));
}

WF_BUILTIN(F_PhysicsJointPrismaticCreate) {
    b2Body *a, *b;
    CPhysicsWorld* w = Prepare(result, AsGameInstance(self), AsGameInstance(other), argc, args,
                               "physics_joint_prismatic_create", &a, &b);
    if (w == nullptr) return;
    const b2Vec2 anchor = Point(argc, args, 2, w->Scale());
    // Translations are lengths and are scaled to metres, while the force, the speed and the axis
    // in arguments 4 and 5 are taken as given.
    float lower = F(argc, args, 6) * w->Scale(), upper = F(argc, args, 7) * w->Scale();
    const float force = F(argc, args, 9), speed = F(argc, args, 10);
    if (!Finite({anchor.x, anchor.y, lower, upper, force, speed})) return;
    if (lower > upper) {
        Physics_GuardReport("lower <= upper");
        upper = lower;
    }
    b2PrismaticJointDef def;
    def.Initialize(a, b, anchor, Axis(F(argc, args, 4), F(argc, args, 5)));
    def.lowerTranslation = lower;
    def.upperTranslation = upper;
    def.enableLimit = Flag(argc, args, 8);
    def.maxMotorForce = force;
    def.motorSpeed = speed;
    def.enableMotor = Flag(argc, args, 11);
    def.collideConnected = Flag(argc, args, 12);
    Answer(result, PhysicsJoint_Create(w, def, JOINT_PRISMATIC));
}

WF_BUILTIN(F_PhysicsJointPulleyCreate) {
    b2Body *a, *b;
    CPhysicsWorld* w =
        Prepare(result, AsGameInstance(self), AsGameInstance(other), argc, args, "physics_joint_pulley_create", &a, &b);
    if (w == nullptr) return;
    const b2Vec2 g1 = Point(argc, args, 2, w->Scale()), g2 = Point(argc, args, 4, w->Scale());
    // The body anchors are in each body's frame and in metres already.
    const b2Vec2 p1 = a->GetWorldPoint(Point(argc, args, 6, 1)), p2 = b->GetWorldPoint(Point(argc, args, 8, 1));
    const float ratio = F(argc, args, 10);
    if (!Finite({g1.x, g1.y, g2.x, g2.y, p1.x, p1.y, p2.x, p2.y, ratio})) return;
    // A Box2D pulley keeps lengthA + ratio * lengthB constant, so with a ratio of 2, body b giving
    // up 1 m of rope lets body a take 2 m. A ratio near zero would leave body b uncoupled; a
    // negative one is refused as well.
    if (!(ratio > b2_epsilon)) return Physics_GuardReport("ratio > b2_epsilon");
    b2PulleyJointDef def;
    def.Initialize(a, b, g1, g2, p1, p2, ratio);
    def.collideConnected = Flag(argc, args, 11);
    Answer(result, PhysicsJoint_Create(w, def, JOINT_PULLEY));
}

WF_BUILTIN(F_PhysicsJointWheelCreate) {
    b2Body *a, *b;
    CPhysicsWorld* w =
        Prepare(result, AsGameInstance(self), AsGameInstance(other), argc, args, "physics_joint_wheel_create", &a, &b);
    if (w == nullptr) return;
    const b2Vec2 anchor = Point(argc, args, 2, w->Scale());
    const float torque = F(argc, args, 7), speed = F(argc, args, 8);
    const float frequency = F(argc, args, 9), ratio = F(argc, args, 10);
    if (!Finite({anchor.x, anchor.y, torque, speed, frequency, ratio})) return;
    b2WheelJointDef def;
    def.Initialize(a, b, anchor, Axis(F(argc, args, 4), F(argc, args, 5)));
    def.enableMotor = Flag(argc, args, 6);
    def.maxMotorTorque = torque;
    def.motorSpeed = speed;
    def.collideConnected = Flag(argc, args, 11);
    Answer(result, PhysicsJoint_Create(w, def, JOINT_WHEEL, frequency, ratio));
}

WF_BUILTIN(F_PhysicsJointGearCreate) {
    b2Body *a, *b;
    CPhysicsWorld* w = Prepare(result, AsGameInstance(self), AsGameInstance(other), argc, args,
                               "physics_joint_gear_create", &a, &b, true);
    if (w == nullptr) return;
    CPhysicsJoint* j1 = PhysicsJoint_Find(I(argc, args, 2));
    CPhysicsJoint* j2 = PhysicsJoint_Find(I(argc, args, 3));
    auto coupled = [](const CPhysicsJoint* j) { return j->kind == JOINT_REVOLUTE || j->kind == JOINT_PRISMATIC; };
    // Box2D gears can only link revolute and prismatic joints. Another kind leaves the result at
    // -1 without a report.
    if (!coupled(j1) || !coupled(j2)) return;
    const float ratio = F(argc, args, 4);
    if (!Finite({ratio})) return;
    // The two joints must drive different second bodies in the current world, because those bodies
    // become the gear's own bodyA and bodyB. The instances in arguments 0 and 1 only had to pass
    // the checks in Prepare.
    if (j1->world != w || j2->world != w || j1 == j2 || j1->joint->GetBodyB() == j2->joint->GetBodyB())
        return Physics_GuardReport("gear joints couple two other bodies");
    // The gear drives the second body of each joint: it must be dynamic.
    if (j1->joint->GetBodyB()->GetType() != b2_dynamicBody || j2->joint->GetBodyB()->GetType() != b2_dynamicBody)
        return Physics_GuardReport("m_bodyA->m_type == b2_dynamicBody");
    b2GearJointDef def;
    def.bodyA = j1->joint->GetBodyB();
    def.bodyB = j2->joint->GetBodyB();
    def.joint1 = j1->joint;
    def.joint2 = j2->joint;
    // The gear holds coordinate1 + ratio * coordinate2 constant, so between two revolute joints a
    // ratio of 2 turns joint1 by 2 radians for each radian that joint2 turns back.
    def.ratio = ratio;
    def.collideConnected = false;
    Answer(result, PhysicsJoint_Create(w, def, JOINT_GEAR));
}

WF_BUILTIN(F_PhysicsJointWeldCreate) {
    b2Body *a, *b;
    CPhysicsWorld* w =
        Prepare(result, AsGameInstance(self), AsGameInstance(other), argc, args, "physics_joint_weld_create", &a, &b);
    if (w == nullptr) return;
    const b2Vec2 anchor = Point(argc, args, 2, w->Scale());
    // The script's angle is negated on its way to radians, so 90 becomes about -1.5708.
    const float reference = -F(argc, args, 4) * kPi / 180.0f;
    const float frequency = F(argc, args, 5), ratio = F(argc, args, 6);
    if (!Finite({anchor.x, anchor.y, reference, frequency, ratio})) return;
    b2WeldJointDef def;
    def.Initialize(a, b, anchor);
    // Set after Initialize, which has written the present relative angle of the bodies into this
    // field; in the other order the script's angle would be lost.
    def.referenceAngle = reference;
    def.collideConnected = Flag(argc, args, 7);
    Answer(result, PhysicsJoint_Create(w, def, JOINT_WELD, frequency, ratio));
}

WF_BUILTIN(F_PhysicsJointFrictionCreate) {
    b2Body *a, *b;
    CPhysicsWorld* w = Prepare(result, AsGameInstance(self), AsGameInstance(other), argc, args,
                               "physics_joint_friction_create", &a, &b);
    if (w == nullptr) return;
    const b2Vec2 anchor = Point(argc, args, 2, w->Scale());
    float force = F(argc, args, 4), torque = F(argc, args, 5);
    if (!Finite({anchor.x, anchor.y, force, torque})) return;
    // Negative limits are reported but do not stop the joint. Each is raised to 0 by itself, so a
    // force of -5 with a torque of 3 becomes 0 and 3.
    if (force < 0 || torque < 0) {
        Physics_GuardReport("b2IsValid(force) && force >= 0.0f");
        force = std::fmax(force, 0.0f);
        torque = std::fmax(torque, 0.0f);
    }
    b2FrictionJointDef def;
    def.Initialize(a, b, anchor);
    def.maxForce = force;
    def.maxTorque = torque;
    def.collideConnected = Flag(argc, args, 6);
    Answer(result, PhysicsJoint_Create(w, def, JOINT_FRICTION));
}

WF_BUILTIN(F_PhysicsJointEnableMotor) {
    CPhysicsJoint* r = PhysicsJoint_Find(I(argc, args, 0));
    if (r == nullptr) return Physics_Error(kPhysicsNoJoint);
    PhysicsJoint_EnableMotor(r, Flag(argc, args, 1));
}

WF_BUILTIN(F_PhysicsJointGetValue) {
    CPhysicsJoint* r = PhysicsJoint_Find(I(argc, args, 0));
    if (r == nullptr) return Physics_Error(kPhysicsNoJoint);
    // The result is written only when the joint was found; with an unknown id this builtin leaves
    // it as it came in.
    SValue_SetReal(result, PhysicsJoint_GetValue(r, I(argc, args, 1)));
}

WF_BUILTIN(F_PhysicsJointSetValue) {
    CPhysicsJoint* r = PhysicsJoint_Find(I(argc, args, 0));
    if (r == nullptr) return Physics_Error(kPhysicsNoJoint);
    PhysicsJoint_SetValue(r, I(argc, args, 1), F(argc, args, 2));
}

WF_BUILTIN(F_PhysicsJointDelete) {
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr) return Physics_Error(kPhysicsNoWorld);
    PhysicsJoint_Delete(w, I(argc, args, 0));
}
