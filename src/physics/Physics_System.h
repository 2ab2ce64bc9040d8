// The state of the physics subsystem that outlives rooms and their worlds:
// the fixture and joint tables, keyed by id, and the world's view of the
// subsystem (IInstancePhysics), held in one object (Physics_Service.cpp).
// Builtins name fixtures and joints by id alone, so the tables are reached
// through these accessors.
#pragma once

#include "physics/Physics_Fixture.h"
#include "physics/Physics_Joint.h"

SFixtureTable& Physics_FixtureTable();
SJointTable& Physics_JointTable();
