// Game shaders: the time to translate and make a shader pair, as start-up
// does for each shader of a game; the first frame drawn with a new shader
// (where the driver's program is linked), apart; and frames of 10,000
// sprites in 100 draw groups drawn with a simple shader against the same
// frames through the fixed-function path. Every frame, on every side, is
// cleared, draws the same sprites with the same texture, and is presented.
// As in a game's draw events, the shader sides select the shader at the start
// of each group and reset it at its end, and set the shader's uniform through
// shader_set_uniform_f before each sprite:
//   RATIO graphics.shader_vs_fixed          shader / fixed function, the
//       uniform given the group's tint (the same value for the sprites of a
//       group, a new one at the next group);
//   RATIO graphics.shader_uniform_vs_fixed  shader / fixed function, the
//       uniform given a new value at every sprite (a tint of its own).
// With --side=fixed|group|sprite --frames=N it draws N frames of that side
// alone and prints nothing else, for instruction counts (callgrind) and
// system calls (strace) of one side.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

enum class ESide { Fixed, Group, Sprite };

// One frame of kSprites sprites in kGroups groups, cleared and presented.
// With a shader, each group selects it and resets it at its end, and each
// sprite first sets the tint: the group's own (Group), or one of its own
// (Sprite).
void Frame(CDeviceTexture* texture, const SGLFunctions& gl, CShader* shader, ESide side) {
    const bool shaded = side != ESide::Fixed && shader != nullptr;
    const int tint = shaded ? Shader_FindUniform(shader, "tint") : -1;
    GR_Start_Frame();
    GR_D3D_Clear(0x000000, 1, 0, 7);
    for (int g = 0, i = 0; g < kGroups; ++g) {
        if (shaded) Shader_Select(shader);
        for (int k = 0; k < kSprites / kGroups; ++k, ++i) {
            if (shaded) SetUniform(tint, 1, 0.8, (side == ESide::Sprite ? i : g) % 7 / 7.0, 1);
            auto* v = static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleList, texture, 24, 6));
            bench::QuadAt(i, v);
        }
        if (shaded) Shader_Select(nullptr);
    }
    GR_End_Frame(true);
    gl.Finish();
}

// --side=... --frames=N: the side and the frame count to draw alone, or -1.
int SideArgument(int argc, char** argv, ESide* side) {
    int frames = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--side=fixed")
            *side = ESide::Fixed;
        else if (a == "--side=group")
            *side = ESide::Group;
        else if (a == "--side=sprite")
            *side = ESide::Sprite;
        else if (a.rfind("--frames=", 0) == 0)
            frames = std::atoi(a.c_str() + 9);
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    ESide alone = ESide::Fixed;
    const int aloneFrames = SideArgument(argc, argv, &alone);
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
    std::vector<uint32_t> texels(32 * 32, 0xFF80C0FFu);
    CDeviceTexture* texture = GR_Texture_Get(GR_Texture_CreateFromPixels(32, 32, texels.data(), 32 * 32 * 4));
    if (aloneFrames >= 0) {
        Shader_Load({entry});
        CShader* shader = Shader_Get(0);
        if (shader == nullptr || shader->hasError) return 1;
        Frame(texture, hand.gl, shader, alone);  // the driver's program made before the count starts
        for (int f = 0; f < aloneFrames; ++f) Frame(texture, hand.gl, shader, alone);
    } else {
        const double compile = Bench_Fastest(kCompiles, [&] { Shader_Load({entry}); });
        CShader* shader = Shader_Get(0);
        if (shader == nullptr || shader->hasError) {
            std::fprintf(stderr, "bench_graphics_shader: the shader did not compile\n");
            return 1;
        }
        std::printf("shader compile:    %.2f ms per shader (both halves)\n", compile * 1e3);
        // The first frame with a freshly loaded shader makes the driver's program.
        const double first = Bench_Fastest(kCompiles, [&] {
            Shader_Load({entry});
            Frame(texture, hand.gl, Shader_Get(0), ESide::Group);
        });
        shader = Shader_Get(0);
        std::printf("first frame with a new shader: %.2f ms (load, compile and link included)\n", first * 1e3);
        double fixed = 1e30, group = 1e30, sprite = 1e30;
        for (int round = 0; round < 3; ++round) {
            fixed = std::min(fixed, Bench_Fastest(kFrames, [&] { Frame(texture, hand.gl, shader, ESide::Fixed); }));
            group = std::min(group, Bench_Fastest(kFrames, [&] { Frame(texture, hand.gl, shader, ESide::Group); }));
            sprite = std::min(sprite, Bench_Fastest(kFrames, [&] { Frame(texture, hand.gl, shader, ESide::Sprite); }));
        }
        std::printf("fixed function:    %.0f sprites/s (%.3f ms a frame)\n", kSprites / fixed, fixed * 1e3);
        std::printf("shader, a tint a group:  %.0f sprites/s (%.3f ms a frame)\n", kSprites / group, group * 1e3);
        std::printf("shader, a tint a sprite: %.0f sprites/s (%.3f ms a frame)\n", kSprites / sprite, sprite * 1e3);
        // Both sides: the same cleared and presented frames of the same sprites.
        std::printf("RATIO graphics.shader_vs_fixed %.3f\n", group / fixed);
        std::printf("RATIO graphics.shader_uniform_vs_fixed %.3f\n", sprite / fixed);
    }
    Shader_Free();
    Code_Function_Clear();
    GR_Texture_Shutdown();
    GR_D3D_Shutdown();
    Window_Destroy(window);
    return 0;
}
