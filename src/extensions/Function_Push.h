// The registrar of the push-notification group. This layer lies above the builtins, so
// start-up installs the registrar into the registration pass's slot.
#pragma once

#include "script/Builtin_Functions.h"

void InitPushFunctions();
// Installs InitPushFunctions into its slot of the registration pass.
void Push_InstallBuiltins();
