// The registrar of the "Sound.." group. This layer lies above the builtins, so
// start-up installs the registrar into the registration pass's slot.
#pragma once

#include "script/Builtin_Functions.h"

void InitSoundFunctions();
// Installs InitSoundFunctions into its slot of the registration pass.
void Sound_InstallBuiltins();
