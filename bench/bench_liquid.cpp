// Liquid particles settling in a static container: the time of one world
// step (rigid bodies and particles) with 5,000 particles, and with 50,000 in
// a container ten times as wide. Prints RATIO growth.particles <time with
// 50,000 / time with 5,000>; a solver that grows with the particle count
// alone gives about 10.
#include <box2d/box2d.h>

#include <algorithm>
#include <cstdio>

#include "bench_timing.h"
#include "physics/Liquid_System.h"

namespace {

constexpr float kRadius = 0.05f, kStep = 1.0f / 60;

// A block of particles `columns` wide and 50 high resting in a U of the
// same width; the time of one step, after the block has settled a little.
double StepTime(int columns) {
    const float stride = 0.75f * 2 * kRadius;
    const float width = float(columns) * stride, height = 50 * stride;
    b2World world(b2Vec2(0, 10));
    b2BodyDef def;
    b2Body* container = world.CreateBody(&def);
    b2PolygonShape wall;
    wall.SetAsBox(width / 2 + 1, 0.5f, b2Vec2(0, 0.5f), 0);
    container->CreateFixture(&wall, 0);
    wall.SetAsBox(0.5f, height, b2Vec2(-width / 2 - 0.5f, -height), 0);
    container->CreateFixture(&wall, 0);
    wall.SetAsBox(0.5f, height, b2Vec2(width / 2 + 0.5f, -height), 0);
    container->CreateFixture(&wall, 0);

    CLiquidSystem liquid(&world);
    liquid.SetRadius(kRadius);
    for (int row = 0; row < 50; ++row)
        for (int column = 0; column < columns; ++column) {
            SLiquidParticleDef p;
            p.position.Set(-width / 2 + (float(column) + 0.5f) * stride, -(float(row) + 0.5f) * stride);
            liquid.CreateParticle(p);
        }
    auto step = [&] {
        world.Step(kStep, 8, 3);
        liquid.Step(kStep);
    };
    for (int k = 0; k < 20; ++k) step();
    const int steps = 20;
    return Bench_Fastest(3,
                         [&] {
                             for (int k = 0; k < steps; ++k) step();
                         }) /
           steps;
}

}  // namespace

int main() {
    const double small = StepTime(100);   // 5,000 particles
    const double large = StepTime(1000);  // 50,000 particles
    std::printf("liquid step: 5,000 particles %.3f ms, 50,000 particles %.3f ms\n", small * 1e3, large * 1e3);
    std::printf("RATIO growth.particles %.2f\n", large / std::max(small, 1e-9));
    return 0;
}
