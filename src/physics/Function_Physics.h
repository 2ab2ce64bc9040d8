// The registrar of the "Physics.." group. This layer lies above the builtins, so
// start-up installs the registrar into the registration pass's slot.
#pragma once

#include "script/Builtin_Functions.h"

void InitPhysicsFunctions();
// Installs InitPhysicsFunctions into its slot of the registration pass.
void Physics_InstallBuiltins();
