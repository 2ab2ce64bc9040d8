// Game shaders: the time to translate and make a shader pair, as start-up
// does for each shader of a game, and 10,000 sprites a frame drawn with a
// simple shader against the fixed-function path. Prints the compile time per
// shader and RATIO graphics.shader_vs_fixed <shader time / fixed-function time>.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_gl_hand.h"
#include "bench_timing.h"
#include "foundation/Console.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Shader_Main.h"
#include "graphics/Texture_Main.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/window/Window_Main.h"

namespace {

using bench::kH;
using bench::kW;
constexpr int kSprites = 10000, kFrames = 30, kCompiles = 5;

const char* const kVertex = R"(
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

const char* const kPixel = R"(
sampler2D wf_BaseTexture;
float4 tint;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
    float4 c = tex2D(wf_BaseTexture, uv) * col;
    float g = dot(c.rgb, float3(0.299, 0.587, 0.114));
    return float4(g, g, g, c.a) * tint;
}
)";

void Frame(CDeviceTexture* texture, const SGLFunctions& gl, CShader* shader) {
    GR_Start_Frame();
    Shader_Select(shader);
    if (shader != nullptr) {
        const double tint[4] = {1, 0.8, 0.6, 1};
        GR_Shader_SetUniformF(Shader_FindUniform(shader, "tint"), 4, tint);
    }
    for (int i = 0; i < kSprites; ++i) {
        auto* v = static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleList, texture, 24, 6));
        bench::QuadAt(i, v);
    }
    Shader_Select(nullptr);
    GR_End_Frame(false);
    gl.Finish();
}

}  // namespace

int main() {
    Console_Settings().headless = true;
    OS_SetHeadless(true);
    D3D_SetBackend(ED3DBackend::OpenGL);
    PlatformWindow* window = Window_Create("bench", kW, kH, WINDOW_HIDDEN);
    if (window == nullptr || !GR_D3D_Init(window, kW, kH, 0)) {
        std::fprintf(stderr, "bench_graphics_shader: no OpenGL device\n");
        return 1;
    }
    bench::HandBatch hand(16);  // its entry points, for glFinish
    if (!hand.Start()) return 1;

    SShaderEntry entry;
    entry.name = "bench";
    entry.type = 3;
    entry.sources[4] = kVertex;
    entry.sources[5] = kPixel;
    const double compile = Bench_Fastest(kCompiles, [&] { Shader_Load({entry}); });
    CShader* shader = Shader_Get(0);
    if (shader == nullptr || shader->hasError) {
        std::fprintf(stderr, "bench_graphics_shader: the shader did not compile\n");
        return 1;
    }
    std::printf("shader compile:    %.2f ms per shader (both halves)\n", compile * 1e3);

    std::vector<uint32_t> texels(32 * 32, 0xFF80C0FFu);
    CDeviceTexture* texture = GR_Texture_Get(GR_Texture_CreateFromPixels(32, 32, texels.data(), 32 * 32 * 4));
    Frame(texture, hand.gl, shader);  // links the program
    double fixed = 1e30, shaded = 1e30;
    for (int round = 0; round < 3; ++round) {
        fixed = std::min(fixed, Bench_Fastest(kFrames, [&] { Frame(texture, hand.gl, nullptr); }));
        shaded = std::min(shaded, Bench_Fastest(kFrames, [&] { Frame(texture, hand.gl, shader); }));
    }
    std::printf("fixed function:    %.0f sprites/s (%.3f ms a frame)\n", kSprites / fixed, fixed * 1e3);
    std::printf("simple shader:     %.0f sprites/s (%.3f ms a frame)\n", kSprites / shaded, shaded * 1e3);
    std::printf("RATIO graphics.shader_vs_fixed %.3f\n", shaded / fixed);
    Shader_Free();
    GR_Texture_Shutdown();
    GR_D3D_Shutdown();
    Window_Destroy(window);
    return 0;
}
