// The shader translator: the constant table of a source with every kind of
// constant, and sources that fail or ask too much of the compiler.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/Shader_Translate.h"

namespace {

// The constants cover a matrix array, a vector, scalars of three types and a matrix with a
// register of its own, and main reads each of them. Their order matters, since
// ConstantTableOfBothHalves expects the table in the same order and works out register numbers
// from it. The last test translates this source again for its input locations, so a change to
// VS_IN changes the mask expected there.
const char* const kVertex = R"(
float4x4 wf_Matrices[5];
float4 tint;
float scale;
int count;
bool flag;
float3x3 turn : register(c40);
struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT main(VS_IN i) {
    VS_OUT o;
    o.pos = mul(wf_Matrices[4], i.pos) * scale;
    o.col = i.col * tint + count + (flag ? 1 : 0) + turn[0].x;
    o.uv = i.uv;
    return o;
}
)";

// The samplers stand before k on purpose: the expected table lists k first, so the result can't be
// mistaken for plain declaration order.
const char* const kPixel = R"(
sampler2D wf_BaseTexture;
sampler2D extra : register(s1);
float4 k;
struct PS_IN { float4 col : COLOR0; float2 uv : TEXCOORD0; };
float4 main(PS_IN i) : COLOR0 {
    return tex2D(wf_BaseTexture, i.uv) * i.col * k + tex2D(extra, i.uv);
}
)";

// Sizes follow from the shape: bytes is rows * columns * elements * 4, without padding to whole
// registers. Five 4x4 matrices give 4 * 4 * 5 * 4 = 320, and a 3x3 gives 36 although it takes
// three registers of 16 bytes.
struct SExpected {
    const char* name;
    int set, index, count, cls, type, rows, columns, elements, bytes;
};

// Compares position by position, so the order of the rows is checked as well as their content. A
// failed ASSERT here leaves only this helper, and the calling test goes on.
void ExpectTable(const SShaderTranslation& t, std::initializer_list<SExpected> expected) {
    ASSERT_EQ(t.constants.size(), expected.size());
    size_t i = 0;
    for (const SExpected& e : expected) {
        // The index stays in range because the sizes were found equal above.
        const SShaderConstant& k = t.constants[i++];
        EXPECT_EQ(k.name, e.name);
        EXPECT_EQ(k.registerSet, e.set) << e.name;
        EXPECT_EQ(k.registerIndex, e.index) << e.name;
        EXPECT_EQ(k.registerCount, e.count) << e.name;
        EXPECT_EQ(k.cls, e.cls) << e.name;
        EXPECT_EQ(k.type, e.type) << e.name;
        EXPECT_EQ(k.rows, e.rows) << e.name;
        EXPECT_EQ(k.columns, e.columns) << e.name;
        EXPECT_EQ(k.elements, e.elements) << e.name;
        EXPECT_EQ(k.bytes, e.bytes) << e.name;
    }
}

// The slot loop takes the start of a slot's last register, offset + (count - 1) * stride, and adds
// 4 bytes per component. That end may touch blockSize but not pass it.
TEST(ShaderTranslate, ConstantTableOfBothHalves) {
    SShaderTranslation vs, ps;
    ASSERT_TRUE(Shader_Translate(kVertex, std::strlen(kVertex), true, &vs)) << vs.error;
    // The matrices take 5 * 4 = 20 float registers, 0 to 19, so tint gets 20, scale 21 and turn 22
    // to 24. The register(c40) on turn does not show in the table. Integers and booleans are
    // numbered in sets of their own, so count and flag both start at 0.
    ExpectTable(vs, {
                        {"wf_Matrices", D3DXRS_FLOAT4, 0, 20, eSCC_MatrixColumns, eSCT_Float, 4, 4, 5, 320},
                        {"tint", D3DXRS_FLOAT4, 20, 1, eSCC_Vector, eSCT_Float, 1, 4, 1, 16},
                        {"scale", D3DXRS_FLOAT4, 21, 1, eSCC_Scalar, eSCT_Float, 1, 1, 1, 4},
                        {"count", D3DXRS_INT4, 0, 1, eSCC_Scalar, eSCT_Int, 1, 1, 1, 4},
                        {"flag", D3DXRS_BOOL, 0, 1, eSCC_Scalar, eSCT_Bool, 1, 1, 1, 4},
                        {"turn", D3DXRS_FLOAT4, 22, 3, eSCC_MatrixColumns, eSCT_Float, 3, 3, 1, 36},
                    });
    // Every register lands inside the block, and the text has the device's entry.
    for (const D3DShaderSlot& s : vs.code.slots)
        EXPECT_LE(s.offset + (s.count - 1) * s.stride + s.components * 4u, vs.code.blockSize);
    EXPECT_NE(vs.code.glsl.find("void wf_vertex_main()"), std::string::npos);
    EXPECT_NE(vs.code.glsl.find("#version 330"), std::string::npos);

    ASSERT_TRUE(Shader_Translate(kPixel, std::strlen(kPixel), false, &ps)) << ps.error;
    ExpectTable(ps, {
                        {"k", D3DXRS_FLOAT4, 0, 1, eSCC_Vector, eSCT_Float, 1, 4, 1, 16},
                        {"wf_BaseTexture", D3DXRS_SAMPLER, 0, 1, eSCC_Object, eSCT_Sampler2D, 1, 1, 1, 4},
                        {"extra", D3DXRS_SAMPLER, 1, 1, eSCC_Object, eSCT_Sampler2D, 1, 1, 1, 4},
                    });
    // Has to be an ASSERT, as the next line reads the second element.
    ASSERT_EQ(ps.code.samplers.size(), 2u);
    EXPECT_EQ(ps.code.samplers[1].unit, 1u);
    EXPECT_NE(ps.code.glsl.find("void wf_pixel_main()"), std::string::npos);
}

// What a source may not do: each fails with a message, quickly, never a crash.
TEST(ShaderTranslate, BadAndAbsurdSourcesFailWithAMessage) {
    // The brackets balance and the expression is otherwise valid, so only their depth can cause
    // the refusal.
    std::string deep = "float4 main() : COLOR0 { return " + std::string(500, '(') + "1" + std::string(500, ')') + "; }";
    // One byte over the limit, the smallest size that must be refused for its length.
    std::string huge(kShaderMaxSourceBytes + 1, ' ');
    std::string bomb;
    // Each name stands for the one before it twice, and M0 is never defined, so it stays a plain
    // name. M40 would become 2^40 tokens, over a million million, from 40 short lines.
    for (int i = 0; i < 40; ++i)
        bomb += "#define M" + std::to_string(i + 1) + " M" + std::to_string(i) + " M" + std::to_string(i) + "\n";
    bomb += "float4 main() : COLOR0 { return M40; }\n";
    // In the self-reference case A becomes B, then A again, where expansion ends and leaves an
    // undeclared name. The last source needs its explicit length of 38: the shader is 36
    // characters, followed by the zero byte and an x, and a string built without the length would
    // end before the zero.
    const struct {
        std::string source;
        const char* message;
    } cases[] = {
        {"float4 main() : COLOR0 { return undeclared; }", "unknown variable"},
        {"float4 main( : COLOR0 {", "ERROR"},
        {"", "empty"},
        {deep, "nests brackets"},
        {huge, "longer than"},
        {bomb, "macro"},
        {"#define A B\n#define B A\nfloat4 main() : COLOR0 { return A; }", "unknown variable"},  // self-reference ends
        {std::string("float4 main() : COLOR0 { return 1; }\0x", 38), "zero byte"},
    };
    for (const auto& c : cases) {
        SShaderTranslation t;
        EXPECT_FALSE(Shader_Translate(c.source.data(), c.source.size(), false, &t)) << c.message;
        EXPECT_NE(t.error.find(c.message), std::string::npos) << "wanted \"" << c.message << "\", got: " << t.error;
    }
}

// A source's macros are sized as the compiler would expand them, wherever
// they are used (in code, in arguments of each other, in directives), so a
// short source that would make millions of tokens is refused before any
// compiler sees it, and one that expands modestly is not.
TEST(ShaderTranslate, MacrosAreSizedWhereverTheyExpand) {
    // call(first call(first ... inner)), depth calls deep.
    auto nest = [](const std::string& call, int depth, const std::string& inner, const std::string& first = "") {
        // Builds from the inside out: nest("A", 2, "x") gives A(A(x)), and with "A, " as first,
        // CALL gives CALL(A, CALL(A, x)).
        std::string s = inner;
        for (int i = 0; i < depth; ++i) s = call + "(" + first + s + ")";
        return s;
    };
    // Declares x so that the x in the macro arguments names a real variable.
    auto shader = [](const std::string& defines, const std::string& value) {
        return defines + "float4 main() : COLOR0 { float x = 1; return " + value + "; }\n";
    };
    // Each level multiplies by four: 5 deep makes 1024 tokens, 13 deep 67,108,864. At 16 deep it
    // is 4^16 = 2^32, which a 32-bit count would wrap to zero. B holds three calls of A, so 5 deep
    // equals 15.
    const std::string four = "#define A(x) x x x x\n";
    const struct {
        std::string source;
        bool refused;
        const char* what;
    } cases[] = {
        {shader(four, nest("A", 13, "x")), true, "a macro used 13 deep in code"},
        {shader(four, nest("A", 16, "x")), true, "16 deep"},
        {shader(four + "#define F A\n", nest("F", 13, "x")), true, "through a name that expands to the macro"},
        {shader(four + "#define CALL(f, v) f(v)\n", nest("CALL", 13, "x", "A, ")), true,
         "a macro called through a parameter"},
        {shader(four + "#define P(a, b) a##b\n", nest("P(,A)", 13, "x")), true, "through a pasted name"},
        {shader(four + "#define B(x) A(A(A(x)))\n", nest("B", 5, "x")), true, "a body calling the macro"},
        {four + "#if " + nest("A", 13, "1") + "\n#endif\n" + shader("", "1"), true, "in a directive"},
        {"#ifdef NOPE\n#define A(x) x\n#else\n" + four + "#endif\n" + shader("", nest("A", 13, "x")), true,
         "defined twice: both bodies count"},
        {"#define A(x) x x \\\n x x\n" + shader("", nest("A", 13, "x")), true, "a body over two lines"},
        {shader(four, nest("A", 5, "x")), false, "5 deep: 1024 tokens"},
        {shader("#define SQ(v) ((v) * (v))\n#define ONE 1\n", "SQ(SQ(ONE)) + x"), false, "ordinary macros"},
        {shader("#define R R R\n", "R"), false, "a macro in its own body is not expanded again"},
        {"#define A(x) x\n#define A x\n" + shader("", "1"), true, "defined with and without parameters"},
    };
    // Only the check runs, no translation, so an accepted source need not compile: 1024 names in a
    // row are no valid expression.
    for (const auto& c : cases) {
        std::string error;
        const bool passed = Shader_CheckSource(c.source.data(), c.source.size(), &error);
        EXPECT_EQ(passed, !c.refused) << c.what << ": " << error;
        if (c.refused) EXPECT_NE(error.find("macro"), std::string::npos) << c.what << ": " << error;
    }
}

}  // namespace

// The pixel half's carried form: float scalars and vectors alone, a few of
// them, become a structure filled from flat varyings, one register each;
// anything else keeps the constant block alone.
TEST(ShaderTranslate, PixelConstantsTheVerticesCanCarry) {
    // Four registers are the most that is carried, and a narrow constant still takes a whole one:
    // float, float2 and float3 use three. One constant of another kind drops all of them, as with
    // tint beside a[2]. A null fill means nothing is carried; an empty one means carried, with the
    // initialiser's text left unchecked, since find("") matches any text.
    const struct {
        const char* constants;
        const char* use;
        UINT registers;
        const char* fill;  // what the structure is made of
    } cases[] = {
        {"float4 tint;", "tint", 1, "wf_PixelConstants(wf_carried0)"},
        {"float a; float2 b; float3 c;", "float4(c, a) + b.xyxy", 3,
         "wf_PixelConstants(wf_carried0.x, wf_carried1.xy, wf_carried2.xyz)"},
        {"float4 a; float4 b; float4 c; float4 d;", "a + b + c + d", 4, ""},
        {"float4 a; float4 b; float4 c; float4 d; float e;", "a + b + c + d + e", 0, nullptr},
        {"float4 a[2];", "a[1]", 0, nullptr},
        {"float4 tint; float4 a[2];", "tint + a[1]", 0, nullptr},
        {"float4x4 m;", "m[1]", 0, nullptr},
        {"int n;", "float4(n, 0, 0, 0)", 0, nullptr},
        {"bool b;", "b ? 1 : 0", 0, nullptr},
        {"", "float4(1, 0, 0, 1)", 0, nullptr},
    };
    for (const auto& c : cases) {
        // The sampler is in every source, so these cases also show that it neither takes a
        // register nor prevents carrying. The brackets around use keep a sum or a ?: whole under
        // the multiplication.
        const std::string source =
            std::string("sampler2D wf_BaseTexture;\n") + c.constants +
            "\nfloat4 main(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(wf_BaseTexture, uv) * (" + c.use + "); }\n";
        SShaderTranslation t;
        ASSERT_TRUE(Shader_Translate(source.c_str(), source.size(), false, &t)) << c.constants << t.error;
        EXPECT_EQ(t.code.carriedRegisters, c.registers) << c.constants;
        if (c.fill == nullptr) {
            EXPECT_EQ(t.code.carriedGlsl, "") << c.constants;
            continue;
        }
        const std::string& text = t.code.carriedGlsl;
        EXPECT_EQ(text.find("uniform wf_PixelConstants"), std::string::npos) << text;
        EXPECT_NE(text.find("struct wf_PixelConstants"), std::string::npos) << text;
        EXPECT_NE(text.find(c.fill), std::string::npos) << text;
        // The varyings count from 0, so the highest is registers - 1. Finding that one, and no
        // mention of the next number below, pins the count from both sides.
        EXPECT_NE(text.find("flat in vec4 wf_carried" + std::to_string(c.registers - 1) + ";"), std::string::npos);
        EXPECT_EQ(text.find("wf_carried" + std::to_string(c.registers)), std::string::npos) << text;
    }
    // A vertex half carries nothing, and says which attribute locations its inputs take.
    SShaderTranslation vs;
    ASSERT_TRUE(Shader_Translate(kVertex, std::strlen(kVertex), true, &vs)) << vs.error;
    EXPECT_EQ(vs.code.carriedRegisters, 0u);
    EXPECT_EQ(vs.code.carriedGlsl, "");
    // Bits 0, 2 and 3 are set, 13 in all; bit 1 stays clear because no input of VS_IN takes that
    // location.
    EXPECT_EQ(vs.code.inputLocations, 0b1101u);  // position, colour, texture coordinate
}
