// Workers of the state builtins, and the restore of every cached state onto
// a new or reset device.
#include "graphics/RenderState_Workers.h"

#include <cstring>

#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Services.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/State3D_Main.h"
#include "graphics/Texture_Main.h"
#include "graphics/Shader_Main.h"

namespace {

int32_t FloatBits(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

void SetSamplerPair(int stage, int firstKind, bool on) {
    g_RenderStates.SetSamplerState(stage, firstKind, on ? 0 : 1);
    g_RenderStates.SetSamplerState(stage, firstKind + 1, on ? 0 : 1);
}

}  // namespace

void GR_SetBlendMode(int mode) {
    int source = 5, destination = 6;
    if (mode == 1) destination = 2;
    else if (mode == 2) destination = 4;
    else if (mode == 3) source = 1, destination = 4;
    g_RenderStates.SetRenderState(eRS_SrcBlend, source);
    g_RenderStates.SetRenderState(eRS_DestBlend, destination);
}

void GR_SetBlendModeExt(int source, int destination) {
    g_RenderStates.SetRenderState(eRS_SrcBlend, source);
    g_RenderStates.SetRenderState(eRS_DestBlend, destination);
}

void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
    g_RenderStates.SetRenderState(eRS_ColourWriteEnable, (red ? 1 : 0) + (green ? 2 : 0) + (blue ? 4 : 0) + (alpha ? 8 : 0));
}

void GR_3D_SetCulling(bool on) { g_RenderStates.SetRenderState(eRS_CullMode, on ? 2 : 0); }

void GR_3D_SetHidden(bool on) {
    g_DrawState.zTest = on;
    g_RenderStates.SetRenderState(eRS_ZEnable, g_3D.enabled && on ? 1 : 0);
}

void GR_3D_SetLighting(bool on) { g_RenderStates.SetRenderState(eRS_Lighting, on ? 1 : 0); }
void GR_3D_SetShading(bool smooth) { g_RenderStates.SetRenderState(eRS_ShadeMode, smooth ? 2 : 1); }
void GR_3D_SetZWriteEnable(bool on) { g_RenderStates.SetRenderState(eRS_ZWriteEnable, on ? 1 : 0); }
void GR_3D_SetPerspective(bool on) { g_DrawState.perspective = on; }

void GR_SetAlphaTest(bool on) {
    if (GR_Device() == nullptr) return;
    g_RenderStates.SetRenderState(eRS_AlphaTestEnable, on ? 1 : 0);
}
bool GR_GetAlphaTest() { return g_RenderStates.GetRenderState(eRS_AlphaTestEnable) != 0; }
void GR_SetAlphaTestRef(int value) { g_RenderStates.SetRenderState(eRS_AlphaRef, value); }
int GR_GetAlphaTestRef() { return g_RenderStates.GetRenderState(eRS_AlphaRef); }

void GR_3D_SetFog(bool on, uint32_t colour, int start, int end) {
    for (;;) {
        g_DrawState.fogEnabled = on;
        g_DrawState.fogColour = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
        g_DrawState.fogStart = float(int16_t(start));
        g_DrawState.fogEnd = float(int16_t(end));
        const DWORD raster = g_GraphicsDevice.caps.RasterCaps;
        const bool table = (raster & D3DPRASTERCAPS_FOGTABLE) != 0;
        const bool vertex = !table && (raster & D3DPRASTERCAPS_FOGVERTEX) != 0;
        if (!on) {
            g_RenderStates.SetRenderState(eRS_FogEnable, 0);
            return;
        }
        g_RenderStates.SetRenderState(eRS_FogEnable, 1);
        if (table) {
            g_RenderStates.SetRenderState(eRS_FogTableMode, 3);
        } else if (vertex) {
            g_RenderStates.SetRenderState(eRS_FogVertexMode, 3);
            g_RenderStates.SetRenderState(eRS_RangeFogEnable, 1);
        } else {
            on = false;  // no fog on this device: the same steps with fog off
            continue;
        }
        g_RenderStates.SetRenderState(eRS_FogColour, int32_t(g_DrawState.fogColour));
        GR_3D_UpdateFogRange();
        return;
    }
}

void GR_3D_UpdateFogRange() {
    float start = g_DrawState.fogStart, end = g_DrawState.fogEnd;
    if (g_3D.orthographic) {
        const double n = g_3D.zNear, f = g_3D.zFar;
        start = float((double(start) - n) / (f - n));
        end = float((double(end) - n) / (f - n));
    }
    g_RenderStates.SetRenderState(eRS_FogStart, FloatBits(start));
    g_RenderStates.SetRenderState(eRS_FogEnd, FloatBits(end));
}

void GR_Texture_SetInterpolation(bool on) {
    for (int stage = 0; stage < kSamplerStages; ++stage) {
        g_DrawState.interpolation[stage] = on ? 1 : 0;
        SetSamplerPair(stage, eSS_MagFilter, on);
    }
}

void GR_Texture_SetInterpolationExt(int stage, bool on) {
    if (stage < 0 || stage >= kSamplerStages) return;
    g_DrawState.interpolation[stage] = on ? 1 : 0;
    SetSamplerPair(stage, eSS_MagFilter, on);
}

void GR_Texture_SetRepeat(bool on) {
    for (int stage = 0; stage < kSamplerStages; ++stage) {
        g_DrawState.repeat[stage] = on ? 1 : 0;
        SetSamplerPair(stage, eSS_AddressU, on);
    }
}

void GR_Texture_SetRepeatExt(int stage, bool on) {
    if (stage < 0 || stage >= kSamplerStages) return;
    g_DrawState.repeat[stage] = on ? 1 : 0;
    SetSamplerPair(stage, eSS_AddressU, on);
}

bool GR_Texture_GetInterpolation() { return g_DrawState.interpolation[0] != 0; }
bool GR_Texture_GetRepeat() { return g_DrawState.repeat[0] != 0; }

void GR_Texture_SetBlending(bool on) {
    GraphicsFlush();
    GR_D3D_SetTextureBlending(on);
}

void GR_RestoreStates() {
    if (GR_Device() == nullptr) return;
    Shader_ResetBaseTextureStage();
    g_RenderStates.SetRenderState(eRS_AlphaBlendEnable, 1);
    g_RenderStates.SetRenderState(eRS_ZEnable, g_3D.enabled && g_DrawState.zTest ? 1 : 0);
    GR_3D_SetFog(g_DrawState.fogEnabled, ((g_DrawState.fogColour & 0xFF) << 16) | (g_DrawState.fogColour & 0xFF00) |
                                             ((g_DrawState.fogColour >> 16) & 0xFF),
                 int(g_DrawState.fogStart), int(g_DrawState.fogEnd));
    GR_D3D_SetTexture(0, nullptr);
    GR_Texture_SetInterpolation(g_GraphicsDevice.interpolateAtStart);
    GraphicsFlush();
    GR_D3D_SetTextureBlending(true);
    GR_Texture_SetRepeat(g_DrawState.repeat[0] != 0);
    g_RenderStates.ForceAll();
}
