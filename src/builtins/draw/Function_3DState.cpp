// The 3D state, primitive, shape, projection and flush builtins.
#include "builtins/draw/Function_3D.h"
#include "builtins/game/Function_GameArgs.h"
#include "graphics/Batch_Main.h"
#include "graphics/Light_Table.h"
#include "graphics/Prim3D_Main.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/State3D_Main.h"
#include "graphics/Texture_Main.h"
#include "script/Builtin_Checks.h"
#include "script/Code_Error.h"

namespace {

// The bounds decision is left to the game-argument reader: argc goes along with the index, and
// nothing here compares the two as Texture below does.
float F(int argc, const SValue* args, int i) { return GameArg_Float(argc, args, i); }
bool Flag(int argc, const SValue* args, int i) { return GameArg_Flag(argc, args, i); }
// Rounded first, then taken as unsigned, so -1 arrives as 0xFFFFFFFF rather than as a negative
// colour.
uint32_t Colour(int argc, const SValue* args, int i) { return uint32_t(Arg_Round(argc, args, i)); }
// A texture: a real truncated to an id, a pointer a page entry, -1 none; a
// string ends the game through the reader's error.
int64_t Texture(int argc, const SValue* args, int i) { return i < argc ? int64_t(Arg_GetIntOrPointer(args, i)) : -1; }

// The box, texture and repeats that every shape starts with.
struct SShapeArgs {
    // Members are initialised in this declared order, so the texture is read last although its
    // argument comes before h and v. Moving the texture field would move the point at which a bad
    // texture argument raises its error.
    float x1, y1, z1, x2, y2, z2, h, v;
    int64_t texture;
    // Script order is two corners (0 to 5), the texture (6), then h and v (7 and 8). Arguments
    // particular to one shape therefore start at index 9.
    SShapeArgs(int argc, const SValue* args)
        : x1(F(argc, args, 0)),
          y1(F(argc, args, 1)),
          z1(F(argc, args, 2)),
          x2(F(argc, args, 3)),
          y2(F(argc, args, 4)),
          z2(F(argc, args, 5)),
          h(F(argc, args, 7)),
          v(F(argc, args, 8)),
          texture(Texture(argc, args, 6)) {}
};

}  // namespace

// Start and end share one call and turn its bool into 1 or 0 for the script. The setters that
// follow leave the result as the caller prepared it.
WF_BUILTIN(F_D3DStart) { *result = SValue_Real(GR_3D_SetEnabled(true) ? 1 : 0); }
WF_BUILTIN(F_D3DEnd) { *result = SValue_Real(GR_3D_SetEnabled(false) ? 1 : 0); }
WF_BUILTIN(F_D3DSetPerspective) { GR_3D_SetPerspective(Flag(argc, args, 0)); }
WF_BUILTIN(F_D3DSetHidden) { GR_3D_SetHidden(Flag(argc, args, 0)); }
WF_BUILTIN(F_D3DSetDepth) { GR_3D_SetDepth(F(argc, args, 0)); }

WF_BUILTIN(F_D3DSetLighting) {
    // The flag is stored in the light table first and then passed on from there, so the table and
    // the 3D state are given the same value. Setting just one of them would let the two disagree.
    GR_LightTable().lighting = Flag(argc, args, 0);
    GR_3D_SetLighting(GR_LightTable().lighting);
}

WF_BUILTIN(F_D3DSetShading) { GR_3D_SetShading(Flag(argc, args, 0)); }

// Start and end reach the fog as 16-bit unsigned values.
WF_BUILTIN(F_D3DSetFog) {
    // Each distance is truncated and then wrapped to 16 bits: 0.9 becomes 0, 70000 becomes 4464
    // (70000 - 65536), and -1 becomes 65535.
    GR_3D_SetFog(Flag(argc, args, 0), Colour(argc, args, 1), int(uint16_t(Arg_Trunc(argc, args, 2))),
                 int(uint16_t(Arg_Trunc(argc, args, 3))));
}

WF_BUILTIN(F_D3DSetCulling) { GR_3D_SetCulling(Flag(argc, args, 0)); }
WF_BUILTIN(F_D3DSetZWriteEnable) { GR_3D_SetZWriteEnable(Flag(argc, args, 0)); }

// The -1 means no texture, the same value Texture gives for an absent argument.
WF_BUILTIN(F_D3DPrimitiveBegin) { GR_3D_PrimitiveBegin(Arg_Round(argc, args, 0), -1); }
// Called with just the kind, this passes -1 and so makes the same call as the untextured begin.
WF_BUILTIN(F_D3DPrimitiveBeginTexture) { GR_3D_PrimitiveBegin(Arg_Round(argc, args, 0), Texture(argc, args, 1)); }
WF_BUILTIN(F_D3DPrimitiveEnd) { GR_3D_PrimitiveEnd(); }

WF_BUILTIN(F_D3DVertex) { GR_3D_Vertex(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2)); }

WF_BUILTIN(F_D3DVertexColour) {
    // The colour goes through the integer reader and the value after it stays a float; the other
    // coloured vertex builtins end with the same pair.
    GR_3D_VertexColour(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), Colour(argc, args, 3), F(argc, args, 4));
}

WF_BUILTIN(F_D3DVertexTexture) {
    GR_3D_VertexTexture(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4));
}

WF_BUILTIN(F_D3DVertexTextureColour) {
    GR_3D_VertexTextureColour(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4),
                              Colour(argc, args, 5), F(argc, args, 6));
}

WF_BUILTIN(F_D3DVertexNormal) {
    GR_3D_VertexNormal(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4),
                       F(argc, args, 5));
}

WF_BUILTIN(F_D3DVertexNormalColour) {
    GR_3D_VertexNormalColour(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4),
                             F(argc, args, 5), Colour(argc, args, 6), F(argc, args, 7));
}

WF_BUILTIN(F_D3DVertexNormalTexture) {
    GR_3D_VertexNormalTexture(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4),
                              F(argc, args, 5), F(argc, args, 6), F(argc, args, 7));
}

WF_BUILTIN(F_D3DVertexNormalTextureColour) {
    // This is the longest vertex layout: position (0 to 2), normal (3 to 5), texture coordinates
    // (6 and 7), colour (8) and a closing float (9). The shorter builtins leave out groups and
    // close the gap, so the colour sits at 6 without texture coordinates, at 5 without a normal,
    // and at 3 without either.
    GR_3D_VertexNormalTextureColour(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3),
                                    F(argc, args, 4), F(argc, args, 5), F(argc, args, 6), F(argc, args, 7),
                                    Colour(argc, args, 8), F(argc, args, 9));
}

WF_BUILTIN(F_D3DDrawBlock) {
    const SShapeArgs s(argc, args);
    GR_3D_DrawBlock(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.texture, s.h, s.v);
}

WF_BUILTIN(F_D3DDrawCylinder) {
    const SShapeArgs s(argc, args);
    // The flag and the rounded count come after the nine shared arguments, at 9 and 10; the cone
    // takes the same two.
    GR_3D_DrawCylinder(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.texture, s.h, s.v, Flag(argc, args, 9),
                       Arg_Round(argc, args, 10));
}

WF_BUILTIN(F_D3DDrawCone) {
    const SShapeArgs s(argc, args);
    GR_3D_DrawCone(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.texture, s.h, s.v, Flag(argc, args, 9),
                   Arg_Round(argc, args, 10));
}

WF_BUILTIN(F_D3DDrawEllipsoid) {
    const SShapeArgs s(argc, args);
    // Index 9 is a rounded number here, while the cylinder and cone read a flag there and keep
    // their number at 10.
    GR_3D_DrawEllipsoid(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.texture, s.h, s.v, Arg_Round(argc, args, 9));
}

WF_BUILTIN(F_D3DDrawWall) {
    const SShapeArgs s(argc, args);
    GR_3D_DrawWall(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.texture, s.h, s.v);
}

WF_BUILTIN(F_D3DDrawFloor) {
    const SShapeArgs s(argc, args);
    GR_3D_DrawFloor(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.texture, s.h, s.v);
}

WF_BUILTIN(F_D3DSetProjection) {
    GR_3D_SetProjectionLookAt(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4),
                              F(argc, args, 5), F(argc, args, 6), F(argc, args, 7), F(argc, args, 8));
}

WF_BUILTIN(F_D3DSetProjectionExt) {
    GR_3D_SetProjectionExt(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4),
                           F(argc, args, 5), F(argc, args, 6), F(argc, args, 7), F(argc, args, 8), F(argc, args, 9),
                           F(argc, args, 10), F(argc, args, 11), F(argc, args, 12));
}

WF_BUILTIN(F_D3DSetProjectionOrtho) {
    GR_3D_SetProjectionOrtho(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4));
}

WF_BUILTIN(F_D3DSetProjectionPerspective) {
    GR_3D_SetProjectionPerspective(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3),
                                   F(argc, args, 4));
}

// The wanted alpha-blend state; it reaches the device at the next flush.
WF_BUILTIN(F_DrawEnableAlphaBlend) {
    *result = SValue_Real(0);
    // The result is already 0 at this point, so a failed check still leaves the script an answer
    // and the blend state is not touched.
    if (!Arg_Check(argc, args, "r", {.kind = "Illegal argument type: true/false expected"})) return;
    // The value is truncated, not compared with a half, so 0.9 asks for state 0.
    GR_RenderStates().SetRenderState(eRS_AlphaBlendEnable, Arg_Trunc(argc, args, 0));
}

WF_BUILTIN(F_DrawFlush) {
    GraphicsFlush();
    *result = SValue_Real(0);
}

WF_BUILTIN(F_DrawTextureFlush) {
    // Batched drawing may still refer to textures, so it is sent out before they are flushed.
    // Swapping the two calls would take the textures away from drawing that is still waiting.
    GraphicsFlush();
    GR_Texture_FlushAll();
    *result = SValue_Real(0);
}
