// The registrar of the "Networking.." group. This layer lies above the builtins, so
// start-up installs the registrar into the registration pass's slot.
#pragma once

#include "script/Builtin_Functions.h"

void InitNetworkingFunctions();
// Installs InitNetworkingFunctions into its slot of the registration pass.
void Network_InstallBuiltins();
