// The routines of the "Physics.." group and the argument conventions they
// share: arguments are reals; ids, indices and objects round with halves to
// even, flags are true above 0.5, lengths in pixels scale to metres with the
// current room's world.
#pragma once

#include <vector>

#include "script/Builtin_Args.h"
#include "script/Builtin_Functions.h"

class CGameInstance;
class CPhysicsWorld;

#define WF_PHYSICS_BUILTIN(name) \
    void name(SValue* result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)

namespace physics_args {
inline float F(int argc, const SValue* args, int i) { return float(Arg_Real(argc, args, i)); }
inline int I(int argc, const SValue* args, int i) { return Arg_Round(argc, args, i); }
inline bool Flag(int argc, const SValue* args, int i) { return Arg_Real(argc, args, i) > 0.5; }
}  // namespace physics_args

constexpr const char* kPhysicsNoWorld = "The current room does not have a physics world representation";
constexpr const char* kPhysicsNoRoom = "No room is available to create a physics world for";
constexpr const char* kPhysicsNoObject = "The instance does not have an associated physics representation";
constexpr const char* kPhysicsNoFixture = "The physics fixture does not exist";
constexpr const char* kPhysicsNoJoint = "A joint does not exist";

void Physics_Error(const char* text);

WF_PHYSICS_BUILTIN(F_PhysicsWorldCreate);
WF_PHYSICS_BUILTIN(F_PhysicsWorldGravity);
WF_PHYSICS_BUILTIN(F_PhysicsWorldUpdateSpeed);
WF_PHYSICS_BUILTIN(F_PhysicsWorldUpdateIterations);
WF_PHYSICS_BUILTIN(F_PhysicsPauseEnable);
WF_PHYSICS_BUILTIN(F_PhysicsWorldDrawDebug);
WF_PHYSICS_BUILTIN(F_PhysicsDrawDebug);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureCreate);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureSetKinematic);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureSetAwake);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureSetDensity);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureSetRestitution);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureSetFriction);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureSetCollisionGroup);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureSetSensor);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureSetLinearDamping);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureSetAngularDamping);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureSetCircleShape);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureSetBoxShape);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureSetEdgeShape);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureSetPolygonShape);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureSetChainShape);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureAddPoint);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureBind);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureBindExt);
WF_PHYSICS_BUILTIN(F_PhysicsFixtureDelete);
WF_PHYSICS_BUILTIN(F_PhysicsApplyForce);
WF_PHYSICS_BUILTIN(F_PhysicsApplyImpulse);
WF_PHYSICS_BUILTIN(F_PhysicsApplyAngularImpulse);
WF_PHYSICS_BUILTIN(F_PhysicsApplyLocalForce);
WF_PHYSICS_BUILTIN(F_PhysicsApplyLocalImpulse);
WF_PHYSICS_BUILTIN(F_PhysicsApplyTorque);
WF_PHYSICS_BUILTIN(F_PhysicsMassProperties);
WF_PHYSICS_BUILTIN(F_PhysicsTestOverlap);
WF_PHYSICS_BUILTIN(F_PhysicsRemoveFixture);
WF_PHYSICS_BUILTIN(F_PhysicsGetFriction);
WF_PHYSICS_BUILTIN(F_PhysicsGetDensity);
WF_PHYSICS_BUILTIN(F_PhysicsGetRestitution);
WF_PHYSICS_BUILTIN(F_PhysicsSetFriction);
WF_PHYSICS_BUILTIN(F_PhysicsSetDensity);
WF_PHYSICS_BUILTIN(F_PhysicsSetRestitution);
WF_PHYSICS_BUILTIN(F_PhysicsJointDistanceCreate);
WF_PHYSICS_BUILTIN(F_PhysicsJointRopeCreate);
WF_PHYSICS_BUILTIN(F_PhysicsJointRevoluteCreate);
WF_PHYSICS_BUILTIN(F_PhysicsJointPrismaticCreate);
WF_PHYSICS_BUILTIN(F_PhysicsJointPulleyCreate);
WF_PHYSICS_BUILTIN(F_PhysicsJointWheelCreate);
WF_PHYSICS_BUILTIN(F_PhysicsJointGearCreate);
WF_PHYSICS_BUILTIN(F_PhysicsJointWeldCreate);
WF_PHYSICS_BUILTIN(F_PhysicsJointFrictionCreate);
WF_PHYSICS_BUILTIN(F_PhysicsJointEnableMotor);
WF_PHYSICS_BUILTIN(F_PhysicsJointGetValue);
WF_PHYSICS_BUILTIN(F_PhysicsJointSetValue);
WF_PHYSICS_BUILTIN(F_PhysicsJointDelete);
// Function_PhysicsParticle.cpp
WF_PHYSICS_BUILTIN(F_PhysicsParticleCreate);
WF_PHYSICS_BUILTIN(F_PhysicsParticleDelete);
WF_PHYSICS_BUILTIN(F_PhysicsParticleDeleteRegionCircle);
WF_PHYSICS_BUILTIN(F_PhysicsParticleDeleteRegionBox);
WF_PHYSICS_BUILTIN(F_PhysicsParticleDeleteRegionPoly);
WF_PHYSICS_BUILTIN(F_PhysicsParticleSetFlags);
WF_PHYSICS_BUILTIN(F_PhysicsParticleSetCategoryFlags);
WF_PHYSICS_BUILTIN(F_PhysicsParticleDraw);
WF_PHYSICS_BUILTIN(F_PhysicsParticleDrawExt);
WF_PHYSICS_BUILTIN(F_PhysicsParticleCount);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGetData);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGetDataParticle);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupBegin);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupCircle);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupBox);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupPolygon);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupAddPoint);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupEnd);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupJoin);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupDelete);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupCount);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupGetData);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupGetMass);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupGetInertia);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupGetCentreX);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupGetCentreY);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupGetVelX);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupGetVelY);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupGetAngVel);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupGetX);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupGetY);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGroupGetAngle);
WF_PHYSICS_BUILTIN(F_PhysicsParticleSetGroupFlags);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGetGroupFlags);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGetMaxCount);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGetRadius);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGetDensity);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGetDamping);
WF_PHYSICS_BUILTIN(F_PhysicsParticleGetGravityScale);
WF_PHYSICS_BUILTIN(F_PhysicsParticleSetMaxCount);
WF_PHYSICS_BUILTIN(F_PhysicsParticleSetRadius);
WF_PHYSICS_BUILTIN(F_PhysicsParticleSetDensity);
WF_PHYSICS_BUILTIN(F_PhysicsParticleSetDamping);
WF_PHYSICS_BUILTIN(F_PhysicsParticleSetGravityScale);
