// Joint records: a global table from joint id to the library joint and the
// world it lives in. The rope joint is a distance joint with a maximum
// length kept under its own kind; frequency and damping ratio are kept here
// and converted to the library's stiffness and damping.
#pragma once

#include <memory>
#include <unordered_map>

#include <box2d/box2d.h>

class CPhysicsWorld;

enum EPhysicsJointKind {
    JOINT_REVOLUTE = 1,
    JOINT_PRISMATIC = 2,
    JOINT_DISTANCE = 3,
    JOINT_PULLEY = 4,
    JOINT_GEAR = 6,
    JOINT_WHEEL = 7,
    JOINT_WELD = 8,
    JOINT_FRICTION = 9,
    JOINT_ROPE = 10,
};

struct CPhysicsJoint {
    CPhysicsWorld* world = nullptr;
    b2Joint* joint = nullptr;
    int id = 0;
    EPhysicsJointKind kind = JOINT_DISTANCE;
    float frequency = 0, dampingRatio = 0;
    // A gear joint's two joints (their records go first when either goes).
    b2Joint* gear1 = nullptr;
    b2Joint* gear2 = nullptr;
};

// The joint records by id (ids never reused); part of the physics
// subsystem's state (Physics_System.h).
struct SJointTable {
    std::unordered_map<int, std::unique_ptr<CPhysicsJoint>> joints;
    int lastId = 0;
};

// Creates the library joint in the world and its record; -1 when refused.
int PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def, EPhysicsJointKind kind, float frequency = 0,
                        float dampingRatio = 0);
CPhysicsJoint* PhysicsJoint_Find(int id);
// Deletes the record and its library joint in that world (and first the
// gear joints that use it); false when the id is unknown or of another world.
bool PhysicsJoint_Delete(CPhysicsWorld* world, int id);
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
void PhysicsJoint_EnableMotor(CPhysicsJoint* record, bool on);
float PhysicsJoint_GetValue(CPhysicsJoint* record, int kind);
void PhysicsJoint_SetValue(CPhysicsJoint* record, int kind, float value);
// Every record of the world (it is being destroyed: the library joints go
// with it).
void PhysicsJoint_ForgetWorld(CPhysicsWorld* world);
// Converts frequency and damping ratio into the library's stiffness and
// damping for the joint's two bodies.
void PhysicsJoint_ApplySpring(CPhysicsJoint* record);
