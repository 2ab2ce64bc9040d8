// The fixed-function program of the OpenGL backend.
#include "platform/d3d/D3D9_GLProgram.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The program is specialised by the states that decide what it computes
// (defined in front of the source), so that a plain textured quad runs no
// code for lighting, fog, alpha tests or unused stage operations.
const char* const kVertexSource = R"(
in vec4 aPosition;
in vec3 aNormal;
in vec4 aColour;
in vec4 aTexcoord;
uniform mat4 uWorldView;
uniform mat4 uProj;
uniform vec4 uViewport;        // x, y, width, height in pixels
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
uniform bool uFogUseW;
uniform vec2 uFogRange;        // start, end
out vec4 vColour;
flat out vec4 vColourFlat;
out vec2 vTexcoord;
out float vFog;

void main() {
    // Vertex colours are 0xAARRGGBB words: their bytes arrive as b, g, r, a.
#if HAS_COLOUR
    vec4 diffuse = aColour.bgra;
#else
    vec4 diffuse = vec4(1.0);
#endif
    vec4 clip;
    vFog = 1.0;
#if PRETRANSFORMED
    float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;
    vec2 ndc = vec2((aPosition.x - uViewport.x) / uViewport.z * 2.0 - 1.0,
                    1.0 - (aPosition.y - uViewport.y) / uViewport.w * 2.0);
    clip = vec4(ndc * w, aPosition.z * w, w);
#else
    vec4 eye = uWorldView * vec4(aPosition.xyz, 1.0);
    clip = uProj * eye;
#if LIGHTING
#if HAS_NORMAL
    vec3 n = normalize(mat3(uWorldView) * aNormal);
#else
    vec3 n = vec3(0.0);
#endif
    vec3 lit = uMatEmissive.rgb + uAmbient.rgb * uMatAmbient.rgb;
#if HAS_COLOUR
    vec4 matDiffuse = diffuse;
#else
    vec4 matDiffuse = uMatDiffuse;
#endif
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
#endif
#if FOG
    float d = uFogUseW ? clip.w : (clip.w != 0.0 ? clip.z / clip.w : clip.z);
    float span = uFogRange.y - uFogRange.x;
    vFog = span != 0.0 ? clamp((uFogRange.y - d) / span, 0.0, 1.0) : (d < uFogRange.y ? 1.0 : 0.0);
#endif
#endif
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

// Combines texture and diffuse colour, then runs the alpha test, then fog. The test works in whole
// 0..255 steps: alpha 0.5 gives floor(127.5 + 0.5) = 128, so an equality test against 128 can
// succeed. Fog mixes only rgb, so the alpha that was tested is also the alpha written.
const char* const kFragmentSource = R"(
in vec4 vColour;
flat in vec4 vColourFlat;
in vec2 vTexcoord;
in float vFog;
uniform sampler2D uTex;
uniform float uAlphaRef;       // 0..255
uniform vec4 uFogColour;
out vec4 fragColour;

// An argument: bits 0-1 select the texture (2) or the diffuse colour, bit 2
// asks for one minus it.
vec4 Arg(int a, vec4 tex, vec4 diffuse) {
    vec4 v = (a & 3) == 2 ? tex : diffuse;
    return (a & 4) != 0 ? vec4(1.0) - v : v;
}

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
#if FLAT
    vec4 diffuse = vColourFlat;
#else
    vec4 diffuse = vColour;
#endif
#if HAS_TEX
    vec4 tex = texture(uTex, vTexcoord);
#else
    vec4 tex = vec4(1.0);
#endif
    vec3 rgb = Op(COLOR_OP, Arg(COLOR_ARG1, tex, diffuse), Arg(COLOR_ARG2, tex, diffuse), diffuse).rgb;
    float alpha = Op(ALPHA_OP, Arg(ALPHA_ARG1, tex, diffuse), Arg(ALPHA_ARG2, tex, diffuse), diffuse).a;
#if ALPHA_FUNC
    if (!Pass(ALPHA_FUNC, floor(alpha * 255.0 + 0.5), uAlphaRef)) discard;
#endif
#if FOG
    rgb = mix(uFogColour.rgb, rgb, vFog);
#endif
    fragColour = vec4(rgb, alpha);
}
)";

// The order is a contract with the uniform indices of CGLFixedProgram: Variant stores the location
// of name i in loc[i], and Apply reads it back as loc[uTex]. "uTex" stands at position 16 here, so
// its index must be 16 too.
const char* const kUniformNames[] = {
    "uWorldView",   "uProj",       "uViewport",  "uAmbient",   "uMatDiffuse",   "uMatAmbient",
    "uMatEmissive", "uLightCount", "uLightKind", "uLightVec",  "uLightDiffuse", "uLightAmbient",
    "uLightAtt",    "uFogUseW",    "uFogRange",  "uFogColour", "uTex",          "uAlphaRef",
};
// Catches a missing or extra name only; two swapped names still pass and would send values to the
// wrong uniforms.
static_assert(sizeof(kUniformNames) / sizeof(kUniformNames[0]) == CGLFixedProgram::kUniformCount);

// Returns a shader the caller must delete, or 0 after printing the log. The version line goes
// first because GLSL allows only comments and white space before it, and the defines must precede
// the source that tests them. The null length array means each part is read up to its terminating
// zero.
GLuint Compile(const SGLFunctions& gl, GLenum kind, const std::string& defines, const char* source) {
    GLuint shader = gl.CreateShader(kind);
    const char* parts[3] = {"#version 330 core\n", defines.c_str(), source};
    gl.ShaderSource(shader, 3, parts, nullptr);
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

// The states a variant is made for, packed into one key.
struct SVariantKey {
    bool pretransformed, hasColour, hasNormal, lighting, fog, flat, hasTex;
    // Pack does not mask these, so they must already fit: 0-15 for the operations and the alpha
    // function, 0-7 for the arguments. A larger value would spill into the neighbouring field and
    // select another variant.
    int colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2, alphaFunc;

    // Uses bits 0-6 for the flags and 7-30 for the numbers. A key with just hasTex, colourOp 4 and
    // colourArg1 2 is 64 + 512 + 4096 = 4672.
    uint32_t Pack() const {
        return uint32_t(pretransformed) | uint32_t(hasColour) << 1 | uint32_t(hasNormal) << 2 |
               uint32_t(lighting) << 3 | uint32_t(fog) << 4 | uint32_t(flat) << 5 | uint32_t(hasTex) << 6 |
               uint32_t(colourOp) << 7 | uint32_t(colourArg1) << 11 | uint32_t(colourArg2) << 14 |
               uint32_t(alphaOp) << 17 | uint32_t(alphaArg1) << 21 | uint32_t(alphaArg2) << 24 |
               uint32_t(alphaFunc) << 27;
    }
    // Mirrors Pack shift for shift, and the values must follow the order in which the members are
    // declared. For 4672, k >> 7 is 36 and 36 & 15 gives back colourOp 4; k >> 11 is 2, which is
    // colourArg1.
    static SVariantKey Unpack(uint32_t k) {
        return SVariantKey{(k & 1) != 0,      (k >> 1 & 1) != 0, (k >> 2 & 1) != 0, (k >> 3 & 1) != 0,
                           (k >> 4 & 1) != 0, (k >> 5 & 1) != 0, (k >> 6 & 1) != 0, int(k >> 7 & 15),
                           int(k >> 11 & 7),  int(k >> 14 & 7),  int(k >> 17 & 15), int(k >> 21 & 7),
                           int(k >> 24 & 7),  int(k >> 27 & 15)};
    }
    // Each name is always defined, as 0 or 1 for the flags, because the sources test them with #if
    // and not #ifdef.
    std::string Defines() const {
        char text[512];
        std::snprintf(text, sizeof(text),
                      "#define PRETRANSFORMED %d\n#define HAS_COLOUR %d\n#define HAS_NORMAL %d\n#define LIGHTING %d\n"
                      "#define FOG %d\n#define FLAT %d\n#define HAS_TEX %d\n#define COLOR_OP %d\n"
                      "#define COLOR_ARG1 %d\n#define COLOR_ARG2 %d\n#define ALPHA_OP %d\n#define ALPHA_ARG1 %d\n"
                      "#define ALPHA_ARG2 %d\n#define ALPHA_FUNC %d\n",
                      pretransformed, hasColour, hasNormal, lighting, fog, flat, hasTex, colourOp, colourArg1,
                      colourArg2, alphaOp, alphaArg1, alphaArg2, alphaFunc);
        return text;
    }
};

// Operations outside 1-7 become 1, for which the shader's Op returns the diffuse colour unchanged.
int OpOf(DWORD op) { return op >= 1 && op <= 7 ? int(op) : 1; }
// Three bits: the argument (0-2) and the complement modifier.
int ArgOf(DWORD arg) {
    // The low four bits choose the source. D3DTA_TEXTURE | D3DTA_COMPLEMENT is 0x12, which gives 2
    // | 4 = 6, one minus the texture. Sources above 2 fall back to 0, diffuse.
    const DWORD which = arg & 0xF;
    return (which <= 2 ? int(which) : 0) | ((arg & D3DTA_COMPLEMENT) != 0 ? 4 : 0);
}

// Splits 0xAARRGGBB into r, g, b, a floats: 0x80FF0000 gives 1, 0, 0 and about 0.502.
void Colour4(float out[4], D3DCOLOR c) {
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

// Direct3D passes float render states as the raw bits of a DWORD, so a numeric cast would be
// wrong: 0x3F800000 means 1.0. Copying the bytes also avoids breaking the aliasing rules.
float Bits(DWORD v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// p x M for a row vector (w = 1 or 0).
void Transform(const D3DMATRIX& m, const D3DVECTOR& v, float w, float out[3]) {
    // With w = 0 the translation row m[3] drops out, which is what a direction needs; with w = 1 a
    // position is moved as well.
    for (int c = 0; c < 3; ++c) out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + w * m.m[3][c];
}

// For row vectors the product applies a first and then b. The result is written while a and b are
// still being read, so out must not be either of them.
void Multiply(D3DMATRIX* out, const D3DMATRIX& a, const D3DMATRIX& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] =
                a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
}

}  // namespace

// Needs a current context, since the version string comes from the driver. A null string counts as
// version 0 and so gives false.
bool CGLFixedProgram::Create(const SGLFunctions& gl) {
    // Variants are built at the first draw that needs them: a game that
    // draws nothing compiles nothing. The device can draw when the driver
    // speaks the shading language version the sources are written in.
    return ShadingLanguageVersion(reinterpret_cast<const char*>(gl.GetString(GL_SHADING_LANGUAGE_VERSION))) >= 330;
}

// Gives major * 100 + minor, so "3.30" and "4.50.0 text" become 330 and 450. Text that does not
// start with a digit gives 0.
int CGLFixedProgram::ShadingLanguageVersion(const char* text) {
    // "<major>.<minor>[.<release>] [vendor text]"; a missing or malformed
    // string gives 0.
    if (text == nullptr) return 0;
    int major = 0, minor = 0, digits = 0;
    // Four digits at most keep the result far inside an int; a fifth digit is then found where the
    // dot should be and the string is rejected.
    for (; *text >= '0' && *text <= '9' && digits < 4; ++text, ++digits) major = major * 10 + (*text - '0');
    if (digits == 0 || *text != '.') return 0;
    ++text;
    // Reads past every minor digit but keeps the first two, so "4.605" counts as 4.60.
    for (digits = 0; *text >= '0' && *text <= '9'; ++text, ++digits)
        if (digits < 2) minor = minor * 10 + (*text - '0');
    if (digits == 0) return 0;
    // A single digit means tenths: "3.3" becomes 330, not 303.
    if (digits == 1) minor *= 10;
    return major * 100 + minor;
}

// The context that owns the programs must still be current. Clearing the map also forgets failed
// variants, so a later draw builds from scratch.
void CGLFixedProgram::Destroy(const SGLFunctions& gl) {
    for (auto& [key, v] : m_variants)
        if (v.program != 0) gl.DeleteProgram(v.program);
    m_variants.clear();
}

// Returns the program for a key, building it on first use, or null when it cannot be built. The
// pointer refers into m_variants and is dead after Destroy.
CGLFixedProgram::SVariant* CGLFixedProgram::Variant(const SGLFunctions& gl, uint32_t key) {
    auto found = m_variants.find(key);
    if (found != m_variants.end()) return found->second.program != 0 ? &found->second : nullptr;
    // The entry is made before compiling so that a failure is remembered: the early returns below
    // leave its program at 0, and the lookup above then answers null without compiling and logging
    // again at each draw.
    SVariant& v = m_variants[key];
    const std::string defines = SVariantKey::Unpack(key).Defines();
    GLuint vs = Compile(gl, GL_VERTEX_SHADER, defines, kVertexSource);
    GLuint fs = Compile(gl, GL_FRAGMENT_SHADER, defines, kFragmentSource);
    // One of the two may have compiled, and no program owns it yet, so it is deleted here.
    if (vs == 0 || fs == 0) {
        if (vs != 0) gl.DeleteShader(vs);
        if (fs != 0) gl.DeleteShader(fs);
        return nullptr;
    }
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    // Attribute and output locations take effect only at link time, so they are bound before
    // LinkProgram. Fixed locations let the same vertex setup serve every variant.
    gl.BindAttribLocation(program, kAttrPosition, "aPosition");
    gl.BindAttribLocation(program, kAttrNormal, "aNormal");
    gl.BindAttribLocation(program, kAttrColour, "aColour");
    gl.BindAttribLocation(program, kAttrTexcoord, "aTexcoord");
    gl.BindFragDataLocation(program, 0, "fragColour");
    gl.LinkProgram(program);
    // Attached shaders are only marked for deletion; GL frees them together with the program.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        gl.GetProgramInfoLog(program, sizeof(log), nullptr, log);
        std::fprintf(stderr, "The device's shader did not link: %s\n", log);
        gl.DeleteProgram(program);
        return nullptr;
    }
    v.program = program;
    // A uniform that the variant does not use gets location -1, which GL ignores on upload, so
    // Apply can set uProj for a pretransformed variant without a check.
    for (int i = 0; i < kUniformCount; ++i) v.loc[i] = gl.GetUniformLocation(program, kUniformNames[i]);
    gl.UseProgram(program);
    // Uniform1i acts on the program in use, hence the call before it. The sampler value stays with
    // the program, so unit 0 is set just once.
    gl.Uniform1i(v.loc[uTex], 0);
    return &v;
}

// Derives the variant from the device state, makes it current and uploads its uniforms afresh on
// each call. Only texture stage 0 is read. On false no uniforms were set, so the caller must not
// draw with this state.
bool CGLFixedProgram::Apply(const SGLFunctions& gl, const SD3DState& s, const SD3DVertexLayout& layout,
                            bool hasTexture) {
    const DWORD* rs = s.rs;
    const DWORD* t = s.tss[0];
    SVariantKey key{};
    key.pretransformed = layout.pretransformed;
    key.hasColour = layout.colour >= 0;
    key.hasNormal = layout.normal >= 0;
    // Pretransformed vertices skip the shader's lighting and fog blocks. Clearing both flags for
    // them keeps keys that would draw the same from compiling separate variants.
    key.lighting = rs[D3DRS_LIGHTING] != 0 && !layout.pretransformed;
    key.fog = rs[D3DRS_FOGENABLE] != 0 && !layout.pretransformed &&
              (rs[D3DRS_FOGTABLEMODE] == D3DFOG_LINEAR || rs[D3DRS_FOGVERTEXMODE] == D3DFOG_LINEAR);
    key.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    key.hasTex = hasTexture && layout.texcoord >= 0;
    key.colourOp = OpOf(t[D3DTSS_COLOROP]);
    key.colourArg1 = ArgOf(t[D3DTSS_COLORARG1]);
    key.colourArg2 = ArgOf(t[D3DTSS_COLORARG2]);
    key.alphaOp = OpOf(t[D3DTSS_ALPHAOP]);
    key.alphaArg1 = ArgOf(t[D3DTSS_ALPHAARG1]);
    key.alphaArg2 = ArgOf(t[D3DTSS_ALPHAARG2]);
    // A test that always passes is the same as no test. Values outside 1-7 turn into 8 and then 0,
    // so no discard code is compiled for them.
    key.alphaFunc = rs[D3DRS_ALPHATESTENABLE] != 0 && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS
                        ? int(rs[D3DRS_ALPHAFUNC] >= 1 && rs[D3DRS_ALPHAFUNC] <= 7 ? rs[D3DRS_ALPHAFUNC] : 8)
                        : 0;
    if (key.alphaFunc == 8) key.alphaFunc = 0;
    SVariant* v = Variant(gl, key.Pack());
    if (v == nullptr) return false;
    gl.UseProgram(v->program);
    const GLint* loc = v->loc;
    D3DMATRIX worldView;
    Multiply(&worldView, s.world, s.view);
    // Direct3D stores rows and GL reads columns, so sending the matrix untransposed turns
    // row-vector maths into the shader's matrix * vector form. The translation in m[3] lands in
    // the fourth column.
    gl.UniformMatrix4fv(loc[uWorldView], 1, GL_FALSE, &worldView.m[0][0]);
    gl.UniformMatrix4fv(loc[uProj], 1, GL_FALSE, &s.proj.m[0][0]);
    // The shader also takes its half-pixel shift from the size: at width 640, 1/640 of a range
    // that is 2 units wide is half a pixel.
    gl.Uniform4f(loc[uViewport], float(s.viewport.X), float(s.viewport.Y), float(s.viewport.Width),
                 float(s.viewport.Height));
    if (key.lighting) {
        float c[4];
        Colour4(c, rs[D3DRS_AMBIENT]);
        gl.Uniform4fv(loc[uAmbient], 1, c);
        gl.Uniform4fv(loc[uMatDiffuse], 1, &s.material.Diffuse.r);
        gl.Uniform4fv(loc[uMatAmbient], 1, &s.material.Ambient.r);
        gl.Uniform4fv(loc[uMatEmissive], 1, &s.material.Emissive.r);
        GLint kinds[8] = {};
        float vecs[8][4] = {}, diffuse[8][4] = {}, ambient[8][4] = {}, att[8][4] = {};
        int n = 0;
        // Enabled lights are packed to the front: with lights 0 and 3 on, they fill slots 0 and 1
        // and uLightCount is 2.
        for (int i = 0; i < kD3DMaxLights; ++i) {
            if (!s.lightOn[i]) continue;
            const D3DLIGHT9& l = s.lights[i];
            kinds[n] = GLint(l.Type);
            if (l.Type == D3DLIGHT_DIRECTIONAL) {
                float d[3];
                Transform(s.view, l.Direction, 0.0f, d);
                const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                // The shader wants the unit vector towards the light, so the direction is negated:
                // (0, -2, 0) in eye space becomes (0, 1, 0). A zero direction stays zero and
                // leaves only the ambient part.
                for (int k = 0; k < 3; ++k) vecs[n][k] = len > 0 ? -d[k] / len : 0.0f;
            } else {
                // Lights are given in world space, so only the view matrix applies; the result is
                // in the same eye space as the shader's vertex position.
                Transform(s.view, l.Position, 1.0f, vecs[n]);
            }
            std::memcpy(diffuse[n], &l.Diffuse, sizeof(float) * 4);
            std::memcpy(ambient[n], &l.Ambient, sizeof(float) * 4);
            // A range of zero or less becomes a huge finite number, so the shader's distance
            // cut-off does not take effect.
            att[n][0] = l.Range > 0 ? l.Range : 3.4e38f;
            att[n][1] = l.Attenuation0;
            att[n][2] = l.Attenuation1;
            att[n][3] = l.Attenuation2;
            ++n;
        }
        gl.Uniform1i(loc[uLightCount], n);
        gl.Uniform1iv(loc[uLightKind], 8, kinds);
        gl.Uniform4fv(loc[uLightVec], 8, &vecs[0][0]);
        gl.Uniform4fv(loc[uLightDiffuse], 8, &diffuse[0][0]);
        gl.Uniform4fv(loc[uLightAmbient], 8, &ambient[0][0]);
        gl.Uniform4fv(loc[uLightAtt], 8, &att[0][0]);
    }
    if (key.fog) {
        // Table fog on a perspective projection measures eye depth (w); on any
        // other projection the depth buffer's z.
        const bool perspective = s.proj.m[2][3] != 0.0f;
        // Linear table fog takes precedence when both modes are linear; vertex fog alone uses w. A
        // nonzero m[2][3] means that clip w depends on eye depth.
        gl.Uniform1i(loc[uFogUseW], (rs[D3DRS_FOGTABLEMODE] != D3DFOG_LINEAR || perspective) ? 1 : 0);
        // With start 10 and end 50, a depth of 20 gives (50 - 20) / 40 = 0.75, the share of the
        // pixel's own colour that remains.
        gl.Uniform2f(loc[uFogRange], Bits(rs[D3DRS_FOGSTART]), Bits(rs[D3DRS_FOGEND]));
        float c[4];
        Colour4(c, rs[D3DRS_FOGCOLOR]);
        gl.Uniform4fv(loc[uFogColour], 1, c);
    }
    // Sent as 0..255 and not 0..1, to match the scaled and rounded alpha in the fragment shader.
    if (key.alphaFunc != 0) gl.Uniform1f(loc[uAlphaRef], float(rs[D3DRS_ALPHAREF] & 0xFF));
    return true;
}
