// The "Particle.." group: particle types, systems, emitters and effects.
// Each builtin converts its arguments and calls one operation of the
// particle engine, which ignores ids that name nothing.
#include "builtins/Builtin_Registrars.h"
#include "script/Builtin_Args.h"
#include "world/particles/Effects.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Types.h"

namespace {

// Ids, counts, numbers and colours: nearest, halves to even.
int N(int argc, const SValue* args, int i) { return Arg_Round(argc, args, i); }
// Sizes, scales, speeds, angles, alphas and positions: single precision.
float S(int argc, const SValue* args, int i) { return float(Arg_Real(argc, args, i)); }

// ---- Types

WF_BUILTIN(F_PartTypeCreate) { SValue_SetReal(result, ParticleType_Create()); }
// Writes nothing to result. In this group only the create routines for types, systems and
// emitters, the exists tests and the particle count do; the rest leave it as they got it.
WF_BUILTIN(F_PartTypeDestroy) { ParticleType_Destroy(N(argc, args, 0)); }
WF_BUILTIN(F_PartTypeExists) { SValue_SetReal(result, ParticleType_Exists(N(argc, args, 0)) ? 1 : 0); }
// The script's "clear" is a reset of the type: the id is passed to the reset operation, not to the
// destroy one.
WF_BUILTIN(F_PartTypeClear) { ParticleType_Reset(N(argc, args, 0)); }
WF_BUILTIN(F_PartTypeShape) { ParticleType_Shape(N(argc, args, 0), N(argc, args, 1)); }
// Three switches follow the two ids. They go through Arg_FlagAtLeast instead of N, so they are not
// rounded as numbers are.
WF_BUILTIN(F_PartTypeSprite) {
    ParticleType_Sprite(N(argc, args, 0), N(argc, args, 1), Arg_FlagAtLeast(argc, args, 2),
                        Arg_FlagAtLeast(argc, args, 3), Arg_FlagAtLeast(argc, args, 4));
}
// One id and four single-precision values. Speed and direction below use the same layout, so the
// three differ only in the operation they call.
WF_BUILTIN(F_PartTypeSize) {
    ParticleType_Size(N(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4));
}
WF_BUILTIN(F_PartTypeScale) { ParticleType_Scale(N(argc, args, 0), S(argc, args, 1), S(argc, args, 2)); }
// Both limits are whole numbers here: with halves going to even, 10.5 becomes 10 and 11.5 becomes
// 12.
WF_BUILTIN(F_PartTypeLife) { ParticleType_Life(N(argc, args, 0), N(argc, args, 1), N(argc, args, 2)); }
WF_BUILTIN(F_PartTypeStep) { ParticleType_Step(N(argc, args, 0), N(argc, args, 1), N(argc, args, 2)); }
WF_BUILTIN(F_PartTypeDeath) { ParticleType_Death(N(argc, args, 0), N(argc, args, 1), N(argc, args, 2)); }
WF_BUILTIN(F_PartTypeSpeed) {
    ParticleType_Speed(N(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4));
}
WF_BUILTIN(F_PartTypeDirection) {
    ParticleType_Direction(N(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4));
}
// The size layout plus a sixth argument, a switch, which is why its table row asks for 6
// arguments.
WF_BUILTIN(F_PartTypeOrientation) {
    ParticleType_Orientation(N(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4),
                             Arg_FlagAtLeast(argc, args, 5));
}
WF_BUILTIN(F_PartTypeGravity) { ParticleType_Gravity(N(argc, args, 0), S(argc, args, 1), S(argc, args, 2)); }
// Colours stay signed integers here, rounded like ids. This routine, like the other colour ones,
// is registered twice, under the "colour" and the "color" spelling, so a change affects both
// names.
WF_BUILTIN(F_PartTypeColourMix) { ParticleType_ColourMix(N(argc, args, 0), N(argc, args, 1), N(argc, args, 2)); }
// Six integers follow the type id. They are passed on as rounded, without a range check on this
// side.
WF_BUILTIN(F_PartTypeColourRGB) {
    ParticleType_ColourRGB(N(argc, args, 0), N(argc, args, 1), N(argc, args, 2), N(argc, args, 3), N(argc, args, 4),
                           N(argc, args, 5), N(argc, args, 6));
}
WF_BUILTIN(F_PartTypeColourHSV) {
    ParticleType_ColourHSV(N(argc, args, 0), N(argc, args, 1), N(argc, args, 2), N(argc, args, 3), N(argc, args, 4),
                           N(argc, args, 5), N(argc, args, 6));
}
WF_BUILTIN(F_PartTypeColour1) { ParticleType_Colour1(N(argc, args, 0), N(argc, args, 1)); }
WF_BUILTIN(F_PartTypeColour2) { ParticleType_Colour2(N(argc, args, 0), N(argc, args, 1), N(argc, args, 2)); }
// Serves four rows of the table: the names ending in 3 and the ones without a digit, each in two
// spellings. The unnumbered names therefore need all three colours.
WF_BUILTIN(F_PartTypeColour3) {
    ParticleType_Colour3(N(argc, args, 0), N(argc, args, 1), N(argc, args, 2), N(argc, args, 3));
}
WF_BUILTIN(F_PartTypeAlpha1) { ParticleType_Alpha1(N(argc, args, 0), S(argc, args, 1)); }
WF_BUILTIN(F_PartTypeAlpha2) { ParticleType_Alpha2(N(argc, args, 0), S(argc, args, 1), S(argc, args, 2)); }
// Also registered as part_type_alpha, which so takes three alphas after the id. They keep their
// fractions, since S does not round.
WF_BUILTIN(F_PartTypeAlpha3) {
    ParticleType_Alpha3(N(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3));
}
WF_BUILTIN(F_PartTypeBlend) { ParticleType_Blend(N(argc, args, 0), Arg_FlagAtLeast(argc, args, 1)); }

// ---- Systems and particles

WF_BUILTIN(F_PartSystemCreate) { SValue_SetReal(result, ParticleSystem_Create()); }
WF_BUILTIN(F_PartSystemDestroy) { ParticleSystem_Destroy(N(argc, args, 0)); }
WF_BUILTIN(F_PartSystemExists) { SValue_SetReal(result, ParticleSystem_Exists(N(argc, args, 0)) ? 1 : 0); }
WF_BUILTIN(F_PartSystemClear) { ParticleSystem_Clear(N(argc, args, 0)); }
WF_BUILTIN(F_PartSystemDrawOrder) { ParticleSystem_DrawOrder(N(argc, args, 0), Arg_FlagAtLeast(argc, args, 1)); }
// The depth is not rounded to an integer, so systems can be given depths such as 10.5.
WF_BUILTIN(F_PartSystemDepth) { ParticleSystem_Depth(N(argc, args, 0), S(argc, args, 1)); }
// The offsets keep their fractions; only the system id is rounded.
WF_BUILTIN(F_PartSystemPosition) { ParticleSystem_Position(N(argc, args, 0), S(argc, args, 1), S(argc, args, 2)); }
WF_BUILTIN(F_PartSystemAutomaticUpdate) {
    ParticleSystem_AutomaticUpdate(N(argc, args, 0), Arg_FlagAtLeast(argc, args, 1));
}
WF_BUILTIN(F_PartSystemAutomaticDraw) {
    ParticleSystem_AutomaticDraw(N(argc, args, 0), Arg_FlagAtLeast(argc, args, 1));
}
// Passes the request on whatever was set through the automatic update switch; no check of that
// setting is made here.
WF_BUILTIN(F_PartSystemUpdate) { ParticleSystem_Update(N(argc, args, 0)); }
WF_BUILTIN(F_PartSystemDrawit) { ParticleSystem_Draw(N(argc, args, 0)); }
// The order is system, x, y, then two integers. The position keeps its fractions, while the last
// two are rounded.
WF_BUILTIN(F_PartParticlesCreate) {
    ParticleSystem_CreateParticles(N(argc, args, 0), S(argc, args, 1), S(argc, args, 2), N(argc, args, 3),
                                   N(argc, args, 4));
}
// Same layout as the plain form with a colour added as argument 5, so the first five arguments
// mean the same in both.
WF_BUILTIN(F_PartParticlesCreateColour) {
    ParticleSystem_CreateParticlesColour(N(argc, args, 0), S(argc, args, 1), S(argc, args, 2), N(argc, args, 3),
                                         N(argc, args, 4), N(argc, args, 5));
}
WF_BUILTIN(F_PartParticlesClear) { ParticleSystem_ClearParticles(N(argc, args, 0)); }
// An integer count from the engine, stored as a real like the other numeric results here.
WF_BUILTIN(F_PartParticlesCount) { SValue_SetReal(result, ParticleSystem_ParticleCount(N(argc, args, 0))); }

// ---- Emitters

WF_BUILTIN(F_PartEmitterCreate) { SValue_SetReal(result, ParticleEmitter_Create(N(argc, args, 0))); }
// Emitter operations take two ids. The first is the one that create and destroy_all take alone,
// the second picks the emitter, so swapping them would address something else.
WF_BUILTIN(F_PartEmitterDestroy) { ParticleEmitter_Destroy(N(argc, args, 0), N(argc, args, 1)); }
WF_BUILTIN(F_PartEmitterDestroyAll) { ParticleEmitter_DestroyAll(N(argc, args, 0)); }
WF_BUILTIN(F_PartEmitterExists) {
    SValue_SetReal(result, ParticleEmitter_Exists(N(argc, args, 0), N(argc, args, 1)) ? 1 : 0);
}
WF_BUILTIN(F_PartEmitterClear) { ParticleEmitter_Clear(N(argc, args, 0), N(argc, args, 1)); }
// Two ids, then four single-precision bounds in arguments 2 to 5, then two integers. The bounds
// are forwarded in the order given, without sorting.
WF_BUILTIN(F_PartEmitterRegion) {
    ParticleEmitter_Region(N(argc, args, 0), N(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4),
                           S(argc, args, 5), N(argc, args, 6), N(argc, args, 7));
}
// Converts exactly as stream does below; the two differ only in the engine operation called.
WF_BUILTIN(F_PartEmitterBurst) {
    ParticleEmitter_Burst(N(argc, args, 0), N(argc, args, 1), N(argc, args, 2), N(argc, args, 3));
}
WF_BUILTIN(F_PartEmitterStream) {
    ParticleEmitter_Stream(N(argc, args, 0), N(argc, args, 1), N(argc, args, 2), N(argc, args, 3));
}

// ---- Effects

void CreateEffect(bool below, int argc, const SValue* args) {
    // Shared by both effect builtins so that they cannot drift apart in how they convert the five
    // arguments: kind, x, y and two more integers.
    Effect_Create(below, N(argc, args, 0), S(argc, args, 1), S(argc, args, 2), N(argc, args, 3), N(argc, args, 4));
}
// The flag is the only difference from the "above" form, and it is not a script argument.
WF_BUILTIN(F_EffectCreateBelow) { CreateEffect(true, argc, args); }
WF_BUILTIN(F_EffectCreateAbove) { CreateEffect(false, argc, args); }
WF_BUILTIN(F_EffectClear) { Effect_Clear(); }

// Every builtin of the group in registration order, which fixes their ids;
// a null routine marks one that is not built yet (it fails when called).
constexpr SBuiltinRow kParticleRows[] = {
    {"part_type_create", 0, &F_PartTypeCreate},
    {"part_type_destroy", 1, &F_PartTypeDestroy},
    {"part_type_exists", 1, &F_PartTypeExists},
    {"part_type_clear", 1, &F_PartTypeClear},
    {"part_type_shape", 2, &F_PartTypeShape},
    {"part_type_sprite", 5, &F_PartTypeSprite},
    {"part_type_size", 5, &F_PartTypeSize},
    {"part_type_scale", 3, &F_PartTypeScale},
    {"part_type_life", 3, &F_PartTypeLife},
    {"part_type_step", 3, &F_PartTypeStep},
    {"part_type_death", 3, &F_PartTypeDeath},
    {"part_type_speed", 5, &F_PartTypeSpeed},
    {"part_type_direction", 5, &F_PartTypeDirection},
    {"part_type_orientation", 6, &F_PartTypeOrientation},
    {"part_type_gravity", 3, &F_PartTypeGravity},
    {"part_type_colour_mix", 3, &F_PartTypeColourMix},
    {"part_type_color_mix", 3, &F_PartTypeColourMix},
    {"part_type_colour_rgb", 7, &F_PartTypeColourRGB},
    {"part_type_color_rgb", 7, &F_PartTypeColourRGB},
    {"part_type_colour_hsv", 7, &F_PartTypeColourHSV},
    {"part_type_color_hsv", 7, &F_PartTypeColourHSV},
    {"part_type_colour1", 2, &F_PartTypeColour1},
    {"part_type_color1", 2, &F_PartTypeColour1},
    {"part_type_colour2", 3, &F_PartTypeColour2},
    {"part_type_color2", 3, &F_PartTypeColour2},
    {"part_type_colour3", 4, &F_PartTypeColour3},
    {"part_type_color3", 4, &F_PartTypeColour3},
    {"part_type_colour", 4, &F_PartTypeColour3},
    {"part_type_color", 4, &F_PartTypeColour3},
    {"part_type_alpha1", 2, &F_PartTypeAlpha1},
    {"part_type_alpha2", 3, &F_PartTypeAlpha2},
    {"part_type_alpha3", 4, &F_PartTypeAlpha3},
    {"part_type_alpha", 4, &F_PartTypeAlpha3},
    {"part_type_blend", 2, &F_PartTypeBlend},
    {"part_system_create", 0, &F_PartSystemCreate},
    {"part_system_destroy", 1, &F_PartSystemDestroy},
    {"part_system_exists", 1, &F_PartSystemExists},
    {"part_system_clear", 1, &F_PartSystemClear},
    {"part_system_draw_order", 2, &F_PartSystemDrawOrder},
    {"part_system_depth", 2, &F_PartSystemDepth},
    {"part_system_position", 3, &F_PartSystemPosition},
    {"part_system_automatic_update", 2, &F_PartSystemAutomaticUpdate},
    {"part_system_automatic_draw", 2, &F_PartSystemAutomaticDraw},
    {"part_system_update", 1, &F_PartSystemUpdate},
    {"part_system_drawit", 1, &F_PartSystemDrawit},
    {"part_particles_create", 5, &F_PartParticlesCreate},
    {"part_particles_create_colour", 6, &F_PartParticlesCreateColour},
    {"part_particles_create_color", 6, &F_PartParticlesCreateColour},
    {"part_particles_clear", 1, &F_PartParticlesClear},
    {"part_particles_count", 1, &F_PartParticlesCount},
    {"part_emitter_create", 1, &F_PartEmitterCreate},
    {"part_emitter_destroy", 2, &F_PartEmitterDestroy},
    {"part_emitter_destroy_all", 1, &F_PartEmitterDestroyAll},
    {"part_emitter_exists", 2, &F_PartEmitterExists},
    {"part_emitter_clear", 2, &F_PartEmitterClear},
    {"part_emitter_region", 8, &F_PartEmitterRegion},
    {"part_emitter_burst", 4, &F_PartEmitterBurst},
    {"part_emitter_stream", 4, &F_PartEmitterStream},
    {"effect_create_below", 5, &F_EffectCreateBelow},
    {"effect_create_above", 5, &F_EffectCreateAbove},
    {"effect_clear", 0, &F_EffectClear},
};

}  // namespace

// Registers the whole table in one call, in row order, so a row inserted in the middle moves the
// id of each row after it. The count in a row must cover the highest argument its routine reads:
// part_emitter_region has 8 because it reads arguments 0 to 7.
void InitParticleFunctions() { Code_Function_AddRows(kParticleRows); }
