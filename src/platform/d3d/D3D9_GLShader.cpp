// Shader pairs on OpenGL: linking, constant upload and the raster rules.
#include "platform/d3d/D3D9_GLShader.h"

#include <cstdio>
#include <cstring>

namespace {

// Follows the translated vertex text (and the carried registers' part, when
// the program carries): the device's raster rules, as the
// fixed-function program applies them (pixel centres on whole coordinates,
// y growing downwards, depth 0..1).
const char* const kVertexEpilogue = R"(
uniform vec2 wf_d3dPixel;
void main() {
#ifdef WF_CARRY
    wf_carry();
#endif
    wf_vertex_main();
    gl_Position.x += gl_Position.w * wf_d3dPixel.x;
    gl_Position.y = -gl_Position.y + gl_Position.w * wf_d3dPixel.y;
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
}
)";

// Follows the translated pixel text: the alpha test, which applies to pixel
// shaders as to the fixed-function work.
const char* const kPixelEpilogue = R"(
uniform int wf_d3dAlphaFunc;
uniform float wf_d3dAlphaRef;
void main() {
    wf_pixel_main();
    float a = floor(wf_FragColor0.a * 255.0 + 0.5);
    bool pass = true;
    if (wf_d3dAlphaFunc == 1) pass = false;
    else if (wf_d3dAlphaFunc == 2) pass = a < wf_d3dAlphaRef;
    else if (wf_d3dAlphaFunc == 3) pass = a == wf_d3dAlphaRef;
    else if (wf_d3dAlphaFunc == 4) pass = a <= wf_d3dAlphaRef;
    else if (wf_d3dAlphaFunc == 5) pass = a > wf_d3dAlphaRef;
    else if (wf_d3dAlphaFunc == 6) pass = a != wf_d3dAlphaRef;
    else if (wf_d3dAlphaFunc == 7) pass = a >= wf_d3dAlphaRef;
    if (!pass) discard;
}
)";

// The three strings compile as one source in the order text, carry, epilogue. The epilogue's main
// can therefore call functions that the first two define, and it sees the WF_CARRY macro when the
// carry part sets it; an empty carry adds nothing. On failure the driver's log goes to *message
// and the result is 0, otherwise the caller owns the shader.
GLuint CompileStage(const SGLFunctions& gl, GLenum kind, const std::string& text, const char* epilogue,
                    std::string* message, const std::string& carry = std::string()) {
    GLuint shader = gl.CreateShader(kind);
    const char* parts[3] = {text.c_str(), carry.c_str(), epilogue};
    gl.ShaderSource(shader, 3, parts, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl.GetShaderInfoLog(shader, sizeof(log), nullptr, log);
        std::fprintf(stderr, "A game shader did not compile on the device: %s\n", log);
        *message = log;
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// Writes a block's bytes from the register files of one stage.
void BuildBlock(const D3DShaderCode& code, const float (*f)[4], const int (*i)[4], const int* b,
                std::vector<uint8_t>& out) {
    // The vector is reused between builds, so it is zeroed as well as sized: gaps between slots
    // hold zeros, not bytes of an earlier block.
    out.assign(code.blockSize, 0);
    for (const D3DShaderSlot& slot : code.slots) {
        for (UINT r = 0; r < slot.count; ++r) {
            // Registers of a slot lie stride bytes apart: offset 32 and stride 16 put the third
            // register (r = 2) at byte 64. MakeShader has already refused slots that end beyond
            // blockSize.
            uint8_t* at = out.data() + slot.offset + size_t(r) * slot.stride;
            for (int c = 0; c < slot.components; ++c) {
                uint32_t word = 0;
                const UINT reg = slot.reg + r;
                if (slot.set == D3DXRS_FLOAT4) {
                    // The slot's kind picks the stored form: 0 a float, 1 an integer, other values
                    // a 0 or 1 flag. A register value of 2.75 is thus stored as 2.75, 2 or 1.
                    const float v = f[reg][c];
                    if (slot.kind == 0)
                        std::memcpy(&word, &v, 4);
                    else if (slot.kind == 1)
                        word = uint32_t(int32_t(v));
                    else
                        word = v != 0.0f ? 1u : 0u;
                } else if (slot.set == D3DXRS_INT4) {
                    const int v = i[reg][c];
                    if (slot.kind == 0) {
                        const float fv = float(v);
                        std::memcpy(&word, &fv, 4);
                    } else {
                        word = slot.kind == 1 ? uint32_t(v) : (v != 0 ? 1u : 0u);
                    }
                } else {
                    // A bool register holds a single value, so each component of the slot gets the
                    // same 0 or 1.
                    const int v = b[reg] != 0 ? 1 : 0;
                    if (slot.kind == 0) {
                        const float fv = float(v);
                        std::memcpy(&word, &fv, 4);
                    } else {
                        word = uint32_t(v);
                    }
                }
                std::memcpy(at + c * 4, &word, 4);
            }
        }
    }
}

}  // namespace

// The vertex text's part that hands the carried registers on: an input at
// each location the vertex shader leaves free (from 15 down to 4, above the
// device's fixed attributes) and a flat varying for the pixel text; false when too few are free.
bool CarryText(const D3DShaderCode& vertex, UINT registers, GLuint* at, std::string* text) {
    // With locations 0 and 15 taken and two registers asked for, 15 is skipped and at becomes {14,
    // 13}. The register number, not the location, names the varying, so the pixel text needs no
    // knowledge of where the inputs landed.
    UINT n = 0;
    std::string copies;
    for (int loc = 15; loc >= 4 && n < registers; --loc) {  // 0-3: the fixed attributes
        if ((vertex.inputLocations >> loc) & 1u) continue;
        at[n] = GLuint(loc);
        const std::string r = std::to_string(n);
        *text += "layout(location = " + std::to_string(loc) + ") in vec4 wf_carry" + r + ";\nflat out vec4 wf_carried" +
                 r + ";\n";
        copies += "    wf_carried" + r + " = wf_carry" + r + ";\n";
        ++n;
    }
    // Called from the epilogue's main, before the shader's own.
    *text += "void wf_carry()\n{\n" + copies + "}\n#define WF_CARRY\n";
    return n == registers;
}

// Looks the pair up by serials and links it on a miss. The returned pointer stays valid while
// other pairs are added, because std::map does not move its entries; only Forget and Destroy end
// it.
CGLShaderPrograms::SProgram* CGLShaderPrograms::Link(const SGLFunctions& gl, IDirect3DVertexShader9* vs,
                                                     IDirect3DPixelShader9* ps, bool carried) {
    const SKey key{vs->serial, ps->serial, carried};
    auto found = m_programs.find(key);
    if (found != m_programs.end()) return found->second.program != 0 ? &found->second : nullptr;
    SProgram& p = m_programs[key];  // a failed pair stays as program 0 and is not tried again
    std::string carry;
    const UINT registers = carried ? ps->code.carriedRegisters : 0;
    // The upper limit must be tested before CarryText runs, since that writes one entry of
    // carriedAt per register.
    if (carried && (registers == 0 || registers > kD3DMaxCarriedRegisters ||
                    !CarryText(vs->code, registers, p.carriedAt, &carry))) {
        p.log = "the shader's constants cannot be carried by its vertices";
        return nullptr;
    }
    GLuint v = CompileStage(gl, GL_VERTEX_SHADER, vs->code.glsl, kVertexEpilogue, &p.log, carry);
    // The pixel stage is not compiled once the vertex stage has failed, so p.log keeps the vertex
    // message.
    GLuint f = v != 0 ? CompileStage(gl, GL_FRAGMENT_SHADER, carried ? ps->code.carriedGlsl : ps->code.glsl,
                                     kPixelEpilogue, &p.log)
                      : 0;
    if (v == 0 || f == 0) {
        if (v != 0) gl.DeleteShader(v);
        return nullptr;
    }
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, v);
    gl.AttachShader(program, f);
    gl.LinkProgram(program);
    // OpenGL only marks attached shaders for deletion, so they go away together with the program
    // and need no tracking here.
    gl.DeleteShader(v);
    gl.DeleteShader(f);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl.GetProgramInfoLog(program, sizeof(log), nullptr, log);
        std::fprintf(stderr, "A game shader pair did not link on the device: %s\n", log);
        p.log = log;
        gl.DeleteProgram(program);
        return nullptr;
    }
    p.program = program;
    // Uniform1i below writes to the program in use, so this has to come before the sampler units
    // are set.
    gl.UseProgram(program);
    p.pixelLoc = gl.GetUniformLocation(program, "wf_d3dPixel");
    p.alphaFuncLoc = gl.GetUniformLocation(program, "wf_d3dAlphaFunc");
    p.alphaRefLoc = gl.GetUniformLocation(program, "wf_d3dAlphaRef");
    const D3DShaderCode* codes[2] = {&vs->code, &ps->code};
    for (int k = 0; k < 2; ++k) {
        for (const D3DShaderSampler& s : codes[k]->samplers) {
            const GLint loc = gl.GetUniformLocation(program, s.name.c_str());
            // A negative location means that the linked program does not use the sampler. The unit
            // must also fit the stage mask, where unit 3 sets bit 0x8.
            if (loc < 0 || s.unit >= kD3DMaxTextureStages) continue;
            gl.Uniform1i(loc, GLint(s.unit));
            p.stages |= 1u << s.unit;
        }
        if (codes[k]->block.empty()) continue;
        const GLuint index = gl.GetUniformBlockIndex(program, codes[k]->block.c_str());
        // A block absent from the linked program gets no buffer; blocks[k] stays 0 and Upload
        // passes over it.
        if (index == GL_INVALID_INDEX) continue;
        // The binding point is the stage number, 0 for vertex and 1 for pixel, and must match the
        // index Upload gives to BindBufferBase.
        gl.UniformBlockBinding(program, index, GLuint(k));
        gl.GenBuffers(1, &p.blocks[k]);
    }
    return &p;
}

void CGLShaderPrograms::Upload(const SGLFunctions& gl, SProgram& p, const SD3DState& s) {
    // Each stage's block is built again only when its registers were written.
    if (p.blocks[0] != 0 && p.uploaded[0] != s.constantsChanged[0]) {
        BuildBlock(s.vs->code, s.vsF, s.vsI, s.vsB, p.bytes);
        gl.BindBuffer(GL_UNIFORM_BUFFER, p.blocks[0]);
        // BufferData replaces the whole store, so draws already queued keep the constants they
        // were issued with.
        gl.BufferData(GL_UNIFORM_BUFFER, GLsizeiptr(p.bytes.size()), p.bytes.data(), GL_STREAM_DRAW);
    }
    if (p.blocks[1] != 0 && p.uploaded[1] != s.constantsChanged[1]) {
        BuildBlock(s.ps->code, s.psF, s.psI, s.psB, p.bytes);
        gl.BindBuffer(GL_UNIFORM_BUFFER, p.blocks[1]);
        gl.BufferData(GL_UNIFORM_BUFFER, GLsizeiptr(p.bytes.size()), p.bytes.data(), GL_STREAM_DRAW);
    }
    p.uploaded[0] = s.constantsChanged[0];
    p.uploaded[1] = s.constantsChanged[1];
    // The indexed binding points belong to the context, not the program, so they are set even when
    // nothing was uploaded: another pair's buffers may be bound there.
    for (GLuint k = 0; k < 2; ++k)
        if (p.blocks[k] != 0) gl.BindBufferBase(GL_UNIFORM_BUFFER, k, p.blocks[k]);
}

bool CGLShaderPrograms::Apply(const SGLFunctions& gl, const SD3DState& s, bool carried) {
    // Cleared first, so that after a failed link SampledStages gives 0 and CarriedLocations gives
    // null instead of the previous program's values.
    m_current = nullptr;
    SProgram* p = Link(gl, s.vs, s.ps, carried);
    if (p == nullptr) return false;
    gl.UseProgram(p->program);
    Upload(gl, *p, s);
    // Clip space is 2 units wide, so 1 / Width is half a pixel: at width 640 the shift is 1/640
    // where a pixel measures 2/640. The epilogue multiplies it by w to survive the perspective
    // divide.
    gl.Uniform2f(p->pixelLoc, 1.0f / float(s.viewport.Width), 1.0f / float(s.viewport.Height));
    // Functions 1 to 7 are the ones the epilogue tests. Anything else, or a disabled test, becomes
    // 0, which lets every pixel pass.
    const DWORD func = s.rs[D3DRS_ALPHATESTENABLE] != 0 && s.rs[D3DRS_ALPHAFUNC] >= 1 && s.rs[D3DRS_ALPHAFUNC] <= 7
                           ? s.rs[D3DRS_ALPHAFUNC]
                           : 0;
    gl.Uniform1i(p->alphaFuncLoc, GLint(func));
    // The epilogue compares on the 0..255 scale, so the reference is sent as its low byte without
    // division; an alpha of 0.5 is rounded to 128 there.
    gl.Uniform1f(p->alphaRefLoc, float(s.rs[D3DRS_ALPHAREF] & 0xFF));
    m_current = p;
    return true;
}

bool CGLShaderPrograms::Links(const SGLFunctions& gl, IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps,
                              std::string* log, bool carried) {
    if (Link(gl, vs, ps, carried) != nullptr) return true;
    // Link has left an entry for the failed pair, so this finds it and adds none. A repeated call
    // returns the stored message without compiling again.
    const SProgram& failed = m_programs[SKey{vs->serial, ps->serial, carried}];
    *log = failed.log.empty() ? "the device could not link the shaders" : failed.log;
    return false;
}

// One shader can be part of many pairs, so the whole map is walked. Both serials of the key are
// compared; they come from one counter per device, so a vertex and a pixel shader of a device do
// not share a number.
void CGLShaderPrograms::Forget(const SGLFunctions& gl, IDirect3DVertexShader9* shader) {
    for (auto it = m_programs.begin(); it != m_programs.end();) {
        if (std::get<0>(it->first) != shader->serial && std::get<1>(it->first) != shader->serial) {
            ++it;
            continue;
        }
        // The erase below would leave m_current pointing at a freed entry.
        if (&it->second == m_current) m_current = nullptr;
        if (it->second.program != 0) gl.DeleteProgram(it->second.program);
        // Names that are 0, for stages without a block, are ignored by DeleteBuffers.
        gl.DeleteBuffers(2, it->second.blocks);
        it = m_programs.erase(it);
    }
}

// Deleting the objects needs their OpenGL context to be current still.
void CGLShaderPrograms::Destroy(const SGLFunctions& gl) {
    for (auto& [key, p] : m_programs) {
        if (p.program != 0) gl.DeleteProgram(p.program);
        gl.DeleteBuffers(2, p.blocks);
    }
    m_programs.clear();
    m_current = nullptr;
}
