// The 2D primitive list that scripts fill vertex by vertex
// (draw_primitive_begin ... draw_primitive_end): up to 1001 vertices of one
// primitive kind, sent to the vertex batch at the end.
#pragma once

#include <cstdint>

constexpr int kPrimitiveListMax = 1001;

// texture: a texture id, -1 for none, or (above 16384) a texture-page entry
// handle, whose rectangle the texture coordinates 0..1 then map to. Any
// other value stops the game with "Illegal texture supplied.".
void GR_Prim_Begin(int kind, int64_t texture);
void GR_Prim_Vertex(float x, float y);
void GR_Prim_VertexColour(float x, float y, uint32_t colour, float alpha);
void GR_Prim_VertexTexture(float x, float y, float u, float v);
void GR_Prim_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void GR_Prim_End();
// The number of vertices collected so far (tests).
int GR_Prim_Count();
