// The fixed-function program of the OpenGL backend.
#include "platform/d3d/D3D9_GLProgram.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char* const kVertexSource = R"(#version 330 core
in vec4 aPosition;
in vec3 aNormal;
in vec4 aColour;
in vec4 aTexcoord;
uniform mat4 uWorldView;
uniform mat4 uView;
uniform mat4 uProj;
uniform bool uPretransformed;
uniform vec4 uViewport;        // x, y, width, height in pixels
uniform bool uHasColour;
uniform bool uHasNormal;
uniform bool uLighting;
uniform vec4 uAmbient;
uniform vec4 uMatDiffuse;
uniform vec4 uMatAmbient;
uniform vec4 uMatEmissive;
uniform int uLightCount;
uniform int uLightKind[8];     // 1 point, 3 directional
uniform vec4 uLightVec[8];     // eye-space position, or direction towards the light
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightAmbient[8];
uniform vec4 uLightAtt[8];     // range, constant, linear, quadratic
uniform bool uFog;
uniform bool uFogUseW;
uniform vec2 uFogRange;        // start, end
out vec4 vColour;
flat out vec4 vColourFlat;
out vec2 vTexcoord;
out float vFog;

void main() {
    // Vertex colours are 0xAARRGGBB words: their bytes arrive as b, g, r, a.
    vec4 diffuse = uHasColour ? aColour.bgra : vec4(1.0);
    vec4 clip;
    if (uPretransformed) {
        float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;
        vec2 ndc = vec2((aPosition.x - uViewport.x) / uViewport.z * 2.0 - 1.0,
                        1.0 - (aPosition.y - uViewport.y) / uViewport.w * 2.0);
        clip = vec4(ndc * w, aPosition.z * w, w);
        vFog = 1.0;
    } else {
        vec4 eye = uWorldView * vec4(aPosition.xyz, 1.0);
        clip = uProj * eye;
        if (uLighting) {
            vec3 n = uHasNormal ? normalize(mat3(uWorldView) * aNormal) : vec3(0.0);
            vec3 lit = uMatEmissive.rgb + uAmbient.rgb * uMatAmbient.rgb;
            vec4 matDiffuse = uHasColour ? diffuse : uMatDiffuse;
            for (int i = 0; i < uLightCount; ++i) {
                vec3 l;
                float att = 1.0;
                if (uLightKind[i] == 1) {
                    vec3 d = uLightVec[i].xyz - eye.xyz;
                    float dist = length(d);
                    l = dist > 0.0 ? d / dist : vec3(0.0);
                    if (dist > uLightAtt[i].x) att = 0.0;
                    else {
                        float k = uLightAtt[i].y + uLightAtt[i].z * dist + uLightAtt[i].w * dist * dist;
                        att = k > 0.0 ? 1.0 / k : 1.0;
                    }
                } else {
                    l = uLightVec[i].xyz;
                }
                lit += att * (uLightAmbient[i].rgb * uMatAmbient.rgb +
                              max(dot(n, l), 0.0) * uLightDiffuse[i].rgb * matDiffuse.rgb);
            }
            diffuse = vec4(clamp(lit, 0.0, 1.0), matDiffuse.a);
        }
        if (uFog) {
            float d = uFogUseW ? clip.w : (clip.w != 0.0 ? clip.z / clip.w : clip.z);
            float span = uFogRange.y - uFogRange.x;
            vFog = span != 0.0 ? clamp((uFogRange.y - d) / span, 0.0, 1.0) : (d < uFogRange.y ? 1.0 : 0.0);
        } else {
            vFog = 1.0;
        }
    }
    vColour = diffuse;
    vColourFlat = diffuse;
    vTexcoord = aTexcoord.xy;
    // The device's raster rules: pixel centres on whole coordinates (half a
    // pixel right and down), y growing downwards, depth 0..1.
    clip.x += clip.w / uViewport.z;
    clip.y = -clip.y + clip.w / uViewport.w;
    clip.z = 2.0 * clip.z - clip.w;
    gl_Position = clip;
}
)";

const char* const kFragmentSource = R"(#version 330 core
in vec4 vColour;
flat in vec4 vColourFlat;
in vec2 vTexcoord;
in float vFog;
uniform sampler2D uTex;
uniform bool uHasTex;
uniform ivec4 uStageOps[2];    // colour op, arg1, arg2, -; alpha op, arg1, arg2, -
uniform vec2 uAlphaTest;       // function (0 off), reference 0..255
uniform bool uFog;
uniform vec4 uFogColour;
uniform bool uFlat;
out vec4 fragColour;

vec4 Arg(int a, vec4 tex, vec4 diffuse) { return a == 2 ? tex : diffuse; }

vec4 Op(int op, vec4 a1, vec4 a2, vec4 diffuse) {
    if (op == 2) return a1;
    if (op == 3) return a2;
    if (op == 4) return a1 * a2;
    if (op == 5) return clamp(a1 * a2 * 2.0, 0.0, 1.0);
    if (op == 6) return clamp(a1 * a2 * 4.0, 0.0, 1.0);
    if (op == 7) return clamp(a1 + a2, 0.0, 1.0);
    return diffuse;
}

bool Pass(int f, float a, float r) {
    if (f == 1) return false;
    if (f == 2) return a < r;
    if (f == 3) return a == r;
    if (f == 4) return a <= r;
    if (f == 5) return a > r;
    if (f == 6) return a != r;
    if (f == 7) return a >= r;
    return true;
}

void main() {
    vec4 diffuse = uFlat ? vColourFlat : vColour;
    vec4 tex = uHasTex ? texture(uTex, vTexcoord) : vec4(1.0);
    ivec4 c = uStageOps[0];
    ivec4 a = uStageOps[1];
    vec3 rgb = Op(c.x, Arg(c.y, tex, diffuse), Arg(c.z, tex, diffuse), diffuse).rgb;
    float alpha = Op(a.x, Arg(a.y, tex, diffuse), Arg(a.z, tex, diffuse), diffuse).a;
    if (uAlphaTest.x != 0.0 && !Pass(int(uAlphaTest.x), floor(alpha * 255.0 + 0.5), uAlphaTest.y)) discard;
    if (uFog) rgb = mix(uFogColour.rgb, rgb, vFog);
    fragColour = vec4(rgb, alpha);
}
)";

const char* const kUniformNames[] = {
    "uWorldView", "uView", "uProj", "uPretransformed", "uViewport", "uHasColour", "uHasNormal", "uLighting",
    "uAmbient", "uMatDiffuse", "uMatAmbient", "uMatEmissive", "uLightCount", "uLightKind", "uLightVec",
    "uLightDiffuse", "uLightAmbient", "uLightAtt", "uFog", "uFogUseW", "uFogRange", "uFogColour", "uTex",
    "uHasTex", "uStageOps", "uAlphaTest", "uFlat",
};

GLuint Compile(const SGLFunctions& gl, GLenum kind, const char* source) {
    GLuint shader = gl.CreateShader(kind);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        gl.GetShaderInfoLog(shader, sizeof(log), nullptr, log);
        std::fprintf(stderr, "The device's shader did not compile: %s\n", log);
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

void Colour4(float out[4], D3DCOLOR c) {
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

float Bits(DWORD v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// p x M for a row vector (w = 1 or 0).
void Transform(const D3DMATRIX& m, const D3DVECTOR& v, float w, float out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + w * m.m[3][c];
}

void Multiply(D3DMATRIX* out, const D3DMATRIX& a, const D3DMATRIX& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
}

}  // namespace

bool CGLFixedProgram::Create(const SGLFunctions& gl) {
    GLuint vs = Compile(gl, GL_VERTEX_SHADER, kVertexSource);
    GLuint fs = Compile(gl, GL_FRAGMENT_SHADER, kFragmentSource);
    if (vs == 0 || fs == 0) return false;
    m_program = gl.CreateProgram();
    gl.AttachShader(m_program, vs);
    gl.AttachShader(m_program, fs);
    gl.BindAttribLocation(m_program, kAttrPosition, "aPosition");
    gl.BindAttribLocation(m_program, kAttrNormal, "aNormal");
    gl.BindAttribLocation(m_program, kAttrColour, "aColour");
    gl.BindAttribLocation(m_program, kAttrTexcoord, "aTexcoord");
    gl.BindFragDataLocation(m_program, 0, "fragColour");
    gl.LinkProgram(m_program);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(m_program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        gl.GetProgramInfoLog(m_program, sizeof(log), nullptr, log);
        std::fprintf(stderr, "The device's shader did not link: %s\n", log);
        return false;
    }
    for (int i = 0; i < kUniformCount; ++i) m_loc[i] = gl.GetUniformLocation(m_program, kUniformNames[i]);
    gl.UseProgram(m_program);
    gl.Uniform1i(m_loc[uTex], 0);
    return true;
}

void CGLFixedProgram::Destroy(const SGLFunctions& gl) {
    if (m_program != 0) gl.DeleteProgram(m_program);
    m_program = 0;
}

void CGLFixedProgram::Apply(const SGLFunctions& gl, const SD3DState& s, const SD3DVertexLayout& layout,
                            bool hasTexture) {
    gl.UseProgram(m_program);
    D3DMATRIX worldView;
    Multiply(&worldView, s.world, s.view);
    gl.UniformMatrix4fv(m_loc[uWorldView], 1, GL_FALSE, &worldView.m[0][0]);
    gl.UniformMatrix4fv(m_loc[uProj], 1, GL_FALSE, &s.proj.m[0][0]);
    gl.Uniform1i(m_loc[uPretransformed], layout.pretransformed ? 1 : 0);
    gl.Uniform4f(m_loc[uViewport], float(s.viewport.X), float(s.viewport.Y), float(s.viewport.Width),
                 float(s.viewport.Height));
    gl.Uniform1i(m_loc[uHasColour], layout.colour >= 0 ? 1 : 0);
    gl.Uniform1i(m_loc[uHasNormal], layout.normal >= 0 ? 1 : 0);

    const bool lighting = s.rs[D3DRS_LIGHTING] != 0 && !layout.pretransformed;
    gl.Uniform1i(m_loc[uLighting], lighting ? 1 : 0);
    if (lighting) {
        float v[4];
        Colour4(v, s.rs[D3DRS_AMBIENT]);
        gl.Uniform4fv(m_loc[uAmbient], 1, v);
        gl.Uniform4fv(m_loc[uMatDiffuse], 1, &s.material.Diffuse.r);
        gl.Uniform4fv(m_loc[uMatAmbient], 1, &s.material.Ambient.r);
        gl.Uniform4fv(m_loc[uMatEmissive], 1, &s.material.Emissive.r);
        GLint kinds[8] = {};
        float vecs[8][4] = {}, diffuse[8][4] = {}, ambient[8][4] = {}, att[8][4] = {};
        int n = 0;
        for (int i = 0; i < kD3DMaxLights; ++i) {
            if (!s.lightOn[i]) continue;
            const D3DLIGHT9& l = s.lights[i];
            kinds[n] = GLint(l.Type);
            if (l.Type == D3DLIGHT_DIRECTIONAL) {
                float d[3];
                Transform(s.view, l.Direction, 0.0f, d);
                const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                for (int k = 0; k < 3; ++k) vecs[n][k] = len > 0 ? -d[k] / len : 0.0f;
            } else {
                Transform(s.view, l.Position, 1.0f, vecs[n]);
            }
            std::memcpy(diffuse[n], &l.Diffuse, sizeof(float) * 4);
            std::memcpy(ambient[n], &l.Ambient, sizeof(float) * 4);
            att[n][0] = l.Range > 0 ? l.Range : 3.4e38f;
            att[n][1] = l.Attenuation0;
            att[n][2] = l.Attenuation1;
            att[n][3] = l.Attenuation2;
            ++n;
        }
        gl.Uniform1i(m_loc[uLightCount], n);
        gl.Uniform1iv(m_loc[uLightKind], 8, kinds);
        gl.Uniform4fv(m_loc[uLightVec], 8, &vecs[0][0]);
        gl.Uniform4fv(m_loc[uLightDiffuse], 8, &diffuse[0][0]);
        gl.Uniform4fv(m_loc[uLightAmbient], 8, &ambient[0][0]);
        gl.Uniform4fv(m_loc[uLightAtt], 8, &att[0][0]);
    }

    const bool fog = s.rs[D3DRS_FOGENABLE] != 0 && !layout.pretransformed &&
                     (s.rs[D3DRS_FOGTABLEMODE] == D3DFOG_LINEAR || s.rs[D3DRS_FOGVERTEXMODE] == D3DFOG_LINEAR);
    gl.Uniform1i(m_loc[uFog], fog ? 1 : 0);
    if (fog) {
        // Table fog on a perspective projection measures eye depth (w); on any
        // other projection the depth buffer's z.
        const bool perspective = s.proj.m[2][3] != 0.0f;
        gl.Uniform1i(m_loc[uFogUseW], (s.rs[D3DRS_FOGTABLEMODE] != D3DFOG_LINEAR || perspective) ? 1 : 0);
        gl.Uniform2f(m_loc[uFogRange], Bits(s.rs[D3DRS_FOGSTART]), Bits(s.rs[D3DRS_FOGEND]));
        float c[4];
        Colour4(c, s.rs[D3DRS_FOGCOLOR]);
        gl.Uniform4fv(m_loc[uFogColour], 1, c);
    }

    gl.Uniform1i(m_loc[uHasTex], hasTexture && layout.texcoord >= 0 ? 1 : 0);
    const DWORD* t = s.tss[0];
    const GLint ops[8] = {GLint(t[D3DTSS_COLOROP]), GLint(t[D3DTSS_COLORARG1]), GLint(t[D3DTSS_COLORARG2]), 0,
                          GLint(t[D3DTSS_ALPHAOP]), GLint(t[D3DTSS_ALPHAARG1]), GLint(t[D3DTSS_ALPHAARG2]), 0};
    gl.Uniform4iv(m_loc[uStageOps], 2, ops);
    const bool alphaTest = s.rs[D3DRS_ALPHATESTENABLE] != 0;
    gl.Uniform2f(m_loc[uAlphaTest], alphaTest ? float(s.rs[D3DRS_ALPHAFUNC]) : 0.0f,
                 float(s.rs[D3DRS_ALPHAREF] & 0xFF));
    gl.Uniform1i(m_loc[uFlat], s.rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? 1 : 0);
}
