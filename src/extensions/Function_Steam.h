// The registrar of the Steam group. This layer lies above the builtins, so
// start-up installs the registrar into the registration pass's slot.
#pragma once

#include "script/Builtin_Functions.h"

void InitSteamFunctions();
// Installs InitSteamFunctions into its slot of the registration pass.
void Steam_InstallBuiltins();
