// Resources that game code makes are bounded: surfaces and run-time
// textures count against the texture memory limit and particles against the
// most alive at once (lowered here where reaching it would only take time). Each exhaustion case from game code ends in
// refusals (a failed creation, a non-fatal error) while the process stays far below what it asked for.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "Script_Builtins_Fixture.h"
#include "foundation/Random.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/Surface_Main.h"
#include "graphics/Texture_Main.h"
#include "script/Error_Capture.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Types.h"

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;

// The process's largest resident size so far.
uint64_t MaxResident() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_maxrss) * 1024;
}

class ResourceLimits : public ScriptBuiltins {
protected:
    wftest::LeakCheckPause pause_;
    wftest::GraphicsDevice dev_{ED3DBackend::OpenGL, 32, 32};
    uint64_t savedLimit_ = 0;
    int32_t seed_ = Common_RandomGetSeed();

    void SetUp() override {
        ScriptBuiltins::SetUp();
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        if (vmtest::FunctionId("surface_create") < 0) InitGraphicFunctions();
        if (vmtest::FunctionId("part_type_create") < 0) InitParticleFunctions();
        Particle_ResetAll();
        savedLimit_ = GR_Texture_SetMemoryLimit(GR_Texture_MemoryInUse() + 64 * kMiB);
    }
    void TearDown() override {
        GR_Surface_FreeAll();
        Particle_ResetAll();
        GR_Texture_SetMemoryLimit(savedLimit_);
        Common_RandomSeed(seed_);
        ScriptBuiltins::TearDown();
    }
};

TEST_F(ResourceLimits, ExhaustionFromGameCodeEndsInRefusals) {
    const uint64_t before = GR_Texture_MemoryInUse();
    const struct {
        const char* name;
        const char* source;  // answers the count of refusals
        double refusals;
        const char* error;  // part of the last non-fatal error, "" for none
    } cases[] = {
        // Each 8192-square surface would hold 1 GiB: every one is refused.
        {"huge surfaces", "var n; n = 0; repeat (64) if (surface_create(8192, 8192) < 0) n += 1; return n;", 64, ""},
        // 1 MiB each: 64 fit under 64 MiB, the rest are refused.
        {"many surfaces", "var n; n = 0; repeat (200) if (surface_create(256, 256) < 0) n += 1; return n;", 136, ""},
        // A flood in one call against the real total (nothing is made), then
        // many smaller ones up to a lowered one.
        {"particle flood",
         "var s, t; s = part_system_create(); t = part_type_create(); part_type_life(t, 1000, 1000);"
         " part_particles_create(s, 0, 0, t, 1000000000); return part_particles_count(s) == 0;",
         1, "would pass the limit of 2000000 live particles"},
        {"many particle bursts",
         "var s, t, n; s = part_system_create(); t = part_type_create(); part_type_life(t, 1000, 1000); n = 0;"
         " repeat (30) { var c; c = part_particles_count(s); part_particles_create(s, 0, 0, t, 1000);"
         " if (part_particles_count(s) == c) n += 1; } return n;",
         10, "would pass the limit of 20000 live particles"},
    };
    for (const auto& c : cases) {
        ErrorCapture errors;
        const bool lowered = std::string(c.name) != "particle flood";
        const int savedMost = ParticleSystem_SetMaxLive(lowered ? 20000 : 0);
        EXPECT_EQ(RunReal(c.source), c.refusals) << c.name;
        EXPECT_NE(errors.LastMessage().find(c.error), std::string::npos) << c.name << ": " << errors.LastMessage();
        EXPECT_LE(GR_Texture_MemoryInUse(), GR_Texture_MemoryLimit()) << c.name;
        GR_Surface_FreeAll();
        Particle_ResetAll();
        EXPECT_EQ(GR_Texture_MemoryInUse(), before) << c.name << ": freed surfaces give their memory back";
        ParticleSystem_SetMaxLive(savedMost);
    }
    // Particles spawning particles: what would pass the total is dropped,
    // said once on the debug console.
    DebugConsoleCapture debug;
    const int savedMost = ParticleSystem_SetMaxLive(20000);
    EXPECT_EQ(RunReal("var s, t, u; s = part_system_create(); t = part_type_create(); u = part_type_create();"
                      " part_type_life(t, 1000, 1000); part_type_life(u, 1000, 1000); part_type_step(t, 15000, u);"
                      " part_particles_create(s, 0, 0, t, 1); repeat (3) part_system_update(s);"
                      " return part_particles_count(s);"),
              15001);
    ParticleSystem_SetMaxLive(savedMost);
    const std::string said = debug.Text();
    const std::string line = "the limit of 20000 live particles is reached";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << said;
    Particle_ResetAll();
    // Everything asked for above would have been over 64 GiB.
    EXPECT_LT(MaxResident(), 3 * 1024 * kMiB);
}

// Once surfaces are freed, the memory they held can be used again.
TEST_F(ResourceLimits, FreedSurfacesMakeRoomAgain) {
    const uint64_t before = GR_Texture_MemoryInUse();
    GR_Texture_SetMemoryLimit(before + 24 * kMiB);  // a 1024-square surface holds 16 MiB
    EXPECT_EQ(RunReal("var a; a = surface_create(1024, 1024); if (surface_create(1024, 1024) >= 0) return -1;"
                      " surface_free(a); return surface_create(1024, 1536) >= 0;"),
              1);
    EXPECT_EQ(GR_Texture_MemoryInUse(), before + 24 * kMiB);
}

}  // namespace
