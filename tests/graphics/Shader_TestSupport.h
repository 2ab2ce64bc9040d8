// Shaders for tests: HLSL sources, and a shader table loaded from them that
// is emptied again at the end of the test.
#pragma once

#include <initializer_list>
#include <vector>

#include "Graphics_TestSupport.h"
#include "graphics/Shader_Main.h"

namespace wftest {

// Reads the standard matrices; passes colour and texture coordinates on.
inline const char* const kPassVertex = R"(
float4x4 wf_Matrices[5];
struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT main(VS_IN i) {
    VS_OUT o;
    o.pos = mul(wf_Matrices[4], float4(i.pos.xyz, 1.0));
    o.col = i.col;
    o.uv = i.uv;
    return o;
}
)";

inline const char* const kPassPixel = R"(
sampler2D wf_BaseTexture;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
    return tex2D(wf_BaseTexture, uv) * col;
}
)";

// Greyscale of the base texture times a tint, with the blue of stage 1's texture.
inline const char* const kGreyPixel = R"(
sampler2D wf_BaseTexture;
sampler2D overlay : register(s1);
float4 tint;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
    float4 c = tex2D(wf_BaseTexture, uv) * col;
    float g = dot(c.rgb, float3(0.299, 0.587, 0.114));
    return float4(g * tint.r, g * tint.g, tex2D(overlay, uv).b, c.a);
}
)";

struct SShaderSource {
    const char* name;
    const char* vertex;
    const char* pixel;
    uint32_t type = 3;
};

// Loads the shaders as the SHDR chunk would; empties the table at the end.
class ShaderTable {
public:
    explicit ShaderTable(std::initializer_list<SShaderSource> sources)
        : ShaderTable(std::vector<SShaderSource>(sources)) {}
    explicit ShaderTable(const std::vector<SShaderSource>& sources) {
        std::vector<SShaderEntry> entries;
        for (const SShaderSource& s : sources) {
            SShaderEntry e;
            e.name = s.name;
            e.type = s.type;
            e.sources[4] = s.vertex;
            e.sources[5] = s.pixel;
            entries.push_back(e);
        }
        Shader_Load(entries);
    }
    ~ShaderTable() { Shader_Free(); }
    ShaderTable(const ShaderTable&) = delete;
    ShaderTable& operator=(const ShaderTable&) = delete;
};

// An OpenGL device of 128 x 96 for drawing with shaders: Begin starts a frame
// cleared to black (false without a device), End selects no shader and ends
// the frame.
class ShaderFrame {
public:
    static constexpr int kW = 128, kH = 96;
    bool Begin() {
        if (!dev_.ok()) return false;
        GR_Start_Frame();
        GR_D3D_Clear(0x000000, 1, 0, 7);
        return true;
    }
    void End() {
        Shader_Select(nullptr);
        GR_End_Frame(true);
    }

private:
    LeakCheckPause pause_;
    GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
};

}  // namespace wftest
