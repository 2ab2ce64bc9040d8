// Liquid particles drawn with a sprite frame: one textured quad a particle,
// all in one reservation of the vertex batch.
#include <algorithm>
#include <cmath>

#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Batch_Main.h"
#include "graphics/Draw_Colour.h"
#include "graphics/State3D_Main.h"
#include "graphics/Texture_Main.h"
#include "graphics/Texture_PageEntry.h"
#include "physics/Physics_World.h"

// Passes false for ext, so each particle keeps its own colour and the scale, angle and colour
// arguments go unused.
void CPhysicsWorld::DrawParticles(uint32_t mask, int category, int sprite, int frame) {
    DrawParticleQuads(mask, category, sprite, frame, false, 1, 1, 0, 0);
}

void CPhysicsWorld::DrawParticlesExt(uint32_t mask, int category, int sprite, int frame, float xScale, float yScale,
                                     float angle, int colour, float alpha) {
    // One colour and alpha for all the particles drawn, in place of their own.
    DrawParticleQuads(mask, category, sprite, frame, true, xScale, yScale, angle,
                      Colour_MakeARGB(uint32_t(colour), alpha));
}

void CPhysicsWorld::DrawParticleQuads(uint32_t mask, int category, int spriteIndex, int frame, bool ext, float xScale,
                                      float yScale, float angle, uint32_t colour) {
    const CSprite* sprite = Sprite_Get(spriteIndex);
    // A frame number is not wrapped round: one past the end draws nothing.
    if (sprite == nullptr || frame < 0 || frame >= sprite->frameCount) return;
    // Every frame is a page entry, the sprite's own frames included.
    const STexturePageEntry* entry = sprite->FrameEntry(frame);
    if (entry == nullptr || !GR_Texture_Exists(entry->texture)) return;
    const STextureEntry* texture = GR_Texture_GetEntry(entry->texture);
    if (texture == nullptr || texture->texture == nullptr) return;

    const CLiquidSystem& l = *m_liquid;
    auto selected = [&](size_t i) {
        const uint32_t f = l.Flags()[i];
        // A particle without flags passes any mask, and category 0 takes every category. With mask
        // 4, flags 6 pass and flags 2 do not.
        return (f == 0 || (f & mask) != 0) && (category == 0 || l.UserData()[i] == category);
    };
    int count = 0;
    // Counted first with the same test as the drawing loop, so the vertices reserved are exactly
    // the vertices written.
    for (size_t i = 0; i < size_t(l.Count()); ++i) count += selected(i) ? 1 : 0;
    if (count == 0) return;
    // Reservations of at most a tiled run's worth of vertices each.
    constexpr int kChunk = GR_Batch_MaxTiledVertices() / 6;
    // v is the next vertex to write and room the number of particles the reservation still holds;
    // 0 makes the first selected particle reserve.
    SVertexPCT* v = nullptr;
    int room = 0;

    const float width = float(entry->cropWidth != 0 ? entry->cropWidth : 1);
    const float height = float(entry->cropHeight != 0 ? entry->cropHeight : 1);
    const float sx = ext ? xScale : 1, sy = ext ? yScale : 1;
    // Edges in pixels relative to the particle, which sits at the sprite's origin. An xOffset of
    // 2, an origin of 8, a scale of 2 and a width of 16 give left -12 and right 20.
    const float left = (float(entry->xOffset) - float(sprite->xOrigin)) * sx, right = left + width * sx;
    const float top = (float(entry->yOffset) - float(sprite->yOrigin)) * sy, bottom = top + height * sy;
    const float u0 = float(entry->x) * texture->texelWidth, v0 = float(entry->y) * texture->texelHeight;
    const float u1 = float(entry->x + entry->width) * texture->texelWidth;
    const float v1 = float(entry->y + entry->height) * texture->texelHeight;
    // The angle is in radians, as it goes straight into cos and sin; a tiny one counts as none.
    const bool turned = ext && std::fabs(angle) >= 0.001f;
    const float c = turned ? std::cos(angle) : 1, s = turned ? std::sin(angle) : 0;
    // Particle positions are in metres, and dividing by the scale gives pixels.
    const float z = GR_3D().depth, inverse = 1.0f / m_scale;
    // Corners as (x offset, y offset, u, v) in the order of the two triangles.
    const float corners[6][4] = {{left, top, u0, v0},     {right, top, u1, v0},   {right, bottom, u1, v1},
                                 {right, bottom, u1, v1}, {left, bottom, u0, v1}, {left, top, u0, v0}};
    for (size_t i = 0; i < size_t(l.Count()); ++i) {
        if (!selected(i)) continue;
        if (room == 0) {
            // Takes the next run of particles and leaves the rest in count. If kChunk were 1000,
            // 2500 particles would go out as 1000, 1000 and 500.
            room = std::min(count, kChunk);
            count -= room;
            v = static_cast<SVertexPCT*>(
                GR_Batch_AllocVerts(ePrim_TriangleList, texture->texture, sizeof(SVertexPCT), room * 6));
        }
        --room;
        const float px = l.Positions()[i].x * inverse, py = l.Positions()[i].y * inverse;
        uint32_t vertexColour = colour;
        if (!ext) {
            const SLiquidColour& pc = l.Colours()[i];
            // Alpha goes in the top byte, then red, green and blue.
            vertexColour = uint32_t(pc.a) << 24 | uint32_t(pc.r) << 16 | uint32_t(pc.g) << 8 | uint32_t(pc.b);
        }
        for (const auto& k : corners) {
            const float dx = k[0], dy = k[1];
            // At a quarter turn the corner (10, 0) lands at (0, -10).
            const float x = turned ? px + dx * c + dy * s : px + dx;
            const float y = turned ? py - dx * s + dy * c : py + dy;
            *v++ = SVertexPCT{x, y, z, vertexColour, k[2], k[3]};
        }
    }
}
