// The registration pass of the builtin groups and the release-mode switch.
#include "builtins/Builtin_Groups.h"

#include "builtins/Builtin_Registrars.h"
#include "foundation/Console.h"
#include "gamedata/GameData_Services.h"
#include "graphics/Graphics_Builtins.h"

namespace {

BuiltinRegistrar g_slots[BUILTIN_SLOT_COUNT] = {};
uint8_t g_releaseModeChecked = 1;

void RegisterNothing() {}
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
    Shader_RegisterBuiltins();
    VertexFormat_RegisterBuiltins();
}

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
    void InitWFLFunctions() override { ::InitWFLFunctions(); }
};
CBuiltinGameDataServices s_gameDataServices;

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
    const BuiltinRegistrar previous = g_slots[slot];
    g_slots[slot] = registrar;
    return previous;
}

void Builtin_RunGroupSlot(EBuiltinGroupSlot slot) {
    if (g_slots[slot] != nullptr) g_slots[slot]();
}

uint8_t Main_GetReleaseMode() { return g_releaseModeChecked; }

void Main_SetReleaseMode(uint8_t checked) {
    g_releaseModeChecked = checked;
    Code_Function_SetChecked(checked != 0);
}

void Builtin_Install() { g_GameDataServices.Install(&s_gameDataServices); }
