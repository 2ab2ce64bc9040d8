// A minimal hand-written OpenGL batch for the graphics benchmarks: one
// buffer, one program, one draw call a frame of 8 x 8 textured quads laid
// out by QuadAt, drawn into a framebuffer of its own in the current context.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/Batch_Main.h"
#include "platform/d3d/D3D9_GLFunctions.h"

namespace bench {

// Gives the benchmarks a baseline cost for drawing quads with bare GL calls. A quad's place
// depends only on its index, so the code being compared can draw the same quads. Start must
// succeed once, with the context current, before Frame, which reuses the objects it made. Frame
// rebuilds and uploads all vertices each time, so that work is part of the measured cost.
constexpr int kW = 640, kH = 480;

// The top-left corner of quad i.
inline float QuadX(int i) { return float((i * 37) % (kW - 8)); }
// Subtracting 8 keeps the whole quad inside the target: quad 20 gets x = 740 % 632 = 108 and y =
// 1820 % 472 = 404.
inline float QuadY(int i) { return float((i * 91) % (kH - 8)); }

// Writes six vertices, so v needs room for them; the triangles a-b-d and b-e-d share the diagonal
// b-d.
inline void QuadAt(int i, SVertexPCT* v) {
    const float x = QuadX(i), y = QuadY(i);
    const uint32_t c = 0xFFFFFFFFu;
    const SVertexPCT a{x, y, 0, c, 0, 0}, b{x + 8, y, 0, c, 1, 0}, d{x, y + 8, 0, c, 0, 1}, e{x + 8, y + 8, 0, c, 1, 1};
    v[0] = a, v[1] = b, v[2] = d, v[3] = b, v[4] = e, v[5] = d;
}

// With uScale at 2 / size, x = 0 maps to -1 and x = 640 to 1. The colour's bytes lie in memory as
// B, G, R, A, hence the swizzle.
inline const char* const kVS = R"(#version 330 core
in vec3 aPos; in vec4 aColour; in vec2 aTex;
uniform vec2 uScale;
out vec4 vColour; out vec2 vTex;
void main() {
    gl_Position = vec4(aPos.x * uScale.x - 1.0, aPos.y * uScale.y - 1.0, 0.0, 1.0);
    vColour = aColour.bgra; vTex = aTex;
})";
inline const char* const kFS = R"(#version 330 core
in vec4 vColour; in vec2 vTex; uniform sampler2D uTex; out vec4 o;
void main() { o = texture(uTex, vTex) * vColour; })";

// The hand-written batch: one buffer, one program, one draw call a frame.
struct HandBatch {
    SGLFunctions gl;
    GLuint program = 0, vao = 0, vbo = 0, fbo = 0, target = 0, texture = 0;
    int quads = 0;
    bool clearEachFrame = false;
    int side = 32;  // of the square texture
    std::vector<SVertexPCT> vertices;

    // `clear`: each frame starts by clearing the target, as a room's does.
    explicit HandBatch(int count, bool clear = false, int textureSize = 32)
        : quads(count), clearEachFrame(clear), side(textureSize), vertices(size_t(count) * 6) {}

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
        // Locations take effect only at linking, so they are bound first; Frame relies on 0, 1 and
        // 2.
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
        std::vector<uint32_t> texels(size_t(side) * side, 0xFF80C0FFu);
        gl.GenTextures(1, &texture);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        // The texture has one level, and the default minifying filter expects mipmaps, without
        // which it would be incomplete.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return gl.GetError() == GL_NO_ERROR;
    }

    void Frame() {
        for (int i = 0; i < quads; ++i) QuadAt(i, &vertices[size_t(i) * 6]);
        // The other renderer shares this context, so the state needed is set again each frame.
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        gl.Viewport(0, 0, kW, kH);
        if (clearEachFrame) {
            gl.ClearColor(0.75f, 0.75f, 0.75f, 1.0f);
            gl.Clear(GL_COLOR_BUFFER_BIT);
        }
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_CULL_FACE);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.UseProgram(program);
        gl.Uniform2f(gl.GetUniformLocation(program, "uScale"), 2.0f / kW, 2.0f / kH);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        // A sampler object left on unit 0 would override the texture's own filters.
        gl.BindSampler(0, 0);
        gl.BindVertexArray(vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(SVertexPCT)), vertices.data(),
                      GL_STREAM_DRAW);
        gl.EnableVertexAttribArray(0);
        gl.EnableVertexAttribArray(1);
        gl.EnableVertexAttribArray(2);
        // The 24-byte stride is 12 for position, 4 for colour and 8 for texture coordinates. Each
        // call records the buffer bound at that moment, so vbo must be bound before.
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(0));
        gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<void*>(12));
        gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(16));
        gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
        // Waits until the drawing is complete, so a timer around Frame covers it and not just the
        // queuing of commands.
        gl.Finish();
    }
};

}  // namespace bench
