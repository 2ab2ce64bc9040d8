// The 3D primitive list that scripts fill vertex by vertex (up to 1000
// vertices of one kind, sent early and continued seamlessly when full), and
// the ready-made shapes built through it. A finished primitive goes to the
// vertex batch, or to a model's recording while one is being made.
#pragma once

#include <cstdint>

struct SVertexPNCT;

constexpr int kPrim3DMax = 1000;

// Where finished primitives go while a model is recorded (null: the batch).
class I3DRecordingTarget {
public:
    virtual ~I3DRecordingTarget() = default;
    virtual void Add(int kind, const SVertexPNCT* vertices, int count) = 0;
};
void GR_3D_SetRecordingTarget(I3DRecordingTarget* target);

// texture: a texture id, -1 for none, or any other value a texture-page
// entry handle (whose rectangle texture coordinates then map to); a handle
// that names no entry draws untextured.
void GR_3D_PrimitiveBegin(int kind, int64_t texture);
void GR_3D_Vertex(float x, float y, float z);
void GR_3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha);
void GR_3D_VertexTexture(float x, float y, float z, float u, float v);
void GR_3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha);
void GR_3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void GR_3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha);
void GR_3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                     uint32_t colour, float alpha);
void GR_3D_PrimitiveEnd();

// The device texture id a texture value draws from: the id itself, the
// texture of a page entry, or -1.
int GR_3D_TextureIdOf(int64_t texture);

// Shapes in the draw colour with the texture repeated h times across and v
// times up; steps are clamped to 3..128.
void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v);
void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                        bool closed, int steps);
void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                    bool closed, int steps);
void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                         int steps);
void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v);
void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v);
