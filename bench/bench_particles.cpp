// A particle system of 100,000 particles: the time of one update (life,
// motion with gravity and wiggles, colour and alpha over life), of one update
// of a system kept at about 100,000 by a stream that makes and loses 2,000 a
// step, and of drawing the 100,000 as shapes on OpenGL when a device can be had.
#include <cstdio>
#include <vector>

#include "bench_timing.h"
#include "foundation/Console.h"
#include "foundation/Random.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/window/Window_Main.h"
#include "world/particles/Particle_Shapes.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Types.h"

namespace {

constexpr int kParticles = 100000, kSteps = 20;

int MovingType(int life) {
    const int t = ParticleType_Create();
    ParticleType_Shape(t, 1);
    ParticleType_Size(t, 0.05f, 0.1f, 0.001f, 0.02f);
    ParticleType_Speed(t, 1, 3, -0.01f, 0.5f);
    ParticleType_Direction(t, 0, 360, 1, 10);
    ParticleType_Orientation(t, 0, 360, 2, 5, true);
    ParticleType_Gravity(t, 0.05f, 270);
    ParticleType_Colour3(t, 0x0000FF, 0x00FFFF, 0xFFFFFF);
    ParticleType_Alpha3(t, 1, 0.6f, 0);
    ParticleType_Life(t, life, life);
    return t;
}

double MillisecondsPerStep(int system) {
    return Bench_Fastest(3,
                         [&] {
                             for (int s = 0; s < kSteps; ++s) ParticleSystem_Update(system);
                         }) *
           1000.0 / kSteps;
}

}  // namespace

int main() {
    Console_Settings().headless = true;
    OS_SetHeadless(true);
    Common_RandomSeed(1);

    const int still = ParticleSystem_Create();
    ParticleSystem_CreateParticles(still, 400, 300, MovingType(1000000), kParticles);
    std::printf("particles.update: %d particles, %.3f ms a step\n", ParticleSystem_ParticleCount(still),
                MillisecondsPerStep(still));

    // Lives of 50 steps and 2,000 new ones a step: about 100,000 alive.
    const int churning = ParticleSystem_Create();
    const int emitter = ParticleEmitter_Create(churning);
    ParticleEmitter_Region(churning, emitter, 0, 800, 0, 600, PS_SHAPE_ELLIPSE, PS_DISTR_GAUSSIAN);
    ParticleEmitter_Stream(churning, emitter, MovingType(50), 2000);
    for (int s = 0; s < 60; ++s) ParticleSystem_Update(churning);
    std::printf("particles.stream: %d particles, 2000 made and lost a step, %.3f ms a step\n",
                ParticleSystem_ParticleCount(churning), MillisecondsPerStep(churning));

    D3D_SetBackend(ED3DBackend::OpenGL);
    PlatformWindow* window = Window_Create("bench", 800, 600, WINDOW_HIDDEN);
    if (window == nullptr || !GR_D3D_Init(window, 800, 600, 0)) {
        std::printf("particles.draw: no OpenGL device, not measured\n");
    } else {
        Particle_InitShapes();
        ParticleSystem_AutomaticDraw(churning, false);
        const double seconds = Bench_Fastest(2, [&] {
            for (int f = 0; f < 5; ++f) {
                GR_Start_Frame();
                ParticleSystem_Draw(still);
                GR_End_Frame(false);
            }
            std::vector<uint32_t> pixels;  // waits for the drawing to finish
            int w = 0, h = 0;
            GR_D3D_ReadBackBuffer(pixels, &w, &h);
        });
        std::printf("particles.draw: %d shape particles, %.3f ms a frame\n", kParticles, seconds * 1000.0 / 5);
        Particle_Shutdown();
        GR_D3D_Shutdown();
    }
    if (window != nullptr) Window_Destroy(window);
    Particle_ResetAll();
    return 0;
}
