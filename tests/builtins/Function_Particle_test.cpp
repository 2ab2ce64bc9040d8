// The particle builtins from game code: their argument conversions (nearest
// ids and counts, flags from 0.5) and the answers for ids that name nothing.
#include <gtest/gtest.h>

#include "Script_Builtins_Fixture.h"
#include "builtins/actions/Function_ActionParticle.h"
#include "foundation/Random.h"
#include "script/Error_Capture.h"
#include "support/Restore.h"
#include "world/events/Event_Class.h"
#include "world/instances/World_Instance.h"
#include "world/particles/Effects.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Types.h"
#include "world/run/Game.h"

namespace {

// Runs short scripts through the particle builtins and checks either the number a script returns
// or the C++ records the engine holds afterwards. Every test starts with the engine's storage and
// the actions' slots reset, so ids count from 0 and the tests can fetch type 0 or system 0 by
// number. Numeric arguments land on the nearest whole number with ties going to the even one,
// while flags turn on at 0.5. The random seed is saved at construction and put back in TearDown.
class ParticleBuiltins : public ScriptBuiltins {
protected:
    int32_t seed_ = Common_RandomGetSeed();
    void SetUp() override {
        ScriptBuiltins::SetUp();
        // SetUp runs before every test, so each group is registered only while one of its names is
        // still unknown.
        if (vmtest::FunctionId("part_type_create") < 0) InitParticleFunctions();
        if (vmtest::FunctionId("action_partsyst_create") < 0) InitActionFunctions();
        Particle_ResetAll();
        ActionParticle_Reset();
    }
    void TearDown() override {
        Particle_ResetAll();
        ActionParticle_Reset();
        Common_RandomSeed(seed_);
        ScriptBuiltins::TearDown();
    }
};

// A freed id is handed out again. In the first row t is 0, the second type is 1, and after t is
// destroyed the next create returns 0. The second row gives 1 * 10 + 1 + 0 = 11, since 0.4 goes to
// id 0 and -1 names nothing.
TEST_F(ParticleBuiltins, IdsComeBackAndNamelessIdsAnswerNothing) {
    const struct {
        const char* source;
        double want;
    } table[] = {
        {"var t; t = part_type_create(); part_type_create(); part_type_destroy(t); return part_type_create();", 0},
        {"part_type_create(); return part_type_exists(0) * 10 + part_type_exists(0.4) + part_type_exists(-1);", 11},
        {"return part_emitter_create(3);", -1},
        {"var s; s = part_system_create(); part_system_destroy(s); return part_particles_count(s);", 0},
        {"var s; s = part_system_create(); return part_system_exists(s) + part_emitter_exists(s, 0);", 1},
        {"var s; s = part_system_create(); var e; e = part_emitter_create(s); part_emitter_destroy(s, e);"
         " return part_emitter_create(s) * 10 + part_emitter_exists(s, e);",
         1},
    };
    for (const auto& row : table) {
        // Rows must not see each other's types and systems, or their ids would depend on the
        // table's order.
        Particle_ResetAll();
        EXPECT_EQ(RunReal(row.source), row.want) << row.source;
    }
}

TEST_F(ParticleBuiltins, ArgumentsReachTheEngineConverted) {
    RunSource(R"(
        var t; t = part_type_create();
        part_type_sprite(t, 2.5, 0.49, 0.5, 1);
        part_type_life(t, 2.5, 3.5);
        part_type_alpha2(t, 1, 0);
        part_type_colour_rgb(t, 0.5, 1.5, 2, 3, 4, 5);
        part_type_orientation(t, 0, 90, 1, 2, 0.5);
        part_type_step(t, -3.5, 7.5);
    )");
    // The pointer is used again after the second script, which changes type 0 in place and makes
    // no new type.
    const SParticleType* t = ParticleType_Get(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sprite, 2);
    EXPECT_FALSE(t->animate) << "0.49 is off";
    EXPECT_TRUE(t->stretch) << "0.5 is on";
    // 2.5 gives 2 and 3.5 gives 4: ties go to the even number. Cutting off would give 2 and 3,
    // rounding halves up 3 and 4.
    EXPECT_EQ(t->lifeMin, 2);
    EXPECT_EQ(t->lifeMax, 4);
    // The two-value form has no middle, so it is filled in halfway: (1 + 0) / 2.
    EXPECT_EQ(t->alphaMiddle, 0.5f);
    EXPECT_EQ(t->colourMode, 3);
    EXPECT_EQ(t->colour[0], 0);
    EXPECT_EQ(t->colour[1], 2);
    EXPECT_TRUE(t->orientationRelative);
    // Negative ties go to the even number too: -3.5 becomes -4.
    EXPECT_EQ(t->stepNumber, -4);
    EXPECT_EQ(t->stepType, 8);
    // The colour and color spellings and the alpha forms share their routines.
    RunSource("part_type_color3(0, 1, 2, 3); part_type_alpha(0, 0.25, 0.5, 0.75);");
    EXPECT_EQ(t->colourMode, 2);
    EXPECT_EQ(t->colour[2], 3);
    EXPECT_EQ(t->alphaEnd, 0.75f);
}

// The count of 7 is 2 (from 2.5) + 1 coloured + 3 from the burst + 1 streamed by the update.
// Automatic update is off, so the stream runs just for the explicit call.
TEST_F(ParticleBuiltins, SystemsParticlesEmittersAndEffects) {
    EXPECT_EQ(RunReal(R"(
        var t; t = part_type_create();
        var s; s = part_system_create();
        part_system_depth(s, -5.5);
        part_system_automatic_update(s, 0);
        part_particles_create(s, 10, 20, t, 2.5);
        part_particles_create_color(s, 10, 20, t, c_red, 1);
        var e; e = part_emitter_create(s);
        part_emitter_region(s, e, 0, 10, 0, 10, ps_shape_line, ps_distr_linear);
        part_emitter_burst(s, e, t, 3);
        part_emitter_stream(s, e, t, 1);
        part_system_update(s);
        return part_particles_count(s);
    )"),
              7);
    const SParticleSystem* s = ParticleSystem_Get(0);
    ASSERT_NE(s, nullptr);
    // Depth is kept with its fraction, unlike the counts.
    EXPECT_EQ(s->depth, -5.5f);
    EXPECT_FALSE(s->automaticUpdate);
    // Particles 0 and 1 come from the first create, so index 2 is the coloured one. Script colours
    // hold red in the low byte.
    EXPECT_EQ(s->particles[2].colour, 0x0000FFu);
    EXPECT_EQ(RunReal("part_particles_clear(0); return part_particles_count(0);"), 0);
    // System 0 is taken by the script above, so the two effect systems get ids 1 and 2. Each holds
    // one particle, and after the clear both add 0.
    EXPECT_EQ(RunReal("effect_create_above(ef_ring, 5, 5, 1, c_white); effect_create_below(ef_star, 5, 5, 0, c_white);"
                      " var n; n = part_particles_count(1) * 10 + part_particles_count(2);"
                      " effect_clear(); return n + part_particles_count(1) + part_particles_count(2);"),
              1 * 10 + 1);
}

TEST_F(ParticleBuiltins, ParticleActionsKeepTheirOwnSystemAndSlots) {
    ErrorCapture errors;
    RunSource("action_partemit_burst(0, 0, 5);");
    EXPECT_NE(errors.LastMessage().find("The particle emitter must first be created."), std::string::npos);
    EXPECT_TRUE(ParticleSystem_Exists(0)) << "the actions' system is made first";
    // A type action before any system action makes the type in its slot.
    RunSource("action_parttype_create(3, pt_shape_disk, -1, 0.1, 0.2, 0.5);");
    // The action's slot 3 is not an engine id: the first type made gets id 0.
    ASSERT_TRUE(ParticleType_Exists(0));
    EXPECT_EQ(ParticleType_Get(0)->shape, 1);
    EXPECT_EQ(ParticleType_Get(0)->sizeIncrease, 0.5f);
    // Making the system again empties the slots but leaves type 0 in the engine, so slot 1 gets
    // type id 1. The system itself comes back under id 0.
    EXPECT_EQ(RunReal(R"(
        action_partsyst_create(4.5);
        action_parttype_life(1, 10, 10);
        action_parttype_speed(1, 2, 2, 90, 90, 0.5);
        action_parttype_secondary(1, 3, 0, 1, 2);
        action_partemit_create(2, ps_shape_rectangle, 0, 10, 0, 10);
        action_partemit_burst(2, 1, 4);
        return part_particles_count(0);
    )"),
              4);
    const SParticleSystem* s = ParticleSystem_Get(0);
    // Here the depth is converted as a whole number, 4.5 to 4, while part_system_depth keeps
    // fractions.
    EXPECT_EQ(s->depth, 4);
    const SParticleType* t = ParticleType_Get(1);
    ASSERT_NE(t, nullptr) << "the slots were emptied, so slot 1 took a new type";
    // The action's last speed argument slows the particle down, so 0.5 is stored negated.
    EXPECT_EQ(t->speedIncrease, -0.5f);
    EXPECT_EQ(t->directionMin, 90);
    // The secondary types are given as slots and stored as engine ids; slot 1 holds type 1, so the
    // type names itself.
    EXPECT_EQ(t->deathType, 1);
    EXPECT_EQ(t->deathNumber, 2);
    EXPECT_EQ(t->stepType, -1) << "slot 3 is empty since the system was made again";
    RunSource("action_partsyst_destroy(); action_partemit_stream(2, 1, 1);");
    // A system made anew by the second action would take the freed id 0, so id 1 must stay unused.
    EXPECT_FALSE(ParticleSystem_Exists(1));
}

TEST_F(ParticleBuiltins, ActionEffectBelowOrAboveAndRelative) {
    RunSource("action_effect(ef_star, 10, 20, 0, c_white, 0.49); action_effect(ef_star, 1, 2, 0, c_white, 0.5);");
    ASSERT_EQ(ParticleSystem_ParticleCount(Effect_SystemBelow()), 1);
    ASSERT_EQ(ParticleSystem_ParticleCount(Effect_SystemAbove()), 1);
    EXPECT_EQ(ParticleSystem_Get(Effect_SystemBelow())->particles[0].x, 10);
    // The flag is put back when the test's scope ends, also when an assertion leaves it early.
    Restore<bool> relative(Game().actionRelative, true);
    self->i_x = 100;
    self->i_y = 50;
    RunSource("action_effect(ef_star, 1, 2, 0, c_white, 1);");
    // The system above still holds the particle of the first script, so the newest one is taken
    // from the back. Its place is 100 + 1 and 50 + 2.
    const SParticle& p = ParticleSystem_Get(Effect_SystemAbove())->particles.back();
    EXPECT_EQ(p.x, 101);
    EXPECT_EQ(p.y, 52);
}

}  // namespace
