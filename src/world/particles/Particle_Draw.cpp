// Drawing a particle system: sprite particles through the sprite, shape
// particles as textured quads of the vertex batch.
#include <algorithm>
#include <cmath>

#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "graphics/Batch_Main.h"
#include "graphics/Draw_Colour.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/State3D_Main.h"
#include "graphics/Texture_Main.h"
#include "world/particles/Particle_Shapes.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Types.h"

namespace {

// Draws one particle system per call. The particle array is walked in the system's draw order, and
// each live particle whose type still exists goes either to its sprite or, without one, to a
// textured quad in the vertex batch. Texture interpolation and blend mode are shared renderer
// state, so both are changed only after the early return and set again after the loop.
constexpr float kDegToRad = 0.017453292f;

// The negated test also sends NaN to 0, so the cast only sees values in range; 0.5 gives 127.
int AlphaByte(float alpha) {
    const float a = alpha * 255.0f;
    if (!(a > 0)) return 0;
    return a >= 255.0f ? 255 : int(a);
}

// Two triangles around the centre (cx, cy), half sizes hx, hy, turned by
// the angle (degrees, counter-clockwise on screen).
void DrawShapeQuad(CDeviceTexture* texture, float cx, float cy, float hx, float hy, float angle, uint32_t colour) {
    static constexpr float kCorners[6][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1},
                                             {1, 1, 1, 1},   {-1, 1, 0, 1}, {-1, -1, 0, 0}};
    auto* v = static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleList, texture, sizeof(SVertexPCT), 6));
    const float z = GR_3D().depth;
    const bool turned = std::fabs(angle) >= 0.01f;
    const float a = angle * kDegToRad, c = turned ? std::cos(a) : 1.0f, s = turned ? std::sin(a) : 0.0f;
    for (int k = 0; k < 6; ++k) {
        const float dx = kCorners[k][0] * hx, dy = kCorners[k][1] * hy;
        // Screen y points down, hence the minus: at 90 degrees the corner offset (hx, 0) lands at
        // (cx, cy - hx), above the centre.
        v[k] = SVertexPCT{cx + dx * c + dy * s, cy - dx * s + dy * c, z, colour, kCorners[k][2], kCorners[k][3]};
    }
}

}  // namespace

void ParticleSystem_Draw(int system) {
    const SParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || s->particles.empty()) return;
    // Particles are drawn smoothed; the game's setting comes back afterwards.
    const bool interpolation = GR_Texture_GetInterpolation();
    GR_Texture_SetInterpolation(true);
    bool additive = false;
    const size_t n = s->particles.size();
    for (size_t k = 0; k < n; ++k) {
        const SParticle& p = s->particles[s->drawOldToNew ? k : n - 1 - k];
        // ParticleSystem_KillType only marks particles, so dead ones can still be in the array
        // here.
        const SParticleType* t = p.alive ? ParticleType_Get(p.type) : nullptr;
        if (t == nullptr) continue;
        const CSprite* sprite = Sprite_Get(t->sprite);
        int frame = 0;
        if (sprite != nullptr) {
            if (sprite->frameCount <= 0) break;
            // Stretching spreads the frames over the life: 8 frames, life 40 and age 10 give frame
            // 2 plus the start frame. The 64-bit product cannot overflow, and max avoids dividing
            // by 0.
            if (!t->animate)
                frame = p.startFrame;
            else if (t->stretch)
                frame = int(int64_t(sprite->frameCount) * p.age / std::max(p.life, 1) + p.startFrame);
            else
                frame = int(int64_t(p.startFrame) + p.age);
        } else if (t->shape < 0 || t->shape >= kParticleShapeCount) {
            break;
        }
        const int64_t age = p.age, seed = p.seed;
        // The seed shifts the phase, so particles of one type do not wiggle in step.
        float angle = p.orientation + t->orientationWiggle * Particle_Wiggle((age + 2 * seed) % 16, 16);
        if (t->orientationRelative) angle += p.direction;
        const float size = p.size + t->sizeWiggle * Particle_Wiggle((seed + age) % 16, 16);
        if (t->additive != additive) {
            additive = t->additive;
            GR_SetBlendMode(additive ? 1 : 0);
        }
        if (sprite != nullptr) {
            sprite->Draw(frame, p.x + s->x, p.y + s->y, t->xScale * size, t->yScale * size, angle, p.colour, p.alpha);
        } else {
            // Shapes sit on whole pixels while sprites keep the fraction. 32 is half the 64-pixel
            // image, so size 1 at scale 1 draws it at its own size.
            const float cx = std::trunc(p.x + s->x), cy = std::trunc(p.y + s->y);
            DrawShapeQuad(GR_Texture_Get(Particle_ShapeTexture(t->shape)), cx, cy, 32.0f * t->xScale * size,
                          32.0f * t->yScale * size, angle, GR_ColourToDevice(p.colour, AlphaByte(p.alpha)));
        }
    }
    if (additive) GR_SetBlendMode(0);
    GR_Texture_SetInterpolation(interpolation);
}
