// The registration pass of the builtin groups, the slots of the groups that
// live in layers above this one, and the release-mode switch.
#pragma once

#include <cstdint>

// One builtin group of the pass: its line on the debug console (null: none)
// and its registrar. The order of the list fixes every builtin's id.
struct SBuiltinGroup {
    const char* name;
    const char* consoleText;
    void (*registrar)();
};
// The groups in registration order.
const SBuiltinGroup* Builtin_Groups(int* count);

// The registration pass: for each group its console text, then its
// registrar; "Fini\n" closes the pass. Called once during loading, after the
// data file's general header.
void InitWFLFunctions();

// Registrars of groups whose builtins live in a layer above this one; the
// owning subsystem installs its registrar at start-up (Sound_InstallBuiltins
// and the like). An empty slot registers nothing. Answers the previous one.
enum EBuiltinGroupSlot {
    BUILTIN_SLOT_SOUND,
    BUILTIN_SLOT_PHYSICS,
    BUILTIN_SLOT_NETWORKING,
    BUILTIN_SLOT_STEAM,
    BUILTIN_SLOT_PUSH,
    BUILTIN_SLOT_IAP,
    BUILTIN_SLOT_COUNT
};
using BuiltinRegistrar = void (*)();
BuiltinRegistrar Builtin_SetGroupRegistrar(EBuiltinGroupSlot slot, BuiltinRegistrar registrar);
void Builtin_RunGroupSlot(EBuiltinGroupSlot slot);

// The release-mode flag: 1 (the checked routines in force) from start-up
// until the game changes it. Main_SetReleaseMode stores it and points every
// builtin that has a checked and an unchecked routine at the one in force.
uint8_t Main_GetReleaseMode();
void Main_SetReleaseMode(uint8_t checked);

// Start-up: installs the registration pass into the game data's services.
void Builtin_Install();
