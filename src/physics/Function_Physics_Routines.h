// The routines of the "Physics.." group and the argument conventions they
// share: arguments are reals; ids, indices and objects round with halves to
// even, flags are true above 0.5, lengths in pixels scale to metres with the
// current room's world.
#pragma once

#include <vector>

#include "script/Builtin_Args.h"
#include "script/Builtin_Functions.h"

// Declared only, so that a file with builtins does not pull in the instance and world headers
// through this one.
class CGameInstance;
class CPhysicsWorld;

namespace physics_args {
// Script numbers are read as reals and narrowed to float, the precision that Box2D works in.
inline float F(int argc, const SValue* args, int i) { return float(Arg_Real(argc, args, i)); }
// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Bit masks do not go through this;
// the particle builtins truncate them instead.
inline int I(int argc, const SValue* args, int i) { return Arg_Round(argc, args, i); }
// A value of exactly 0.5 still counts as false.
inline bool Flag(int argc, const SValue* args, int i) { return Arg_Flag(argc, args, i); }
}  // namespace physics_args

// Reported as it stands by the joint builtins, and with the builtin's name and "() " in front by
// the particle builtins, so the wording has to read well both ways.
constexpr const char* kPhysicsNoWorld = "The current room does not have a physics world representation";
constexpr const char* kPhysicsNoRoom = "No room is available to create a physics world for";
constexpr const char* kPhysicsNoObject = "The instance does not have an associated physics representation";
constexpr const char* kPhysicsNoFixture = "The physics fixture does not exist";
// Used both for an unknown joint id given to a joint builtin and for the two joints that a gear is
// made from.
constexpr const char* kPhysicsNoJoint = "A joint does not exist";

// The text is only good for the length of the call: callers pass buffers on their own stack and
// the c_str() of temporary strings, which are gone soon after. An implementation that kept the
// pointer would be left with a dangling one.
void Physics_Error(const char* text);

// The macro supplies the parameters that the definitions use by name: result, self, other, argc
// and args. A builtin defined with it but not listed here is unknown to code that sees only this
// header.
WF_BUILTIN(F_PhysicsWorldCreate);
WF_BUILTIN(F_PhysicsWorldGravity);
WF_BUILTIN(F_PhysicsWorldUpdateSpeed);
WF_BUILTIN(F_PhysicsWorldUpdateIterations);
WF_BUILTIN(F_PhysicsPauseEnable);
WF_BUILTIN(F_PhysicsWorldDrawDebug);
WF_BUILTIN(F_PhysicsDrawDebug);
WF_BUILTIN(F_PhysicsFixtureCreate);
WF_BUILTIN(F_PhysicsFixtureSetKinematic);
WF_BUILTIN(F_PhysicsFixtureSetAwake);
WF_BUILTIN(F_PhysicsFixtureSetDensity);
WF_BUILTIN(F_PhysicsFixtureSetRestitution);
WF_BUILTIN(F_PhysicsFixtureSetFriction);
WF_BUILTIN(F_PhysicsFixtureSetCollisionGroup);
WF_BUILTIN(F_PhysicsFixtureSetSensor);
WF_BUILTIN(F_PhysicsFixtureSetLinearDamping);
WF_BUILTIN(F_PhysicsFixtureSetAngularDamping);
WF_BUILTIN(F_PhysicsFixtureSetCircleShape);
WF_BUILTIN(F_PhysicsFixtureSetBoxShape);
WF_BUILTIN(F_PhysicsFixtureSetEdgeShape);
WF_BUILTIN(F_PhysicsFixtureSetPolygonShape);
WF_BUILTIN(F_PhysicsFixtureSetChainShape);
WF_BUILTIN(F_PhysicsFixtureAddPoint);
WF_BUILTIN(F_PhysicsFixtureBind);
WF_BUILTIN(F_PhysicsFixtureBindExt);
WF_BUILTIN(F_PhysicsFixtureDelete);
WF_BUILTIN(F_PhysicsApplyForce);
WF_BUILTIN(F_PhysicsApplyImpulse);
WF_BUILTIN(F_PhysicsApplyAngularImpulse);
WF_BUILTIN(F_PhysicsApplyLocalForce);
WF_BUILTIN(F_PhysicsApplyLocalImpulse);
WF_BUILTIN(F_PhysicsApplyTorque);
WF_BUILTIN(F_PhysicsMassProperties);
WF_BUILTIN(F_PhysicsTestOverlap);
WF_BUILTIN(F_PhysicsRemoveFixture);
WF_BUILTIN(F_PhysicsGetFriction);
WF_BUILTIN(F_PhysicsGetDensity);
WF_BUILTIN(F_PhysicsGetRestitution);
WF_BUILTIN(F_PhysicsSetFriction);
WF_BUILTIN(F_PhysicsSetDensity);
WF_BUILTIN(F_PhysicsSetRestitution);
// The creation builtins answer with a joint id, or with -1 when a check fails. That id is what
// EnableMotor, GetValue, SetValue and Delete take as argument 0, and what the gear builtin takes
// as arguments 2 and 3.
WF_BUILTIN(F_PhysicsJointDistanceCreate);
WF_BUILTIN(F_PhysicsJointRopeCreate);
WF_BUILTIN(F_PhysicsJointRevoluteCreate);
WF_BUILTIN(F_PhysicsJointPrismaticCreate);
WF_BUILTIN(F_PhysicsJointPulleyCreate);
WF_BUILTIN(F_PhysicsJointWheelCreate);
WF_BUILTIN(F_PhysicsJointGearCreate);
WF_BUILTIN(F_PhysicsJointWeldCreate);
WF_BUILTIN(F_PhysicsJointFrictionCreate);
WF_BUILTIN(F_PhysicsJointEnableMotor);
WF_BUILTIN(F_PhysicsJointGetValue);
WF_BUILTIN(F_PhysicsJointSetValue);
WF_BUILTIN(F_PhysicsJointDelete);
// Function_PhysicsParticle.cpp
WF_BUILTIN(F_PhysicsParticleCreate);
WF_BUILTIN(F_PhysicsParticleDelete);
WF_BUILTIN(F_PhysicsParticleDeleteRegionCircle);
WF_BUILTIN(F_PhysicsParticleDeleteRegionBox);
WF_BUILTIN(F_PhysicsParticleDeleteRegionPoly);
WF_BUILTIN(F_PhysicsParticleSetFlags);
WF_BUILTIN(F_PhysicsParticleSetCategoryFlags);
WF_BUILTIN(F_PhysicsParticleDraw);
WF_BUILTIN(F_PhysicsParticleDrawExt);
WF_BUILTIN(F_PhysicsParticleCount);
WF_BUILTIN(F_PhysicsParticleGetData);
WF_BUILTIN(F_PhysicsParticleGetDataParticle);
// One group is made by Begin, a shape call, AddPoint for each corner of a polygon, and End, in
// that order; of these, only End answers with a value.
WF_BUILTIN(F_PhysicsParticleGroupBegin);
WF_BUILTIN(F_PhysicsParticleGroupCircle);
WF_BUILTIN(F_PhysicsParticleGroupBox);
WF_BUILTIN(F_PhysicsParticleGroupPolygon);
WF_BUILTIN(F_PhysicsParticleGroupAddPoint);
WF_BUILTIN(F_PhysicsParticleGroupEnd);
WF_BUILTIN(F_PhysicsParticleGroupJoin);
WF_BUILTIN(F_PhysicsParticleGroupDelete);
WF_BUILTIN(F_PhysicsParticleGroupCount);
WF_BUILTIN(F_PhysicsParticleGroupGetData);
WF_BUILTIN(F_PhysicsParticleGroupGetMass);
WF_BUILTIN(F_PhysicsParticleGroupGetInertia);
WF_BUILTIN(F_PhysicsParticleGroupGetCentreX);
WF_BUILTIN(F_PhysicsParticleGroupGetCentreY);
WF_BUILTIN(F_PhysicsParticleGroupGetVelX);
WF_BUILTIN(F_PhysicsParticleGroupGetVelY);
WF_BUILTIN(F_PhysicsParticleGroupGetAngVel);
WF_BUILTIN(F_PhysicsParticleGroupGetX);
WF_BUILTIN(F_PhysicsParticleGroupGetY);
WF_BUILTIN(F_PhysicsParticleGroupGetAngle);
WF_BUILTIN(F_PhysicsParticleSetGroupFlags);
WF_BUILTIN(F_PhysicsParticleGetGroupFlags);
WF_BUILTIN(F_PhysicsParticleGetMaxCount);
WF_BUILTIN(F_PhysicsParticleGetRadius);
WF_BUILTIN(F_PhysicsParticleGetDensity);
WF_BUILTIN(F_PhysicsParticleGetDamping);
WF_BUILTIN(F_PhysicsParticleGetGravityScale);
WF_BUILTIN(F_PhysicsParticleSetMaxCount);
WF_BUILTIN(F_PhysicsParticleSetRadius);
WF_BUILTIN(F_PhysicsParticleSetDensity);
WF_BUILTIN(F_PhysicsParticleSetDamping);
WF_BUILTIN(F_PhysicsParticleSetGravityScale);
