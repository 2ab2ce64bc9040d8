// The textures of the 14 built-in particle shapes: white images of 64 x 64
// pixels whose alpha is the shape, drawn at that size for a particle of
// size 1. The images are computed here, without the game's generator.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "graphics/Device_Main.h"
#include "graphics/Texture_Main.h"
#include "world/particles/Particle_Shapes.h"
#include "world/particles/Particle_State.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// 1 inside distance `edge`, 0 beyond edge + 1, linear between (one pixel of smoothing).
float Inside(float distance, float edge) { return Clamp01(edge + 1.0f - distance); }

// A fixed pseudo-random value in [0, 1) of an integer lattice point.
float Hash(int x, int y) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFFu) / 65536.0f;
}

// Smooth value noise over a lattice of `cell` pixels.
float Noise(float x, float y, float cell) {
    const float gx = x / cell, gy = y / cell;
    const int ix = int(std::floor(gx)), iy = int(std::floor(gy));
    float fx = gx - float(ix), fy = gy - float(iy);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const float top = Hash(ix, iy) + (Hash(ix + 1, iy) - Hash(ix, iy)) * fx;
    const float bottom = Hash(ix, iy + 1) + (Hash(ix + 1, iy + 1) - Hash(ix, iy + 1)) * fx;
    return top + (bottom - top) * fy;
}

// Two octaves of noise around the centre, in [0, 1).
float Turbulence(float x, float y, float cell, int salt) {
    return 0.65f * Noise(x + float(salt) * 97.0f, y, cell) + 0.35f * Noise(x, y + float(salt) * 89.0f, cell / 2);
}

// The distance from (x, y) to the segment from the centre outwards at angle a, length r.
float SpokeDistance(float x, float y, float a, float r) {
    const float ux = std::cos(a), uy = std::sin(a);
    const float t = std::clamp(x * ux + y * uy, 0.0f, r);
    return std::hypot(x - t * ux, y - t * uy);
}

// A five-pointed star: inside when the point lies within the star polygon
// (outer radius 30, inner 12), with a pixel of smoothing on its edges.
float Star(float x, float y) {
    const float r = std::hypot(x, y);
    if (r < 1e-3f) return 1;
    // Fold the angle into one half point of the star (36 degrees), the tip at 0.
    float a = std::atan2(-y, x) - kPi / 2;
    const float sector = 2 * kPi / 5;
    a = std::fmod(a, sector);
    if (a < 0) a += sector;
    a = std::fabs(a - sector / 2);
    a = sector / 2 - a;  // 0 at a tip, 36 degrees at a notch
    // The edge from the tip (30, 0) to the notch (12 at 36 degrees), in polar form.
    const float tipX = 30, tipY = 0, notchX = 12 * std::cos(sector / 2), notchY = 12 * std::sin(sector / 2);
    const float px = r * std::cos(a), py = r * std::sin(a);
    const float ex = notchX - tipX, ey = notchY - tipY;
    // Signed distance from the edge line, positive inside (towards the centre).
    const float cross = (ex * (py - tipY) - ey * (px - tipX)) / std::hypot(ex, ey);
    return Clamp01(cross + 0.5f);
}

float Shape(int shape, float x, float y) {
    const float r = std::hypot(x, y);
    switch (shape) {
        case 0:  // pixel
            return Inside(r, 1.5f);
        case 1:  // disk
            return Inside(r, 30);
        case 2:  // square
            return Inside(std::max(std::fabs(x), std::fabs(y)), 30);
        case 3:  // line
            return Inside(std::fabs(y), 1.5f) * Inside(std::fabs(x), 30);
        case 4: return Star(x, y);
        case 5:  // circle outline
            return Inside(std::fabs(r - 28.5f), 1.5f);
        case 6: {  // ring
            const float d = (r - 24) / 5;
            return std::exp(-d * d);
        }
        case 7:  // sphere
            return r < 30 ? std::sqrt(1 - (r / 30) * (r / 30)) * Inside(r, 29) : 0;
        case 8: {  // flare: a glow with a faint cross
            const float glow = std::exp(-r / 7);
            const float rays = std::max(Inside(std::fabs(y), 0.5f), Inside(std::fabs(x), 0.5f)) * Clamp01(1 - r / 31);
            return Clamp01(glow + 0.6f * rays);
        }
        case 9: {  // spark: a thin four-pointed star
            const float along = std::exp(-std::fabs(y) / 1.2f) * Clamp01(1 - std::fabs(x) / 31);
            const float across = std::exp(-std::fabs(x) / 1.2f) * Clamp01(1 - std::fabs(y) / 31);
            return Clamp01(along + across + std::exp(-r / 3));
        }
        case 10: {  // explosion: a ragged blob, denser inside
            const float edge = 22 + 8 * Turbulence(x, y, 10, 1);
            return Inside(r, edge) * (0.55f + 0.45f * Turbulence(x, y, 6, 2));
        }
        case 11: {  // cloud: soft and lumpy
            const float body = Clamp01(1 - r / 31);
            return Clamp01(body * (0.4f + 1.2f * Turbulence(x, y, 12, 3)) * 1.3f) * Inside(r, 30);
        }
        case 12: {  // smoke: a soft puff
            const float fall = std::exp(-(r * r) / (2 * 13.0f * 13.0f));
            return Clamp01(fall * (0.6f + 0.6f * Turbulence(x, y, 8, 4))) * Inside(r, 30);
        }
        case 13: {  // snow: six arms with a pair of twigs each
            float d = 1e9f;
            for (int k = 0; k < 6; ++k) {
                const float a = float(k) * kPi / 3;
                d = std::min(d, SpokeDistance(x, y, a, 27));
                const float bx = 16 * std::cos(a), by = 16 * std::sin(a);
                d = std::min(d, SpokeDistance(x - bx, y - by, a + kPi / 4, 8));
                d = std::min(d, SpokeDistance(x - bx, y - by, a - kPi / 4, 8));
            }
            return Inside(d, 1.2f);
        }
        default: return 0;
    }
}

}  // namespace

void Particle_ShapeCoverage(int shape, uint8_t* out) {
    for (int row = 0; row < kParticleShapeSize; ++row)
        for (int col = 0; col < kParticleShapeSize; ++col) {
            // Pixel centres around the image's centre at (32, 32).
            const float x = float(col) + 0.5f - 32.0f, y = float(row) + 0.5f - 32.0f;
            out[row * kParticleShapeSize + col] = uint8_t(std::lround(Clamp01(Shape(shape, x, y)) * 255.0f));
        }
}

void Particle_InitShapes() {
    CParticleWorld& world = Particles();
    if (GR_Device() == nullptr) return;
    uint8_t coverage[kParticleShapeSize * kParticleShapeSize];
    for (int shape = 0; shape < kParticleShapeCount; ++shape) {
        if (world.shapeTextures[shape] >= 0) continue;
        Particle_ShapeCoverage(shape, coverage);
        world.shapeTextures[shape] = GR_Texture_CreateFromAlphaMap(kParticleShapeSize, kParticleShapeSize, coverage);
    }
}

void Particle_FreeShapes() {
    for (int& id : Particles().shapeTextures) {
        if (id >= 0) GR_Texture_Free(id);
        id = -1;
    }
}

int Particle_ShapeTexture(int shape) {
    return shape >= 0 && shape < kParticleShapeCount ? Particles().shapeTextures[shape] : -1;
}
