// Draws 20,000 textured quads a frame through the vertex batch and the
// device layer, and the same quads through a minimal hand-written OpenGL
// batch (one buffer, one draw call) in the same context, and prints quads a
// second of each and RATIO graphics.batch_vs_gl <ours / hand-written>.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_timing.h"
#include "foundation/Console.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Texture_Main.h"
#include "platform/d3d/D3D9_GLFunctions.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/window/Window_Main.h"

namespace {

constexpr int kW = 640, kH = 480, kQuads = 20000, kFrames = 30;

void QuadAt(int i, SVertexPCT* v) {
    const float x = float((i * 37) % (kW - 8)), y = float((i * 91) % (kH - 8));
    const uint32_t c = 0xFFFFFFFFu;
    const SVertexPCT a{x, y, 0, c, 0, 0}, b{x + 8, y, 0, c, 1, 0}, d{x, y + 8, 0, c, 0, 1}, e{x + 8, y + 8, 0, c, 1, 1};
    v[0] = a, v[1] = b, v[2] = d, v[3] = b, v[4] = e, v[5] = d;
}

const char* const kVS = R"(#version 330 core
in vec3 aPos; in vec4 aColour; in vec2 aTex;
uniform vec2 uScale;
out vec4 vColour; out vec2 vTex;
void main() {
    gl_Position = vec4(aPos.x * uScale.x - 1.0, aPos.y * uScale.y - 1.0, 0.0, 1.0);
    vColour = aColour.bgra; vTex = aTex;
})";
const char* const kFS = R"(#version 330 core
in vec4 vColour; in vec2 vTex; uniform sampler2D uTex; out vec4 o;
void main() { o = texture(uTex, vTex) * vColour; })";

// The hand-written batch: one buffer, one program, one draw call a frame.
struct HandBatch {
    SGLFunctions gl;
    GLuint program = 0, vao = 0, vbo = 0, fbo = 0, target = 0, texture = 0;
    std::vector<SVertexPCT> vertices = std::vector<SVertexPCT>(size_t(kQuads) * 6);

    bool Start() {
        if (!gl.Load()) return false;
        auto compile = [&](GLenum kind, const char* src) {
            GLuint s = gl.CreateShader(kind);
            gl.ShaderSource(s, 1, &src, nullptr);
            gl.CompileShader(s);
            gl.AttachShader(program, s);
            gl.DeleteShader(s);
        };
        program = gl.CreateProgram();
        compile(GL_VERTEX_SHADER, kVS);
        compile(GL_FRAGMENT_SHADER, kFS);
        gl.BindAttribLocation(program, 0, "aPos");
        gl.BindAttribLocation(program, 1, "aColour");
        gl.BindAttribLocation(program, 2, "aTex");
        gl.LinkProgram(program);
        gl.GenVertexArrays(1, &vao);
        gl.GenBuffers(1, &vbo);
        gl.GenFramebuffers(1, &fbo);
        gl.GenRenderbuffers(1, &target);
        gl.BindRenderbuffer(GL_RENDERBUFFER, target);
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, kW, kH);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target);
        std::vector<uint32_t> texels(32 * 32, 0xFF80C0FFu);
        gl.GenTextures(1, &texture);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return gl.GetError() == GL_NO_ERROR;
    }

    void Frame() {
        for (int i = 0; i < kQuads; ++i) QuadAt(i, &vertices[size_t(i) * 6]);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        gl.Viewport(0, 0, kW, kH);
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_CULL_FACE);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.UseProgram(program);
        gl.Uniform2f(gl.GetUniformLocation(program, "uScale"), 2.0f / kW, 2.0f / kH);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.BindSampler(0, 0);
        gl.BindVertexArray(vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(SVertexPCT)), vertices.data(),
                      GL_STREAM_DRAW);
        gl.EnableVertexAttribArray(0);
        gl.EnableVertexAttribArray(1);
        gl.EnableVertexAttribArray(2);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(0));
        gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<void*>(12));
        gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(16));
        gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
        gl.Finish();
    }
};

void OurFrame(CDeviceTexture* texture, const SGLFunctions& gl) {
    GR_Start_Frame();
    for (int i = 0; i < kQuads; ++i) {
        auto* v = static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleList, texture, 24, 6));
        QuadAt(i, v);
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
        std::fprintf(stderr, "bench_graphics_batch: no OpenGL device\n");
        return 1;
    }
    HandBatch hand;
    if (!hand.Start()) {
        std::fprintf(stderr, "bench_graphics_batch: the hand-written batch could not start\n");
        return 1;
    }
    std::vector<uint32_t> texels(32 * 32, 0xFF80C0FFu);
    CDeviceTexture* texture = GR_Texture_Get(GR_Texture_CreateFromPixels(32, 32, texels.data(), 32 * 32 * 4));

    // Interleaved rounds, so that both see the same machine load.
    double ours = 1e30, handTime = 1e30;
    for (int round = 0; round < 3; ++round) {
        ours = std::min(ours, Bench_Fastest(kFrames, [&] { OurFrame(texture, hand.gl); }));
        handTime = std::min(handTime, Bench_Fastest(kFrames, [&] { hand.Frame(); }));
    }
    std::printf("vertex batch:      %.0f quads/s (%.3f ms a frame)\n", kQuads / ours, ours * 1e3);
    std::printf("hand-written GL:   %.0f quads/s (%.3f ms a frame)\n", kQuads / handTime, handTime * 1e3);
    std::printf("RATIO graphics.batch_vs_gl %.3f\n", handTime / ours);
    GR_Texture_Shutdown();
    GR_D3D_Shutdown();
    Window_Destroy(window);
    return 0;
}
