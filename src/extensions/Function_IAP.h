// The registrar of the in-app purchase builtins (inside "Zarn.."). This layer lies above the builtins, so
// start-up installs the registrar into the registration pass's slot.
#pragma once

#include "script/Builtin_Functions.h"

void IAP_RegisterFunctions();
// Installs IAP_RegisterFunctions into its slot of the registration pass.
void IAP_InstallBuiltins();
