// The render-state cache and its device mapping.
#include <cstring>

#include "Graphics_TestSupport.h"
#include "graphics/RenderState_Workers.h"
#include "platform/d3d/D3D9_Device.h"

namespace {

using wftest::GraphicsDevice;

// Asks the device, not the cache, so it shows what was really sent.
DWORD DeviceState(D3DRENDERSTATETYPE s) {
    DWORD v = 0;
    GR_Device()->GetRenderState(s, &v);
    return v;
}

TEST(RenderStateCache, ReadsOutsideTheTablesAnswerZero) {
    CRenderStateCache cache;
    cache.SetDefaults();
    EXPECT_EQ(cache.GetRenderState(33), 0);
    EXPECT_EQ(cache.GetRenderState(-1), 0);
    // The first of these reads goes past the last stage (7), the second past the last state of a
    // stage (3).
    EXPECT_EQ(cache.GetSamplerState(8, 0), 0);
    EXPECT_EQ(cache.GetSamplerState(0, 4), 0);
    EXPECT_EQ(cache.GetRenderState(eRS_FillMode), 3);
    // -1 is all 32 bits set, a mask that lets everything through.
    EXPECT_EQ(cache.GetRenderState(eRS_StencilMask), -1);
    wftest::ResetGraphicsGlobals();
}

TEST(RenderStateCache, MappingsReachTheDevice) {
    GraphicsDevice dev(ED3DBackend::Null, 32, 32);
    ASSERT_TRUE(dev.ok());
    // Values the device knows pass through or are translated, while others fall back to a fixed
    // choice: fill mode 7 becomes solid, stencil operation 9 becomes keep. Cull modes are numbered
    // differently from Direct3D, where clockwise is 2 and not 1. For colour writes just the low
    // four bits count, so 0x35 is sent as 5.
    const struct {
        int index;
        int32_t value;
        D3DRENDERSTATETYPE state;
        DWORD sent;
    } cases[] = {
        {eRS_FillMode, 1, D3DRS_FILLMODE, D3DFILL_POINT},
        {eRS_FillMode, 7, D3DRS_FILLMODE, D3DFILL_SOLID},
        {eRS_ShadeMode, 1, D3DRS_SHADEMODE, D3DSHADE_FLAT},
        {eRS_SrcBlend, 1, D3DRS_SRCBLEND, D3DBLEND_ZERO},
        {eRS_SrcBlend, 18, D3DRS_SRCBLEND, D3DBLEND_ZERO},
        {eRS_DestBlend, 9, D3DRS_DESTBLEND, 9},
        {eRS_CullMode, 1, D3DRS_CULLMODE, D3DCULL_CW},
        {eRS_CullMode, 5, D3DRS_CULLMODE, D3DCULL_NONE},
        {eRS_ZFunc, 0, D3DRS_ZFUNC, D3DCMP_ALWAYS},
        {eRS_AlphaFunc, 7, D3DRS_ALPHAFUNC, 7},
        {eRS_FogTableMode, 5, D3DRS_FOGTABLEMODE, D3DFOG_LINEAR},
        {eRS_ColourWriteEnable, 0x35, D3DRS_COLORWRITEENABLE, 5},
        {eRS_StencilPass, 9, D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
        {eRS_StencilFail, 3, D3DRS_STENCILFAIL, 3},
    };
    for (const auto& c : cases) {
        GR_RenderStates().SetRenderState(c.index, c.value);
        // Setting a state only marks it as pending; without the flush the device would still hold
        // the value of an earlier case.
        GraphicsFlush();
        EXPECT_EQ(DeviceState(c.state), c.sent) << "state " << c.index << " value " << c.value;
    }
    GR_RenderStates().SetSamplerState(2, eSS_AddressV, 1);
    GR_RenderStates().SetSamplerState(2, eSS_MinFilter, 0);
    GraphicsFlush();
    // The applied flags keep the value as it was set, here the 5 of the last cull case, and not
    // the D3DCULL_NONE that was sent for it.
    EXPECT_TRUE(GR_AppliedDeviceFlags().cull == 5);
}

// Flushes that find nothing pending send nothing, and the states set after
// them all reach the device, the first and the last of each table among them.
TEST(RenderStateCache, StatesSetAfterQuietFlushesStillReachTheDevice) {
    GraphicsDevice dev(ED3DBackend::Null, 32, 32);
    ASSERT_TRUE(dev.ok());
    // Direct access to the device's own tables lets the test plant values the cache knows nothing
    // about.
    SD3DState& device = static_cast<CD3DDeviceImpl*>(GR_Device())->state;
    // Sends whatever is pending from creating the device, so that the flushes below have nothing
    // left to do.
    GraphicsFlush();
    device.rs[D3DRS_ZENABLE] = 9;  // a quiet flush must leave these alone
    device.samp[7][D3DSAMP_ADDRESSV] = 9;
    for (int i = 0; i < 3; ++i) GraphicsFlush();
    EXPECT_EQ(device.rs[D3DRS_ZENABLE], 9u);
    EXPECT_EQ(device.samp[7][D3DSAMP_ADDRESSV], 9u);

    CRenderStateCache& cache = GR_RenderStates();
    cache.SetRenderState(eRS_ZEnable, 1);
    cache.SetRenderState(eRS_CullMode, 2);
    cache.SetRenderState(eRS_StencilWriteMask, 0x5A);
    // Takes whichever of 0 and 1 is not the current value, since setting a state to what it
    // already holds would leave nothing pending and prove nothing.
    const int32_t mag = cache.GetSamplerState(0, eSS_MagFilter) == 0 ? 1 : 0;
    const int32_t wrapV = cache.GetSamplerState(7, eSS_AddressV) == 0 ? 1 : 0;
    cache.SetSamplerState(0, eSS_MagFilter, mag);
    cache.SetSamplerState(7, eSS_AddressV, wrapV);
    EXPECT_NE(cache.dirty, 0u);
    GraphicsFlush();
    EXPECT_EQ(cache.dirty, 0u);
    EXPECT_EQ(device.rs[D3DRS_ZENABLE], 1u);
    EXPECT_EQ(device.rs[D3DRS_CULLMODE], DWORD(D3DCULL_CCW));
    EXPECT_EQ(device.rs[D3DRS_STENCILWRITEMASK], 0x5Au);
    // For filters 0 means linear and anything else point; for addressing 0 means wrap and anything
    // else clamp.
    EXPECT_EQ(device.samp[0][D3DSAMP_MAGFILTER], DWORD(mag != 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR));
    EXPECT_EQ(device.samp[7][D3DSAMP_ADDRESSV], DWORD(wrapV != 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP));

    // Applied once: changed behind the cache's back, they stay changed.
    device.rs[D3DRS_STENCILWRITEMASK] = 3;
    GraphicsFlush();
    EXPECT_EQ(device.rs[D3DRS_STENCILWRITEMASK], 3u);
    // Setting back what was applied leaves nothing pending.
    cache.SetRenderState(eRS_CullMode, 1);
    // Pending is judged against the value last applied, not the one last set: 1 differs from the
    // applied 2, and going back to 2 takes the mark away again.
    cache.SetRenderState(eRS_CullMode, 2);
    EXPECT_EQ(cache.dirty, 0u);
}

TEST(RenderStateCache, UnsentStatesAndDefaults) {
    CRenderStateCache cache;
    cache.SetRenderState(0, 77);
    cache.Apply();
    cache.SetDefaults();
    EXPECT_EQ(cache.GetRenderState(0), 77);  // state 0 keeps its value
    cache.SetRenderState(14, 5);
    cache.SetRenderState(22, 6);
    EXPECT_EQ(cache.GetRenderState(14), 5);
    EXPECT_EQ(cache.GetRenderState(22), 6);
    cache.Apply();  // no device: nothing is sent, nothing breaks
    // Without a device Apply still counts the states as applied.
    EXPECT_EQ(cache.dirty, 0u);
    wftest::ResetGraphicsGlobals();
}

TEST(RenderStateCache, SaveAndRestore) {
    CRenderStateCache cache;
    cache.SetDefaults();
    cache.Apply();
    // Set after Apply and so still pending when saved: Save has to take the value that was set,
    // not the one last applied.
    cache.SetSamplerState(3, eSS_AddressU, 1);
    cache.Save();
    cache.SetRenderState(eRS_ZEnable, 1);
    cache.SetSamplerState(3, eSS_AddressU, 0);
    cache.Restore();
    EXPECT_EQ(cache.GetRenderState(eRS_ZEnable), 0);
    EXPECT_EQ(cache.GetSamplerState(3, eSS_AddressU), 1);
    wftest::ResetGraphicsGlobals();
}

TEST(RenderStateWorkers, BlendModesFogAndTextureSampling) {
    GraphicsDevice dev(ED3DBackend::Null, 32, 32);
    ASSERT_TRUE(dev.ok());
    // Each row is mode, source factor, destination factor. Mode 0 and the unknown 9 both give 5
    // and 6, source alpha and its inverse, which is ordinary alpha blending.
    const int modes[][3] = {{1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {0, 5, 6}, {9, 5, 6}};
    for (const auto& m : modes) {
        GR_SetBlendMode(m[0]);
        EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_SrcBlend), m[1]);
        EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_DestBlend), m[2]);
    }
    // Red, green, blue and alpha are bits 0 to 3, so red and blue make 1 + 4 = 5.
    GR_SetColourWriteEnable(true, false, true, false);
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_ColourWriteEnable), 5);

    // Table fog with the 2D orthographic projection: start and end in depth units.
    GR_3D_SetFog(true, 0x0000FF, 1, 32000);
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_FogEnable), 1);
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_FogTableMode), 3);
    EXPECT_EQ(uint32_t(GR_RenderStates().GetRenderState(eRS_FogColour)), 0xFFFF0000u);
    float start, end;
    // The cache stores whole numbers only, so fog distances lie in it as the bit pattern of a
    // float and are copied back byte by byte.
    int32_t bits = GR_RenderStates().GetRenderState(eRS_FogStart);
    std::memcpy(&start, &bits, 4);
    bits = GR_RenderStates().GetRenderState(eRS_FogEnd);
    std::memcpy(&end, &bits, 4);
    EXPECT_FLOAT_EQ(start, 0.0f);
    EXPECT_FLOAT_EQ(end, 1.0f);

    // A device with neither table nor vertex fog keeps fog off.
    GR_GraphicsDevice().caps.RasterCaps = 0;
    GR_3D_SetFog(true, 0, 0, 100);
    EXPECT_FALSE(GR_DrawState().fogEnabled);
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_FogEnable), 0);

    GR_Texture_SetInterpolationExt(9, true);  // ignored
    GR_Texture_SetInterpolationExt(2, false);
    // Interpolation off sets both filters of that stage to 1, which the device receives as point
    // sampling.
    EXPECT_EQ(GR_RenderStates().GetSamplerState(2, eSS_MagFilter), 1);
    EXPECT_EQ(GR_RenderStates().GetSamplerState(2, eSS_MinFilter), 1);
    GR_Texture_SetRepeat(true);
    EXPECT_TRUE(GR_Texture_GetRepeat());
    // Repeating is one setting for all stages, so it is checked on the last of them; 0 is wrap.
    EXPECT_EQ(GR_RenderStates().GetSamplerState(7, eSS_AddressV), 0);
}

}  // namespace
