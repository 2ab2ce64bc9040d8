// The registrar of the "Sound.." group. This layer lies above the builtins, so
// start-up installs the registrar into the registration pass's slot.
#pragma once

#include "script/Builtin_Functions.h"

void InitSoundFunctions();
// Installs InitSoundFunctions into its slot of the registration pass.
void Sound_InstallBuiltins();

// The argument checker of the audio and Steam builtins: the count must be
// expected and each argument's whole kind word the kind given (VALUE_REAL,
// VALUE_STRING, ...), else "Illegal argument count" or "Illegal argument
// type" is reported (non-fatal) and the answer is false.
bool Function_CheckArguments(int argc, const SValue* args, int expected, ...);
