// Pixel constants carried by the vertices: sprites with a tint each, set
// through shader_set_uniform_f, share one draw with a shader that can carry
// its constants, and draw the same pixels as with a twin shader that cannot
// (one draw a sprite through the constant registers). Shaders that cannot
// carry keep the present path, and the device holds carried draws to their
// buffers.
#include <string>
#include <vector>

#include "Graphics_TestSupport.h"
#include "Shader_TestSupport.h"
#include "builtins/Math_TestSupport.h"
#include "graphics/Graphics_Builtins.h"

namespace {

using wftest::ReadBackBuffer;

// The tint and the amount are float constants alone; the twin adds an array
// (all zero) that the vertices cannot carry, and the crowded vertex half
// takes every attribute location, leaving none to carry them in.
const char* const kTint = R"(
sampler2D wf_BaseTexture;
float4 tint;
float amount;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
    float4 c = tex2D(wf_BaseTexture, uv) * col;
    float g = dot(c.rgb, float3(0.299, 0.587, 0.114)) + 0.1;
    return float4(g * tint.r, g * tint.g, tint.b, c.a) * amount;
}
)";
const char* const kTwin = R"(
sampler2D wf_BaseTexture;
float4 tint;
float amount;
float4 keep[2];
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
    float4 c = tex2D(wf_BaseTexture, uv) * col;
    float g = dot(c.rgb, float3(0.299, 0.587, 0.114)) + 0.1;
    return float4(g * tint.r, g * tint.g, tint.b, c.a) * amount + keep[1];
}
)";

// One register, and its twin.
const char* const kSingle = R"(
sampler2D wf_BaseTexture;
float4 tint;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
    return tex2D(wf_BaseTexture, uv) * col * tint;
}
)";
const char* const kSingleTwin = R"(
sampler2D wf_BaseTexture;
float4 tint;
float4 keep[2];
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
    return tex2D(wf_BaseTexture, uv) * col * tint + keep[1];
}
)";

std::string CrowdedVertex() {
    std::string in, use;
    for (int i = 1; i <= 12; ++i) {
        in += " float4 t" + std::to_string(i) + " : TEXCOORD" + std::to_string(i) + ";";
        use += " + i.t" + std::to_string(i) + " * 0.0";
    }
    return "float4x4 wf_Matrices[5];\n"
           "struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0;" +
           in +
           " };\n"
           "struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };\n"
           "VS_OUT main(VS_IN i) { VS_OUT o; o.pos = mul(wf_Matrices[4], float4(i.pos.xyz, 1.0))" +
           use + "; o.col = i.col; o.uv = i.uv; return o; }\n";
}

class CarriedConstants : public MathBuiltins {
protected:
    static constexpr int kW = wftest::ShaderFrame::kW;
    wftest::ShaderFrame frame_;
    void SetUp() override {
        Shader_RegisterBuiltins();
        ASSERT_TRUE(frame_.Begin()) << "no OpenGL 3.3 device under the offscreen driver";
    }
    void TearDown() override { frame_.End(); }
    void Quad(CDeviceTexture* t, float x, float y) {
        auto* v = static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleList, t, 24, 6));
        const SVertexPCT a{x, y, 0, 0xFFFFFFFFu, 0, 0}, b{x + 8, y, 0, 0xFFFFFFFFu, 1, 0},
            c{x, y + 8, 0, 0xFFFFFFFFu, 0, 1}, d{x + 8, y + 8, 0, 0xFFFFFFFFu, 1, 1};
        v[0] = a, v[1] = b, v[2] = c, v[3] = b, v[4] = d, v[5] = c;
    }
};

TEST_F(CarriedConstants, SpritesWithATintEachShareADrawAndKeepTheirPixels) {
    const std::string crowded = CrowdedVertex();
    wftest::ShaderTable table({{"single", wftest::kPassVertex, kSingle},
                               {"single twin", wftest::kPassVertex, kSingleTwin},
                               {"tint", wftest::kPassVertex, kTint},
                               {"twin", wftest::kPassVertex, kTwin},
                               {"crowded", crowded.c_str(), kTint}});
    std::vector<uint32_t> texels(64);
    for (int i = 0; i < 64; ++i) texels[size_t(i)] = 0xFF000000u | uint32_t(i * 4) << 16 | uint32_t(255 - i * 3) << 8;
    const int texture = GR_Texture_CreateFromPixels(8, 8, texels.data(), 256);
    CDeviceTexture* t = GR_Texture_Get(texture);
    // The rows share the batch's buffers: the one-register row's carried
    // values are made again for two registers in the same frame.
    const struct {
        const char* shader;
        int carried;  // registers its vertices carry
        int draws;    // for the row of 16 sprites
        int sameAs;   // the row it draws the same as, or -1
    } rows[] = {
        {"single", 1, 1, -1}, {"single twin", 0, 16, 0}, {"tint", 2, 1, -1}, {"twin", 0, 16, 2}, {"crowded", 0, 16, 2}};
    int y = 0;
    for (const auto& row : rows) {
        const int id = Shader_FindByName(row.shader);
        ASSERT_FALSE(Shader_Get(id)->hasError) << row.shader << ": " << Shader_Get(id)->error;
        Call("shader_set", {id});
        const int tint = int(Real("shader_get_uniform", {id, "tint"}));
        const int amount = int(Real("shader_get_uniform", {id, "amount"}));
        if (amount >= 0) Call("shader_set_uniform_f", {amount, 0.75});
        GraphicsFlush();
        const int before = GR_BatchStats().drawCalls;
        for (int i = 0; i < 16; ++i) {
            Call("shader_set_uniform_f", {tint, i / 15.0, 1 - i / 15.0, 0.5, 1});
            if (i == 8 && amount >= 0) Call("shader_set_uniform_f", {amount, 1.0});
            Quad(t, float(i * 8), float(y));
        }
        GraphicsFlush();
        EXPECT_EQ(Shader_CarriedRegisters(), row.carried) << row.shader;
        EXPECT_EQ(GR_BatchStats().drawCalls - before, row.draws) << row.shader;
        Call("shader_reset", {});
        y += 16;
    }
    const auto p = ReadBackBuffer();
    for (int r = 0; r < 5; ++r) {
        if (rows[r].sameAs < 0) {
            for (int i = 1; i < 16; ++i)
                EXPECT_NE(p[size_t(16 * r + 4) * kW + i * 8 + 4], p[size_t(16 * r + 4) * kW + i * 8 - 4])
                    << rows[r].shader << " " << i;
            continue;
        }
        int differ = 0;
        for (int yy = 0; yy < 8; ++yy)
            for (int x = 0; x < kW; ++x)
                differ += p[size_t(16 * rows[r].sameAs + yy) * kW + x] != p[size_t(16 * r + yy) * kW + x];
        EXPECT_EQ(differ, 0) << rows[r].shader;
    }
    EXPECT_EQ(NewErrors(), "");
    GR_Texture_Free(texture);
}

// The device holds a draw to the carried values it was given: a register
// count past the limit is refused, and a draw whose vertices' values would
// lie past the end of their buffer (or in a locked one) is not made; a pair
// whose pixel shader has no carried form does not link one.
TEST_F(CarriedConstants, TheDeviceChecksWhatTheCarriedValuesCover) {
    wftest::ShaderTable table({{"tint", wftest::kPassVertex, kTint}, {"twin", wftest::kPassVertex, kTwin}});
    IDirect3DDevice9* device = GR_Device();
    SShaderProgram* tint = Shader_Get(Shader_FindByName("tint"))->program;
    SShaderProgram* twin = Shader_Get(Shader_FindByName("twin"))->program;
    ASSERT_TRUE(tint != nullptr && twin != nullptr);
    EXPECT_EQ(device->CheckCarriedPair(tint->vertexShader, tint->pixelShader, nullptr), D3D_OK);
    std::string log;
    EXPECT_EQ(device->CheckCarriedPair(twin->vertexShader, twin->pixelShader, &log), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CheckCarriedPair(nullptr, tint->pixelShader, nullptr), D3DERR_INVALIDCALL);

    constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    IDirect3DVertexBuffer9 *vertices = nullptr, *carried = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(24 * 12, D3DUSAGE_DYNAMIC, kFvf, D3DPOOL_SYSTEMMEM, &vertices, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(32 * 6, D3DUSAGE_DYNAMIC, 0, D3DPOOL_SYSTEMMEM, &carried, nullptr), D3D_OK);
    EXPECT_EQ(device->SetCarriedConstants(carried, kD3DMaxCarriedRegisters + 1), D3DERR_INVALIDCALL);
    device->SetVertexShader(tint->vertexShader);
    device->SetPixelShader(tint->pixelShader);
    device->SetFVF(kFvf);
    const struct {
        UINT offset, registers;
        HRESULT result;
        const char* what;
    } cases[] = {
        {0, 2, D3D_OK, "six vertices of two registers: the whole buffer"},
        {0, 1, D3D_OK, "one register"},
        {24 * 6, 1, D3D_OK, "vertices 6 to 11 of one register"},
        {24 * 6, 2, D3DERR_INVALIDCALL, "vertices 6 to 11 of two registers: past the end"},
        {24 * 6 + 4, 1, D3DERR_INVALIDCALL, "a stream offset between two vertices"},
    };
    for (const auto& c : cases) {
        device->SetStreamSource(0, vertices, c.offset, 24);
        ASSERT_EQ(device->SetCarriedConstants(carried, c.registers), D3D_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), c.result) << c.what;
    }
    void* data = nullptr;
    ASSERT_EQ(carried->Lock(0, 0, &data, 0), D3D_OK);
    device->SetStreamSource(0, vertices, 0, 24);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL) << "a locked buffer";
    carried->Unlock();
    device->SetCarriedConstants(nullptr, 0);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4), D3D_OK) << "no carried values: the registers";
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    vertices->Release();
    carried->Release();
}

}  // namespace
