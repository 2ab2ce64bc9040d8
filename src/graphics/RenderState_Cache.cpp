// The render-state cache and the mapping of its states to the device.
#include "graphics/RenderState_Cache.h"

#include <bit>
#include <cstring>

#include "foundation/Buffer.h"
#include "graphics/Device_Main.h"
#include "graphics/Graphics_State.h"
#include "platform/d3d/D3D9.h"

namespace {

// The render-state cache and the drawing state values beside it.
struct SRenderStatePart final : public CGraphicsPart {
    // Holds render and sampler states in two copies, the wanted values and those last applied,
    // with one bit per state marking where something must be sent. The setters change only the
    // wanted copy and its bit; Apply walks the set bits, passes each value to the mapping
    // functions at the end and records it as applied. Those functions translate the engine's
    // numbers into Direct3D 9 ones and note a few results in the applied flags. The public dirty
    // word combines both masks and has to be refreshed whenever either changes.
    static constexpr EGraphicsPart kPart = EGraphicsPart::RenderStates;
    CRenderStateCache cache;
    SDrawStateValues values;
    SAppliedDeviceFlags applied;
};

}  // namespace

CRenderStateCache& GR_RenderStates() { return GR_Part<SRenderStatePart>().cache; }
SDrawStateValues& GR_DrawState() { return GR_Part<SRenderStatePart>().values; }
SAppliedDeviceFlags& GR_AppliedDeviceFlags() { return GR_Part<SRenderStatePart>().applied; }

namespace {

// Direct3D 9 takes fog start and end as floats packed into a DWORD, so the cache stores the bits
// and not a converted number: 1.0f is kept as 0x3F800000.
constexpr int32_t FloatBits(float f) { return std::bit_cast<int32_t>(f); }

// Indexed by ERenderState, so order and gaps must match the enum. Values are the engine's and
// still go through the mapping: the 8 for the stencil function lies outside 1..7 and so becomes
// D3DCMP_ALWAYS. Source blend 5 with destination blend 6 is ordinary alpha blending.
constexpr int32_t kRenderDefaults[kRenderStateCount] = {
    0,  // 0 none
    0,
    3,
    2,
    1,
    0,
    5,
    6,
    0,
    4,
    0,
    5,
    1,
    0,
    0,  // 14 none
    0,
    1,
    FloatBits(0.0f),
    FloatBits(1.0f),
    0,  // 19 none
    0,
    0,
    0,  // 22 none
    3,
    15,
    0,
    1,
    1,
    1,
    8,
    0,
    int32_t(0xFFFFFFFFu),
    int32_t(0xFFFFFFFFu),
};

// 33 states need 33 bits, one more than a 32-bit mask holds, hence the 64-bit words.
constexpr uint64_t kAllRender = (uint64_t(1) << kRenderStateCount) - 1;
// Shifting all ones down leaves the low 32 bits set here, and stays defined for a count of 64,
// where shifting a one up by 64 would not.
constexpr uint64_t kAllSampler = ~uint64_t(0) >> (64 - kSamplerStateCount);

}  // namespace

void CRenderStateCache::SetDefaults() {
    const int32_t keep = m_renderApplied[0];
    std::memcpy(m_renderApplied, kRenderDefaults, sizeof(m_renderApplied));
    m_renderApplied[0] = keep;
    std::memcpy(m_renderWanted, m_renderApplied, sizeof(m_renderWanted));
    // Nothing is sent here. The applied copy now equals the wanted one, so a comparison would find
    // no difference; the full mask is what makes the next Apply send the defaults.
    m_renderDirty = kAllRender;
    std::memset(m_samplerApplied, 0, sizeof(m_samplerApplied));
    // Zero means linear filtering and wrapped addressing in the sampler mapping.
    std::memset(m_samplerWanted, 0, sizeof(m_samplerWanted));
    dirty = m_renderDirty | m_samplerDirty;
    // The values beside the cache are reset too, so hidden-surface testing and perspective return
    // to on and fog to off.
    GR_DrawState() = SDrawStateValues{};
}

void CRenderStateCache::SetRenderState(int index, int32_t value) {
    // The test is against the wanted value: if that does not change, its pending bit needs no
    // change either. An index outside the table is ignored.
    if (index < 0 || index >= kRenderStateCount || m_renderWanted[index] == value) return;
    m_renderWanted[index] = value;
    const uint64_t bit = uint64_t(1) << index;
    // Going back to the applied value cancels the pending change. With 1 applied, setting 0 raises
    // the bit and setting 1 again clears it, so the device is not called at all.
    if (value != m_renderApplied[index])
        m_renderDirty |= bit;
    else
        m_renderDirty &= ~bit;
    dirty = m_renderDirty | m_samplerDirty;
}

void CRenderStateCache::SetSamplerState(int stage, int kind, int32_t value) {
    if (stage < 0 || stage >= kSamplerStages || kind < 0 || kind > 3) return;
    // Four kinds per stage in one flat index: stage 2, kind 1 is 9, which Apply splits again as 9
    // / 4 = 2 and 9 % 4 = 1.
    const int i = stage * 4 + kind;
    if (m_samplerWanted[i] == value) return;
    m_samplerWanted[i] = value;
    const uint64_t bit = uint64_t(1) << i;
    if (value != m_samplerApplied[i])
        m_samplerDirty |= bit;
    else
        m_samplerDirty &= ~bit;
    dirty = m_renderDirty | m_samplerDirty;
}

int32_t CRenderStateCache::GetRenderState(int index) const {
    // Returns what was last asked for, even if it has not reached the device. An index outside the
    // table reads as 0, which is also an ordinary value.
    return index >= 0 && index < kRenderStateCount ? m_renderWanted[index] : 0;
}

int32_t CRenderStateCache::GetSamplerState(int stage, int kind) const {
    if (stage < 0 || stage >= kSamplerStages || kind < 0 || kind > 3) return 0;
    return m_samplerWanted[stage * 4 + kind];
}

// There is one saved copy, so a second Save replaces the first and pairs cannot be nested. The
// values in SDrawStateValues are not part of it.
void CRenderStateCache::Save() {
    std::memcpy(m_renderSaved, m_renderWanted, sizeof(m_renderSaved));
    std::memcpy(m_samplerSaved, m_samplerWanted, sizeof(m_samplerSaved));
}

void CRenderStateCache::Restore() {
    // Going through the setters keeps the pending bits right, so only states that differ from the
    // applied ones will be sent. Before a first Save the saved copies are all zero.
    for (int i = 0; i < kRenderStateCount; ++i) SetRenderState(i, m_renderSaved[i]);
    for (int stage = 0; stage < kSamplerStages; ++stage)
        for (int kind = 0; kind < 4; ++kind) SetSamplerState(stage, kind, m_samplerSaved[stage * 4 + kind]);
}

void CRenderStateCache::Apply() {
    // Only the pending states, lowest first; most flushes find none.
    for (uint64_t pending = m_renderDirty; pending != 0; pending &= pending - 1) {
        const int i = std::countr_zero(pending);
        GR_D3D_ApplyRenderState(i, m_renderWanted[i]);
        // Recorded as applied even when the mapping found no device and sent nothing; ForceAll
        // sends such states again.
        m_renderApplied[i] = m_renderWanted[i];
    }
    m_renderDirty = 0;
    for (uint64_t pending = m_samplerDirty; pending != 0; pending &= pending - 1) {
        const int i = std::countr_zero(pending);
        GR_D3D_ApplySamplerState(i / 4, i % 4, m_samplerWanted[i]);
        m_samplerApplied[i] = m_samplerWanted[i];
    }
    m_samplerDirty = 0;
    dirty = 0;
}

// Sends every state whether or not the cache believes it is up to date. This is the way to bring
// the device back in line when its states changed without the cache, since Apply alone would skip
// them.
void CRenderStateCache::ForceAll() {
    m_renderDirty = kAllRender;
    m_samplerDirty = kAllSampler;
    dirty = m_renderDirty | m_samplerDirty;
    Apply();
}

int CRenderStateCache::Serialise(IBuffer* buffer) const {
    // Slot 0 holds no state, so writing starts at 1 and gives 32 values, the number returned; the
    // two must change together. The unused slots 14, 19 and 22 are written as well, and sampler
    // states are not.
    for (int i = 1; i < kRenderStateCount; ++i) {
        // The buffer is handed a double, which holds any 32-bit integer exactly.
        const double v = m_renderWanted[i];
        buffer->Write(eBuffer_S32, &v);
    }
    return 32;
}

// ---------------------------------------------------------------- device mapping

namespace {

// The comparison is signed and comes before the cast, so a negative value takes the fallback and
// does not turn into a huge DWORD.
DWORD Range(int32_t v, int lo, int hi, DWORD otherwise) { return v >= lo && v <= hi ? DWORD(v) : otherwise; }

}  // namespace

void GR_D3D_ApplyRenderState(int index, int32_t value) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr) return;
    D3DRENDERSTATETYPE state;
    // The raw value is the default; states whose case does not replace it, such as switches,
    // references, masks and fog distances, go through unchanged.
    DWORD v = DWORD(value);
    switch (index) {
        case eRS_ZEnable:
            state = D3DRS_ZENABLE;
            GR_AppliedDeviceFlags().zEnable = value != 0;
            break;
        case eRS_FillMode:
            state = D3DRS_FILLMODE;
            v = value == 1 ? D3DFILL_POINT : value == 2 ? D3DFILL_WIREFRAME : D3DFILL_SOLID;
            break;
        case eRS_ShadeMode:
            state = D3DRS_SHADEMODE;
            v = value == 1 ? D3DSHADE_FLAT : D3DSHADE_GOURAUD;
            break;
        case eRS_ZWriteEnable: state = D3DRS_ZWRITEENABLE; break;
        case eRS_AlphaTestEnable: state = D3DRS_ALPHATESTENABLE; break;
        case eRS_SrcBlend:
            state = D3DRS_SRCBLEND;
            // D3DBLEND_ZERO is 1, so 1 maps to itself through the fallback, as does anything
            // outside 2..17.
            v = Range(value, 2, 17, D3DBLEND_ZERO);
            break;
        case eRS_DestBlend:
            state = D3DRS_DESTBLEND;
            v = Range(value, 2, 17, D3DBLEND_ZERO);
            break;
        case eRS_CullMode:
            state = D3DRS_CULLMODE;
            // The engine counts 0 none, 1 clockwise, 2 counter-clockwise, one below Direct3D's own
            // numbers. The flag keeps the engine's value, not the device's.
            v = value == 1 ? D3DCULL_CW : value == 2 ? D3DCULL_CCW : D3DCULL_NONE;
            GR_AppliedDeviceFlags().cull = value;
            break;
        case eRS_ZFunc:
            state = D3DRS_ZFUNC;
            v = Range(value, 1, 7, D3DCMP_ALWAYS);
            break;
        case eRS_AlphaRef: state = D3DRS_ALPHAREF; break;
        case eRS_AlphaFunc:
            state = D3DRS_ALPHAFUNC;
            v = Range(value, 1, 7, D3DCMP_ALWAYS);
            break;
        case eRS_AlphaBlendEnable: state = D3DRS_ALPHABLENDENABLE; break;
        case eRS_FogEnable:
            state = D3DRS_FOGENABLE;
            GR_AppliedDeviceFlags().fog = value != 0;
            break;
        case eRS_FogColour: state = D3DRS_FOGCOLOR; break;
        case eRS_FogTableMode:
            state = D3DRS_FOGTABLEMODE;
            // D3DFOG_LINEAR is 3, just past the range, so 3 and unknown modes both give linear
            // fog.
            v = Range(value, 0, 2, D3DFOG_LINEAR);
            break;
        case eRS_FogStart: state = D3DRS_FOGSTART; break;
        case eRS_FogEnd: state = D3DRS_FOGEND; break;
        case eRS_RangeFogEnable: state = D3DRS_RANGEFOGENABLE; break;
        case eRS_Lighting:
            state = D3DRS_LIGHTING;
            GR_AppliedDeviceFlags().lighting = value != 0;
            break;
        case eRS_FogVertexMode:
            state = D3DRS_FOGVERTEXMODE;
            v = Range(value, 0, 2, D3DFOG_LINEAR);
            break;
        case eRS_ColourWriteEnable:
            state = D3DRS_COLORWRITEENABLE;
            // Direct3D 9 uses four bits here, one each for red, green, blue and alpha; higher ones
            // are dropped.
            v = DWORD(value) & 0xF;
            break;
        case eRS_StencilEnable: state = D3DRS_STENCILENABLE; break;
        case eRS_StencilFail:
            state = D3DRS_STENCILFAIL;
            // D3DSTENCILOP_KEEP is 1, so the default value 1 arrives here through the fallback.
            v = Range(value, 2, 8, D3DSTENCILOP_KEEP);
            break;
        case eRS_StencilZFail:
            state = D3DRS_STENCILZFAIL;
            v = Range(value, 2, 8, D3DSTENCILOP_KEEP);
            break;
        case eRS_StencilPass:
            state = D3DRS_STENCILPASS;
            v = Range(value, 2, 8, D3DSTENCILOP_KEEP);
            break;
        case eRS_StencilFunc:
            state = D3DRS_STENCILFUNC;
            v = Range(value, 1, 7, D3DCMP_ALWAYS);
            break;
        case eRS_StencilRef: state = D3DRS_STENCILREF; break;
        case eRS_StencilMask: state = D3DRS_STENCILMASK; break;
        case eRS_StencilWriteMask: state = D3DRS_STENCILWRITEMASK; break;
        default: return;  // 0, 14, 19 and 22 reach nothing
    }
    device->SetRenderState(state, v);
}

void GR_D3D_ApplySamplerState(int stage, int kind, int32_t value) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr || stage < 0 || stage >= kSamplerStages) return;
    // Each kind has two settings, so any non-zero value counts as point filtering or clamping. An
    // unknown kind does nothing.
    switch (kind) {
        case eSS_MagFilter:
            device->SetSamplerState(stage, D3DSAMP_MAGFILTER, value != 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR);
            break;
        case eSS_MinFilter:
            device->SetSamplerState(stage, D3DSAMP_MINFILTER, value != 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR);
            break;
        case eSS_AddressU:
            device->SetSamplerState(stage, D3DSAMP_ADDRESSU, value != 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
            break;
        case eSS_AddressV:
            device->SetSamplerState(stage, D3DSAMP_ADDRESSV, value != 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
            break;
        default: break;
    }
}
