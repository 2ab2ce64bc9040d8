// Game shaders: the time to translate and make a shader pair, as start-up
// does for each shader of a game; the first frame drawn with a new shader
// (where the driver's program is linked), apart; and 10,000 sprites a frame in
// 100 draw groups drawn with a simple shader against the same sprites through
// the fixed-function path. As in a game's draw events, each group selects the
// shader and resets it at its end, and each sprite sets the shader's uniform
// through shader_set_uniform_f before it draws (the group's tint: the same
// value for the sprites of a group, a new one for the next group). Prints
// RATIO graphics.shader_vs_fixed <shader time / fixed-function time>, and for
// scale the frame whose uniform takes a new value at every sprite.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_gl_hand.h"
#include "bench_timing.h"
#include "foundation/Console.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/Shader_Main.h"
#include "graphics/Texture_Main.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/window/Window_Main.h"
#include "script/Builtin_Functions.h"

namespace {

using bench::kH;
using bench::kW;
constexpr int kSprites = 10000, kGroups = 100, kFrames = 30, kCompiles = 5;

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

// shader_set_uniform_f as game code calls it: the uniform's index and four values.
const SBuiltinFunction* g_setUniform = nullptr;
void SetUniform(int uniform, double r, double g, double b, double a) {
    SValue args[5] = {};
    const double values[5] = {double(uniform), r, g, b, a};
    for (int i = 0; i < 5; ++i) SValue_SetReal(&args[i], values[i]);
    SValue result{};
    g_setUniform->routine(&result, nullptr, nullptr, 5, args);
}

// One frame of kSprites sprites in kGroups groups. With a shader, each group
// selects it and resets it at its end, and each sprite first sets the tint:
// the group's own, or (distinct) one of its own.
void Frame(CDeviceTexture* texture, const SGLFunctions& gl, CShader* shader, bool distinct = false) {
    const int tint = shader != nullptr ? Shader_FindUniform(shader, "tint") : -1;
    GR_Start_Frame();
    for (int g = 0, i = 0; g < kGroups; ++g) {
        if (shader != nullptr) Shader_Select(shader);
        for (int k = 0; k < kSprites / kGroups; ++k, ++i) {
            if (shader != nullptr) SetUniform(tint, 1, 0.8, (distinct ? i : g) % 7 / 7.0, 1);
            auto* v = static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleList, texture, 24, 6));
            bench::QuadAt(i, v);
        }
        if (shader != nullptr) Shader_Select(nullptr);
    }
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
    Code_Function_Clear();
    Shader_RegisterBuiltins();
    int setUniform = -1;
    Code_Function_Find("shader_set_uniform_f", &setUniform);
    g_setUniform = Code_Function_Get(setUniform);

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
    // The first frame with a freshly loaded shader makes the driver's program.
    const double first = Bench_Fastest(kCompiles, [&] {
        Shader_Load({entry});
        Frame(texture, hand.gl, Shader_Get(0));
    });
    shader = Shader_Get(0);
    std::printf("first frame with a new shader: %.2f ms (load, compile and link included)\n", first * 1e3);
    double fixed = 1e30, shaded = 1e30, distinct = 1e30;
    for (int round = 0; round < 3; ++round) {
        fixed = std::min(fixed, Bench_Fastest(kFrames, [&] { Frame(texture, hand.gl, nullptr); }));
        shaded = std::min(shaded, Bench_Fastest(kFrames, [&] { Frame(texture, hand.gl, shader); }));
    }
    distinct = Bench_Fastest(3, [&] { Frame(texture, hand.gl, shader, true); });
    std::printf("fixed function:    %.0f sprites/s (%.3f ms a frame)\n", kSprites / fixed, fixed * 1e3);
    std::printf("simple shader:     %.0f sprites/s (%.3f ms a frame)\n", kSprites / shaded, shaded * 1e3);
    std::printf("a new uniform value at every sprite: %.3f ms a frame (a draw call each)\n", distinct * 1e3);
    std::printf("RATIO graphics.shader_vs_fixed %.3f\n", shaded / fixed);
    Shader_Free();
    Code_Function_Clear();
    GR_Texture_Shutdown();
    GR_D3D_Shutdown();
    Window_Destroy(window);
    return 0;
}
