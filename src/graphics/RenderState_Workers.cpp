// Workers of the state builtins, and the restore of every cached state onto
// a new or reset device.
#include "graphics/RenderState_Workers.h"

#include <cstring>

#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Services.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/Shader_Main.h"
#include "graphics/State3D_Main.h"
#include "graphics/Texture_Main.h"

namespace {

// Translates switches and numbers into integer device states and writes them through the cache
// behind GR_RenderStates(). Depth test, fog, interpolation and repeat are also stored in
// GR_DrawState(), because the value sent to the device can depend on more than the request.
// GR_RestoreStates runs several of these workers again from that stored state and finishes by
// forcing the whole cache out. The fog range also depends on the projection, so it has its own
// step that can run without the rest of the fog setup.
int32_t FloatBits(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Relies on the enum placing the partner state directly after firstKind. On is written as 0 and
// off as 1, the reverse of the flags kept in GR_DrawState().
void SetSamplerPair(int stage, int firstKind, bool on) {
    GR_RenderStates().SetSamplerState(stage, firstKind, on ? 0 : 1);
    GR_RenderStates().SetSamplerState(stage, firstKind + 1, on ? 0 : 1);
}

}  // namespace

void GR_SetBlendMode(int mode) {
    // This pair stays for mode 0 and for any mode outside 1 to 3; modes 1 and 2 replace only the
    // destination.
    int source = 5, destination = 6;
    if (mode == 1)
        destination = 2;
    else if (mode == 2)
        destination = 4;
    else if (mode == 3)
        source = 1, destination = 4;
    GR_RenderStates().SetRenderState(eRS_SrcBlend, source);
    GR_RenderStates().SetRenderState(eRS_DestBlend, destination);
}

void GR_SetBlendModeExt(int source, int destination) {
    GR_RenderStates().SetRenderState(eRS_SrcBlend, source);
    GR_RenderStates().SetRenderState(eRS_DestBlend, destination);
}

void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
    // One bit per channel: red and alpha alone give 1 + 8 = 9.
    GR_RenderStates().SetRenderState(eRS_ColourWriteEnable,
                                     (red ? 1 : 0) + (green ? 2 : 0) + (blue ? 4 : 0) + (alpha ? 8 : 0));
}

void GR_3D_SetCulling(bool on) { GR_RenderStates().SetRenderState(eRS_CullMode, on ? 2 : 0); }

void GR_3D_SetHidden(bool on) {
    // The wish is kept even while 3D is off, so GR_RestoreStates can combine it with the 3D switch
    // again.
    GR_DrawState().zTest = on;
    GR_RenderStates().SetRenderState(eRS_ZEnable, GR_3D().enabled && on ? 1 : 0);
}

void GR_3D_SetLighting(bool on) { GR_RenderStates().SetRenderState(eRS_Lighting, on ? 1 : 0); }
void GR_3D_SetShading(bool smooth) { GR_RenderStates().SetRenderState(eRS_ShadeMode, smooth ? 2 : 1); }
void GR_3D_SetZWriteEnable(bool on) { GR_RenderStates().SetRenderState(eRS_ZWriteEnable, on ? 1 : 0); }
void GR_3D_SetPerspective(bool on) { GR_DrawState().perspective = on; }

void GR_SetAlphaTest(bool on) {
    // Without a device the request is dropped before it reaches the cache.
    if (GR_Device() == nullptr) return;
    GR_RenderStates().SetRenderState(eRS_AlphaTestEnable, on ? 1 : 0);
}
bool GR_GetAlphaTest() { return GR_RenderStates().GetRenderState(eRS_AlphaTestEnable) != 0; }
void GR_SetAlphaTestRef(int value) { GR_RenderStates().SetRenderState(eRS_AlphaRef, value); }
int GR_GetAlphaTestRef() { return GR_RenderStates().GetRenderState(eRS_AlphaRef); }

void GR_3D_SetFog(bool on, uint32_t colour, int start, int end) {
    for (;;) {
        GR_DrawState().fogEnabled = on;
        // Swaps red and blue and sets full alpha: 0x332211 becomes 0xFF112233.
        GR_DrawState().fogColour = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
        // Only the low 16 bits count, as a signed number: 40000 becomes -25536.
        GR_DrawState().fogStart = float(int16_t(start));
        GR_DrawState().fogEnd = float(int16_t(end));
        const DWORD raster = GR_GraphicsDevice().caps.RasterCaps;
        const bool table = (raster & D3DPRASTERCAPS_FOGTABLE) != 0;
        // Vertex fog is used only when the device lacks table fog.
        const bool vertex = !table && (raster & D3DPRASTERCAPS_FOGVERTEX) != 0;
        if (!on) {
            GR_RenderStates().SetRenderState(eRS_FogEnable, 0);
            return;
        }
        GR_RenderStates().SetRenderState(eRS_FogEnable, 1);
        if (table) {
            GR_RenderStates().SetRenderState(eRS_FogTableMode, 3);
        } else if (vertex) {
            GR_RenderStates().SetRenderState(eRS_FogVertexMode, 3);
            GR_RenderStates().SetRenderState(eRS_RangeFogEnable, 1);
        } else {
            // The second pass also stores fogEnabled as false and returns at the !on branch, so
            // the loop runs at most twice.
            on = false;  // no fog on this device: the same steps with fog off
            continue;
        }
        GR_RenderStates().SetRenderState(eRS_FogColour, int32_t(GR_DrawState().fogColour));
        GR_3D_UpdateFogRange();
        return;
    }
}

void GR_3D_UpdateFogRange() {
    float start = GR_DrawState().fogStart, end = GR_DrawState().fogEnd;
    // An orthographic projection takes the range as fractions of the depth span: near 1, far 101
    // and start 26 give 0.25. zFar must differ from zNear.
    if (GR_3D().orthographic) {
        const double n = GR_3D().zNear, f = GR_3D().zFar;
        start = float((double(start) - n) / (f - n));
        end = float((double(end) - n) / (f - n));
    }
    // The cache takes integers, so the float's bit pattern is passed, not its rounded value: 1.0f
    // goes as 0x3F800000.
    GR_RenderStates().SetRenderState(eRS_FogStart, FloatBits(start));
    GR_RenderStates().SetRenderState(eRS_FogEnd, FloatBits(end));
}

void GR_Texture_SetInterpolation(bool on) {
    for (int stage = 0; stage < kSamplerStages; ++stage) {
        GR_DrawState().interpolation[stage] = on ? 1 : 0;
        SetSamplerPair(stage, eSS_MagFilter, on);
    }
}

void GR_Texture_SetInterpolationExt(int stage, bool on) {
    // Guards the per-stage arrays; a stage out of range is ignored.
    if (stage < 0 || stage >= kSamplerStages) return;
    GR_DrawState().interpolation[stage] = on ? 1 : 0;
    SetSamplerPair(stage, eSS_MagFilter, on);
}

void GR_Texture_SetRepeat(bool on) {
    for (int stage = 0; stage < kSamplerStages; ++stage) {
        GR_DrawState().repeat[stage] = on ? 1 : 0;
        SetSamplerPair(stage, eSS_AddressU, on);
    }
}

void GR_Texture_SetRepeatExt(int stage, bool on) {
    if (stage < 0 || stage >= kSamplerStages) return;
    GR_DrawState().repeat[stage] = on ? 1 : 0;
    SetSamplerPair(stage, eSS_AddressU, on);
}

// Answers for stage 0 alone, whatever the Ext setters gave the other stages.
bool GR_Texture_GetInterpolation() { return GR_DrawState().interpolation[0] != 0; }
bool GR_Texture_GetRepeat() { return GR_DrawState().repeat[0] != 0; }

void GR_Texture_SetBlending(bool on) {
    // Flushed first so that draws already batched keep the old blending.
    GraphicsFlush();
    GR_D3D_SetTextureBlending(on);
}

void GR_RestoreStates() {
    if (GR_Device() == nullptr) return;
    Shader_ResetBaseTextureStage();
    GR_RenderStates().SetRenderState(eRS_AlphaBlendEnable, 1);
    GR_RenderStates().SetRenderState(eRS_ZEnable, GR_3D().enabled && GR_DrawState().zTest ? 1 : 0);
    // GR_3D_SetFog expects red in the low byte, so the stored colour is swapped back first.
    GR_3D_SetFog(GR_DrawState().fogEnabled,
                 ((GR_DrawState().fogColour & 0xFF) << 16) | (GR_DrawState().fogColour & 0xFF00) |
                     ((GR_DrawState().fogColour >> 16) & 0xFF),
                 int(GR_DrawState().fogStart), int(GR_DrawState().fogEnd));
    GR_D3D_SetTexture(0, nullptr);
    // Returns every stage to the start setting, not to the stored flags.
    GR_Texture_SetInterpolation(GR_GraphicsDevice().interpolateAtStart);
    GraphicsFlush();
    GR_D3D_SetTextureBlending(true);
    // Stage 0's repeat flag is spread to every stage.
    GR_Texture_SetRepeat(GR_DrawState().repeat[0] != 0);
    // Comes last so that it covers the values written above.
    GR_RenderStates().ForceAll();
}
