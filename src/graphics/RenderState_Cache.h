// The render-state cache: drawing code sets wanted render and sampler states
// here; the vertex batch's flush sends the changed ones to the device, so a
// change always takes effect from the next batch on.
#pragma once

#include <cstdint>

class IBuffer;

enum ERenderState : int {
    eRS_None = 0,
    eRS_ZEnable = 1,
    eRS_FillMode = 2,
    eRS_ShadeMode = 3,
    eRS_ZWriteEnable = 4,
    eRS_AlphaTestEnable = 5,
    eRS_SrcBlend = 6,
    eRS_DestBlend = 7,
    eRS_CullMode = 8,
    eRS_ZFunc = 9,
    eRS_AlphaRef = 10,
    eRS_AlphaFunc = 11,
    eRS_AlphaBlendEnable = 12,
    eRS_FogEnable = 13,
    eRS_FogColour = 15,
    eRS_FogTableMode = 16,
    eRS_FogStart = 17,
    eRS_FogEnd = 18,
    eRS_RangeFogEnable = 20,
    eRS_Lighting = 21,
    eRS_FogVertexMode = 23,
    eRS_ColourWriteEnable = 24,
    eRS_StencilEnable = 25,
    eRS_StencilFail = 26,
    eRS_StencilZFail = 27,
    eRS_StencilPass = 28,
    eRS_StencilFunc = 29,
    eRS_StencilRef = 30,
    eRS_StencilMask = 31,
    eRS_StencilWriteMask = 32,
};
constexpr int kRenderStateCount = 33;

enum ESamplerState : int {
    eSS_MagFilter = 0,  // 0 linear, else point
    eSS_MinFilter = 1,
    eSS_AddressU = 2,  // 0 wrap, else clamp
    eSS_AddressV = 3,
};
constexpr int kSamplerStages = 8;
constexpr int kSamplerStateCount = kSamplerStages * 4;

class CRenderStateCache {
public:
    void SetDefaults();
    void SetRenderState(int index, int32_t value);
    void SetSamplerState(int stage, int kind, int32_t value);
    int32_t GetRenderState(int index) const;
    int32_t GetSamplerState(int stage, int kind) const;
    void Save();
    void Restore();
    void Apply();
    void ForceAll();
    int Serialise(IBuffer* buffer) const;

    // The word the vertex batch tests: non-zero while any state is pending.
    uint64_t dirty = 0;

private:
    uint64_t m_renderDirty = 0;
    int32_t m_renderApplied[kRenderStateCount] = {};
    int32_t m_renderWanted[kRenderStateCount] = {};
    uint64_t m_samplerDirty = 0;
    int32_t m_samplerApplied[kSamplerStateCount] = {};
    int32_t m_samplerWanted[kSamplerStateCount] = {};
    int32_t m_renderSaved[kRenderStateCount] = {};
    int32_t m_samplerSaved[kSamplerStateCount] = {};
};

CRenderStateCache& GR_RenderStates();

// Draw-state values kept beside the cache.
struct SDrawStateValues {
    bool zTest = true;  // the hidden-surface flag of the 3D state
    bool fogEnabled = false;
    uint32_t fogColour = 0;  // DeviceColour
    float fogStart = 0.0f;
    float fogEnd = 1.0f;
    bool perspective = true;  // read by the 2D view set-up
    uint8_t interpolation[kSamplerStages] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t repeat[kSamplerStages] = {};
};
SDrawStateValues& GR_DrawState();

// What the device layer recorded of the states it last sent (read by the
// debug overlay to save and restore around its own drawing).
struct SAppliedDeviceFlags {
    bool zEnable = false, fog = false, lighting = false;
    int cull = 0;
};
SAppliedDeviceFlags& GR_AppliedDeviceFlags();

// The mappings from the engine's states and values to the device's.
void GR_D3D_ApplyRenderState(int index, int32_t value);
void GR_D3D_ApplySamplerState(int stage, int kind, int32_t value);
