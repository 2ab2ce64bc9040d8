// The particle actions: a particle system of the actions' own, particle
// types and emitters kept in 16 slots each, and effects at the instance.
#include "builtins/actions/Function_ActionParticle.h"

#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "world/events/Event_Class.h"
#include "world/instances/World_Instance.h"
#include "world/particles/Effects.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Types.h"
#include "world/run/Game.h"

namespace {

// Capacity of both slot tables. Slot numbers come straight from script arguments, so a number must
// be tested against 0..15 before it indexes either table.
constexpr int kSlots = 16;

// State shared by all particle actions except the effect one. The three members hold ids, with -1
// for none.
struct SActionParticles {
    int system = -1;
    int types[kSlots];
    int emitters[kSlots];
};
// Static arrays start as zeros, not -1, so ActionParticle_Reset must run before the first action,
// or the slots would look filled with id 0.
SActionParticles g_action;

float S(int argc, const SValue* args, int i) { return float(Arg_Real(argc, args, i)); }
int N(int argc, const SValue* args, int i) { return Arg_Round(argc, args, i); }

// Only the stored ids are overwritten; no particle call is made.
void ClearSlots() {
    for (int k = 0; k < kSlots; ++k) g_action.types[k] = g_action.emitters[k] = -1;
}

// Tests the id with ParticleSystem_Exists rather than against -1, so a system destroyed elsewhere
// is replaced as well as one never made.
int System() {
    if (!ParticleSystem_Exists(g_action.system)) g_action.system = ParticleSystem_Create();
    return g_action.system;
}

// The type held by a slot, -1 for an empty slot or one outside 0..15.
int TypeIn(int slot) { return slot >= 0 && slot < kSlots ? g_action.types[slot] : -1; }

// The type of the slot in argument 0, made first when the slot is empty;
// -1 for a slot outside 0..15. The actions' system is made when missing.
int SlotType(int argc, const SValue* args) {
    // Called for its side effect: the system is there even when the slot is then refused.
    System();
    const int slot = N(argc, args, 0);
    if (slot < 0 || slot >= kSlots) return -1;
    // A filled slot keeps its type, so later actions on the same slot go on changing the one type.
    if (g_action.types[slot] == -1) g_action.types[slot] = ParticleType_Create();
    return g_action.types[slot];
}

// The emitter of the slot in argument 0 for bursts and streams; -1, reported,
// when the slot holds none.
int EmitterToUse(int argc, const SValue* args) {
    // Makes g_action.system valid, which the burst and stream actions rely on after this returns.
    System();
    const int slot = N(argc, args, 0);
    // A slot outside 0..15 becomes -1 just like an empty one, so both end in the same report.
    const int emitter = slot >= 0 && slot < kSlots ? g_action.emitters[slot] : -1;
    if (emitter == -1) Code_ReportRuntimeError("The particle emitter must first be created.", false);
    return emitter;
}

}  // namespace

void ActionParticle_Reset() {
    g_action.system = -1;
    ClearSlots();
}

WF_BUILTIN(F_ActionEffect) {
    float x = S(argc, args, 1), y = S(argc, args, 2);
    // The comma joins both additions under the one condition, so x and y shift together or not at
    // all.
    if (Game().actionRelative && self != nullptr) x += self->i_x, y += self->i_y;
    // The first parameter is true for an argument 5 below 0.5: 0 gives true, 1 gives false.
    Effect_Create(Arg_Real(argc, args, 5) < 0.5, N(argc, args, 0), x, y, N(argc, args, 3), N(argc, args, 4));
}

WF_BUILTIN(F_ActionPartsystCreate) {
    const int system = System();
    // System() may hand back a system already in use, so it is cleared before it gets its new
    // depth.
    ParticleSystem_Clear(system);
    ParticleSystem_Depth(system, float(N(argc, args, 0)));
    ClearSlots();
}

WF_BUILTIN(F_ActionPartsystDestroy) {
    if (ParticleSystem_Exists(g_action.system)) ParticleSystem_Destroy(g_action.system);
    // With -1 stored, the next action that calls System() makes a new system.
    g_action.system = -1;
}

WF_BUILTIN(F_ActionPartsystClear) {
    // Reads the id directly instead of through System(), so clearing never makes a system.
    if (ParticleSystem_Exists(g_action.system)) ParticleSystem_ClearParticles(g_action.system);
}

WF_BUILTIN(F_ActionParttypeCreateOld) {
    const int t = SlotType(argc, args);
    ParticleType_Shape(t, N(argc, args, 1));
    ParticleType_Size(t, S(argc, args, 2), S(argc, args, 3), 0, 0);
    ParticleType_Colour2(t, N(argc, args, 4), N(argc, args, 5));
}

WF_BUILTIN(F_ActionParttypeCreate) {
    const int t = SlotType(argc, args);
    ParticleType_Shape(t, N(argc, args, 1));
    ParticleType_Sprite(t, N(argc, args, 2), true, false, false);
    ParticleType_Size(t, S(argc, args, 3), S(argc, args, 4), S(argc, args, 5), 0);
}

WF_BUILTIN(F_ActionParttypeColour) {
    const int t = SlotType(argc, args);
    // Argument 1 is rounded first; exactly 0 takes the mix, any other number the two-colour form.
    // The alpha pair is set after either.
    if (N(argc, args, 1) == 0)
        ParticleType_ColourMix(t, N(argc, args, 2), N(argc, args, 3));
    else
        ParticleType_Colour2(t, N(argc, args, 2), N(argc, args, 3));
    ParticleType_Alpha2(t, S(argc, args, 4), S(argc, args, 5));
}

WF_BUILTIN(F_ActionParttypeLife) { ParticleType_Life(SlotType(argc, args), N(argc, args, 1), N(argc, args, 2)); }

WF_BUILTIN(F_ActionParttypeSpeed) {
    const int t = SlotType(argc, args);
    // Argument 5 changes sign on the way: 0.5 is passed as -0.5. Arguments 3 and 4 are left for
    // the direction call.
    ParticleType_Speed(t, S(argc, args, 1), S(argc, args, 2), -S(argc, args, 5), 0);
    ParticleType_Direction(t, S(argc, args, 3), S(argc, args, 4), 0, 0);
}

WF_BUILTIN(F_ActionParttypeGravity) { ParticleType_Gravity(SlotType(argc, args), S(argc, args, 1), S(argc, args, 2)); }

WF_BUILTIN(F_ActionParttypeSecondary) {
    const int t = SlotType(argc, args);
    // The other type is looked up, not made: an empty slot gives -1. The script names the slot
    // before the number, the call takes them the other way round.
    ParticleType_Step(t, N(argc, args, 2), TypeIn(N(argc, args, 1)));
    ParticleType_Death(t, N(argc, args, 4), TypeIn(N(argc, args, 3)));
}

WF_BUILTIN(F_ActionPartemitCreate) {
    const int system = System();
    const int slot = N(argc, args, 0);
    if (slot < 0 || slot >= kSlots) return;
    // Repeating the action on a filled slot keeps the emitter and only sets its region again.
    if (g_action.emitters[slot] == -1) g_action.emitters[slot] = ParticleEmitter_Create(system);
    ParticleEmitter_Region(system, g_action.emitters[slot], S(argc, args, 2), S(argc, args, 3), S(argc, args, 4),
                           S(argc, args, 5), N(argc, args, 1), 0);
}

WF_BUILTIN(F_ActionPartemitDestroy) {
    const int system = System();
    const int slot = N(argc, args, 0);
    if (slot >= 0 && slot < kSlots && g_action.emitters[slot] != -1)
        ParticleEmitter_Destroy(system, g_action.emitters[slot]);
}

WF_BUILTIN(F_ActionPartemitBurst) {
    const int emitter = EmitterToUse(argc, args);
    // EmitterToUse has already made sure of the system, so its id can be read directly here.
    if (emitter != -1) ParticleEmitter_Burst(g_action.system, emitter, TypeIn(N(argc, args, 1)), N(argc, args, 2));
}

WF_BUILTIN(F_ActionPartemitStream) {
    const int emitter = EmitterToUse(argc, args);
    if (emitter != -1) ParticleEmitter_Stream(g_action.system, emitter, TypeIn(N(argc, args, 1)), N(argc, args, 2));
}
