// The registration pass of the builtin groups and the release-mode switch.
#include "builtins/Builtin_Groups.h"

#include "builtins/Builtin_Registrars.h"
#include "foundation/Console.h"
#include "gamedata/GameData_Services.h"
#include "graphics/Graphics_Builtins.h"

namespace {

// Registers the builtins group by group in table order and keeps the release-mode switch. Groups
// owned by higher layers are reached through function pointers in s_groups, which must be set
// before InitWFLFunctions runs, since an empty slot is passed over silently. Game data starts the
// same pass through the service object that Builtin_Install hands out.
void RegisterNothing() {}
// The table needs a fixed function address, so this forwarder looks the slot up only when the pass
// reaches it.
void RegisterSound() { Builtin_RunGroupSlot(BUILTIN_SLOT_SOUND); }
void RegisterPhysics() { Builtin_RunGroupSlot(BUILTIN_SLOT_PHYSICS); }
void RegisterNetworking() { Builtin_RunGroupSlot(BUILTIN_SLOT_NETWORKING); }
void RegisterSteam() { Builtin_RunGroupSlot(BUILTIN_SLOT_STEAM); }
void RegisterPush() { Builtin_RunGroupSlot(BUILTIN_SLOT_PUSH); }
void RegisterBuffers() {
    InitBufferFunctions();
    VertexBuffer_RegisterBuiltins();
}
void RegisterShaders() {
    // Ids follow the order of registration, so swapping these two calls would renumber the
    // builtins of both.
    Shader_RegisterBuiltins();
    VertexFormat_RegisterBuiltins();
}

// A new row in the middle shifts the ids of every later group. HighScore prints its line but adds
// no builtins; a null text skips the line but still runs the registrar.
constexpr SBuiltinGroup kGroups[] = {
    {"HighScore", "HighScore..", &RegisterNothing},
    {"Game", "Game..", &InitGameFunctions},
    {"Math", "Math..", &InitMathFunctions},
    {"Graphic", "Graphic..", &InitGraphicFunctions},
    {"Action", "Action..", &InitActionFunctions},
    {"File", "File..", &File_RegisterFunctions},
    {"Resource", "Resource..", &Resource_RegisterBuiltins},
    {"Interaction", "Interaction..", &InitInteractionFunctions},
    {"3D", "3D..", &Init3DFunctions},
    {"Particle", "Particle..", &InitParticleFunctions},
    {"Misc", "Misc..", &InitMiscFunctions},
    {"DS", "DS..", &DS_RegisterFunctions},
    {"Sound", "Sound..", &RegisterSound},
    {"Physics", "Physics..", &RegisterPhysics},
    {"Gamepad", "Gamepad..", &InitGamepadFunctions},
    {"Buffers", "Buffers..", &RegisterBuffers},
    {"Networking", "Networking..", &RegisterNetworking},
    {"Shaders", "Shaders..", &RegisterShaders},
    {"Steam", nullptr, &RegisterSteam},
    {"Push", nullptr, &RegisterPush},
    {"Zarn", "Zarn..", &Zarn_RegisterFunctions},
    {"Win8", nullptr, &InitWin8Functions},
};

// The game data calls the registration pass through its services.
class CBuiltinGameDataServices : public IGameDataServices {
public:
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    void InitWFLFunctions() override { ::InitWFLFunctions(); }
};

// The registration pass's state: the registrars the higher layers put into
// the group slots, the release-mode switch, and the services game data calls
// the pass through.
struct SBuiltinGroups {
    BuiltinRegistrar slots[BUILTIN_SLOT_COUNT] = {};
    uint8_t releaseModeChecked = 1;
    CBuiltinGameDataServices gameDataServices;
};
SBuiltinGroups s_groups;

}  // namespace

const SBuiltinGroup* Builtin_Groups(int* count) {
    *count = static_cast<int>(sizeof kGroups / sizeof kGroups[0]);
    return kGroups;
}

void InitWFLFunctions() {
    for (const SBuiltinGroup& group : kGroups) {
        if (group.consoleText != nullptr) DebugConsole->Output("%s", group.consoleText);
        group.registrar();
    }
    DebugConsole->Output("Fini\n");
}

BuiltinRegistrar Builtin_SetGroupRegistrar(EBuiltinGroupSlot slot, BuiltinRegistrar registrar) {
    // The slot is not range-checked, so it must be below BUILTIN_SLOT_COUNT. Returning the old
    // registrar lets a caller put it back.
    const BuiltinRegistrar previous = s_groups.slots[slot];
    s_groups.slots[slot] = registrar;
    return previous;
}

void Builtin_RunGroupSlot(EBuiltinGroupSlot slot) {
    if (s_groups.slots[slot] != nullptr) s_groups.slots[slot]();
}

uint8_t Main_GetReleaseMode() { return s_groups.releaseModeChecked; }

void Main_SetReleaseMode(uint8_t checked) {
    // The raw value is kept, so 2 reads back as 2, while the builtins see just zero or nonzero.
    s_groups.releaseModeChecked = checked;
    Code_Function_SetChecked(checked != 0);
}

void Builtin_Install() { g_GameDataServices.Install(&s_groups.gameDataServices); }
