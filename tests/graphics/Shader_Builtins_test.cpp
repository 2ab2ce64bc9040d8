// The shader builtins: their results and messages, the register rules of the
// uniform setters (read back from the device's constant registers), the
// standard uniforms uploaded on selection, and shaders that failed.
#include <functional>
#include <string>
#include <vector>

#include "Graphics_TestSupport.h"
#include "Shader_TestSupport.h"
#include "builtins/Math_TestSupport.h"
#include "builtins/draw/Graphics_RealArray.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/Light_Table.h"
#include "graphics/Shader_Translate.h"
#include "platform/d3d/D3D9_Device.h"
#include "platform/os/OS_Signals.h"

namespace {

const char* const kVertex = R"(
float4x4 wf_Matrices[5];
float4 v4;
float3 v3[2];
float4x4 m;
int n;
bool b;
float4 _both;
float4 both;
float4 wf_AmbientColour;
float4 wf_Lights_Colour[8];
bool wf_LightingEnabled;
float4 main(float4 pos : POSITION) : POSITION {
    return mul(wf_Matrices[4], pos) + v4 + v3[1].x + mul(m, pos) + n + (b ? 1 : 0) + _both + both
           + wf_AmbientColour + wf_Lights_Colour[7] + (wf_LightingEnabled ? 1 : 0);
}
)";

const char* const kPixel = R"(
sampler2D wf_BaseTexture : register(s3);
float4 p;
float arr[3];
float4 main(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(wf_BaseTexture, uv) + p + arr[2]; }
)";

const char* const kNoSampler = "float4 main() : COLOR0 { return float4(1, 0, 0, 1); }";
const char* const kBrokenPixel = "float4 main() : COLOR0 { return missing; }";

Value Array(std::initializer_list<double> values) {
    Value v;
    std::vector<double> copy(values);
    Graphics_MakeRealArray(&v.v, copy.data(), int(copy.size()));
    return v;
}

class ShaderBuiltins : public MathBuiltins {
protected:
    wftest::GraphicsDevice dev_{ED3DBackend::Null, 64, 64};
    DebugConsoleCapture debug_;
    SLightTable savedLights_ = GR_LightTable();
    void SetUp() override {
        ASSERT_TRUE(dev_.ok());
        Shader_RegisterBuiltins();
    }
    void TearDown() override {
        Shader_Free();
        GR_LightTable() = savedLights_;
    }
    static SD3DState& State() { return static_cast<CD3DDeviceImpl*>(GR_Device())->state; }
    int Uniform(const char* name) { return int(Real("shader_get_uniform", {0, name})); }
    std::vector<float> VertexRegister(const char* name) {
        const SShaderUniform& u = Shader_Get(0)->program->uniforms[size_t(Uniform(name))];
        const float* r = State().vsF[u.registerIndex];
        return {r[0], r[1], r[2], r[3]};
    }
};

TEST_F(ShaderBuiltins, ArgumentChecksAndMessages) {
    wftest::ShaderTable table({{"good", kVertex, kPixel}});
    const struct {
        const char* builtin;
        std::vector<Value> args;
        double result;
        const char* message;
    } cases[] = {
        {"shader_set", {99}, -1, "Illegal shader handle"},
        {"shader_set", {"good"}, -1, "Illegal argument type"},
        {"shader_set", {0, 1}, -1, "shader_set: Illegal argument count"},
        {"shader_reset", {1}, -1, "shader_set: Illegal argument count"},
        {"shader_get_uniform", {0, "nothing"}, -1, ""},
        {"shader_get_uniform", {5, "v4"}, -1, "Illegal shader handle"},
        {"shader_get_uniform", {0, 1}, -1, "Illegal argument type"},
        {"shader_get_uniform", {0}, -1, "shader_get_uniform: Illegal argument count"},
        {"shader_get_sampler_index", {0, "wf_BaseTexture"}, 3, ""},
        {"shader_get_sampler_index", {0, "p"}, 0, ""},  // a constant's register
        {"shader_get_sampler_index", {0}, -1, "shader_get_sampler_index: Illegal argument count"},
        {"shader_set_uniform_f", {0, 1, 2, 3, 4, 5}, -1, "shader_set_uniform_f: Illegal argument count"},
        {"shader_set_uniform_f", {0}, -1, "shader_set_uniform_f: Illegal argument count"},
        {"shader_set_uniform_f", {0, "x"}, -1, "Illegal argument type"},
        {"shader_set_uniform_i", {0, 1, 2, 3, 4, 5}, -1, "shader_set_uniform_i: Illegal argument count"},
        {"shader_set_uniform_f_array", {0, 3}, -1, "Illegal argument type"},
        {"shader_set_uniform_f_array", {0, Array({})}, -1, "Illegal array count"},
        {"shader_set_uniform_i_array", {"a", Array({1})}, -1, "Illegal argument type"},
        {"shader_set_uniform_matrix_array", {0, Array({1, 2, 3})}, -1, "Illegal array count"},
        {"shader_set_uniform_matrix_array", {0}, -1, "shader_set_uniform_matrix: Illegal argument count"},
        {"shader_set_uniform_f", {-1, 1}, -1, ""},   // no uniform: nothing
        {"shader_set_uniform_f", {999, 1}, -1, ""},  // outside the table: nothing
        {"shader_is_compiled", {0}, 1, ""},
        {"shader_is_compiled", {7}, 0, "Illegal shader handle"},
        {"shaders_are_supported", {}, 1, ""},
        {"shaders_are_supported", {1}, 0, "shaders_are_supported: Illegal argument count"},
        {"texture_set_stage", {9, 0}, -1, ""},
        {"texture_set_stage", {1, "t"}, -1, "Illegal argument type"},
        {"texture_set_stage", {1}, -1, "texture_set_stage: Illegal argument count"},
        {"texture_get_texel_width", {12345}, 1, ""},
    };
    NewErrors();
    for (const auto& c : cases) {
        int id = -1;
        ASSERT_TRUE(Code_Function_Find(c.builtin, &id)) << c.builtin;
        std::vector<SValue> args(c.args.size());
        for (size_t i = 0; i < args.size(); ++i) SValue_Copy(&args[i], &c.args[i].v);
        Value result;
        g_CurrentBuiltin = Code_Function_Get(id);
        g_CurrentBuiltin->routine(&result.v, nullptr, nullptr, int(args.size()), args.data());
        g_CurrentBuiltin = nullptr;
        for (SValue& a : args) SValue_Free(&a);
        EXPECT_EQ(result.Real(), c.result) << c.builtin << " with " << c.args.size() << " arguments";
        const std::string errors = NewErrors();
        if (*c.message == '\0')
            EXPECT_EQ(errors, "") << c.builtin;
        else
            EXPECT_NE(errors.find(c.message), std::string::npos) << c.builtin << ": " << errors;
    }
}

TEST_F(ShaderBuiltins, UniformsFollowTheRegisterRules) {
    wftest::ShaderTable table({{"good", kVertex, kPixel}});
    Call("shader_set", {0});
    // The underscored name wins when both exist.
    EXPECT_EQ(Uniform("both"), Uniform("_both"));
    Call("shader_set_uniform_f", {Uniform("v4"), 1, 2, 3, 4});
    EXPECT_EQ(VertexRegister("v4"), (std::vector<float>{1, 2, 3, 4}));
    Call("shader_set_uniform_f", {Uniform("v4"), 5});
    EXPECT_EQ(VertexRegister("v4"), (std::vector<float>{5, 0, 0, 0}));
    // Three columns: each run of three values starts a register.
    Call("shader_set_uniform_f_array", {Uniform("v3"), Array({1, 2, 3, 4, 5, 6})});
    const int v3 = Shader_Get(0)->program->uniforms[size_t(Uniform("v3"))].registerIndex;
    EXPECT_EQ(std::vector<float>(State().vsF[v3 + 1], State().vsF[v3 + 1] + 4), (std::vector<float>{4, 5, 6, 0}));
    // Integers and booleans go to their own register sets, truncated.
    Call("shader_set_uniform_i", {Uniform("n"), 7.9, -2.5});
    EXPECT_EQ(State().vsI[0][0], 7);
    EXPECT_EQ(State().vsI[0][1], -2);
    Call("shader_set_uniform_f", {Uniform("b"), 1});
    EXPECT_EQ(State().vsB[0], 1);
    // A row of 20 values is one matrix.
    std::initializer_list<double> twenty = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    Call("shader_set_uniform_matrix_array", {Uniform("m"), Array(twenty)});
    const int m = Shader_Get(0)->program->uniforms[size_t(Uniform("m"))].registerIndex;
    EXPECT_EQ(State().vsF[m + 3][3], 16);
    EXPECT_EQ(State().vsF[m + 4][0], 0);  // the next constant's register is untouched
    // Pixel constants: an array of scalars takes one register per element.
    const int arr = Uniform("arr");
    Call("shader_set_uniform_f_array", {arr, Array({7, 8, 9})});
    const int arrReg = Shader_Get(0)->program->uniforms[size_t(arr)].registerIndex;
    EXPECT_EQ(State().psF[arrReg + 2][0], 9);
    EXPECT_EQ(NewErrors(), "");
}

// A game sets its uniforms in every instance's draw event, mostly to the
// values they already hold: such a write keeps the sprites batched so far;
// a new value (or -0 for 0, compared bit for bit) draws them first, so that
// they keep the value they were batched under.
TEST_F(ShaderBuiltins, AUniformSetToTheValueItHoldsKeepsTheBatch) {
    wftest::ShaderTable table({{"good", kVertex, kPixel}});
    Call("shader_set", {0});
    const int v4 = Uniform("v4"), p = Uniform("p");
    Call("shader_set_uniform_f", {v4, 1, 2, 3, 4});
    Call("shader_set_uniform_f", {p, 0.5});
    const struct {
        int uniform;
        std::vector<double> values;
        bool draws;
        const char* what;
    } cases[] = {
        {v4, {1, 2, 3, 4}, false, "the vertex uniform's own values"},
        {p, {0.5}, false, "the pixel uniform's own value (the rest 0)"},
        {p, {0.5, 0, 0, 0}, false, "the same four values"},
        {v4, {1, 2, 3, 5}, true, "a new value"},
        {p, {0.5, -0.0}, true, "-0 for 0"},
        {p, {0.25}, true, "a new pixel value"},
    };
    for (const auto& c : cases) {
        GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 24, 6);
        const int before = GR_BatchStats().drawCalls;
        switch (c.values.size()) {
            case 1: Call("shader_set_uniform_f", {c.uniform, c.values[0]}); break;
            case 2: Call("shader_set_uniform_f", {c.uniform, c.values[0], c.values[1]}); break;
            default: Call("shader_set_uniform_f", {c.uniform, c.values[0], c.values[1], c.values[2], c.values[3]});
        }
        EXPECT_EQ(GR_BatchStats().drawCalls - before, c.draws ? 1 : 0) << c.what;
        GraphicsFlush();
    }
    EXPECT_EQ(VertexRegister("v4"), (std::vector<float>{1, 2, 3, 5}));
    EXPECT_EQ(NewErrors(), "");
}

// With a pixel half whose constants the vertices carry, a new value for one
// of them keeps the batch (the vertices batched so far keep theirs); every
// other write draws it first, as before, and the registers take the values.
TEST_F(ShaderBuiltins, AWriteTheVerticesCarryKeepsTheBatch) {
    const char* const kCarried = R"(
float4 p;
float q;
float4 main(float2 uv : TEXCOORD0) : COLOR0 { return p * q; }
)";
    wftest::ShaderTable table({{"carried", kVertex, kCarried}});
    Call("shader_set", {0});
    const int v4 = Uniform("v4"), p = Uniform("p"), q = Uniform("q");
    // Nothing carried until a write could be: that one draws the batch.
    GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 24, 6);
    EXPECT_EQ(Shader_CarriedRegisters(), 0);
    const int first = GR_BatchStats().drawCalls;
    Call("shader_set_uniform_f", {q, 0.25});
    EXPECT_EQ(GR_BatchStats().drawCalls - first, 1);
    EXPECT_EQ(Shader_CarriedRegisters(), 2);
    const struct {
        std::function<void()> write;
        bool draws;
        const char* what;
    } cases[] = {
        {[&] {
             Call("shader_set_uniform_f", {p, 1, 2, 3, 4});
         },
         false, "a carried vector"},
        {[&] {
             Call("shader_set_uniform_f", {q, 0.5});
         },
         false, "a carried scalar"},
        {[&] {
             Call("shader_set_uniform_i", {q, 3});
         },
         false, "an integer into a carried register"},
        {[&] {
             Call("shader_set_uniform_f", {v4, 1, 2, 3, 5});
         },
         true, "a vertex uniform"},
        {[&] {
             Call("shader_set_uniform_f_array", {p, Array({5, 6, 7, 8})});
         },
         true, "an array write"},
    };
    for (const auto& c : cases) {
        GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 24, 6);
        const int before = GR_BatchStats().drawCalls;
        c.write();
        EXPECT_EQ(GR_BatchStats().drawCalls - before, c.draws ? 1 : 0) << c.what;
    }
    GraphicsFlush();
    EXPECT_EQ(std::vector<float>(State().psF[0], State().psF[0] + 4), (std::vector<float>{5, 6, 7, 8}));
    EXPECT_EQ(State().psF[1][0], 3);
    EXPECT_EQ(VertexRegister("v4"), (std::vector<float>{1, 2, 3, 5}));
    Call("shader_reset", {});
    EXPECT_EQ(NewErrors(), "");
}

// The standard uniforms reach the shader selected by the time it draws.
TEST_F(ShaderBuiltins, SelectionUploadsTheStandardUniforms) {
    wftest::ShaderTable table({{"good", kVertex, kPixel}, {"plain", wftest::kPassVertex, kNoSampler}});
    GR_LightTable().ambient = 0x336699;
    GR_LightTable().colour[7][0] = 0.5f;
    GR_LightTable().enabled[7] = 1;
    GR_LightTable().lighting = true;
    SMatrix view;
    Matrix_Translation(&view, 3, 4, 5);
    GR_D3D_SetMatrix(eMatrix_View, view);
    Call("shader_set", {0});
    EXPECT_EQ(Shader_Current(), Shader_Get(0)) << "applied as it is selected";
    // The lights as they stood at the selection: a later change waits for the next one.
    GR_LightTable().ambient = 0;
    GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 24, 6);
    EXPECT_EQ(Shader_Current(), Shader_Get(0));
    EXPECT_EQ(Shader_BaseTextureStage(), 3);
    EXPECT_EQ(State().vsF[0][3], 0);  // view, row by row
    EXPECT_EQ(State().vsF[3][0], 3);
    EXPECT_FLOAT_EQ(VertexRegister("wf_AmbientColour")[0], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(VertexRegister("wf_AmbientColour")[2], 0x33 / 255.0f);
    const int colours = Shader_Get(0)->program->uniforms[size_t(Uniform("wf_Lights_Colour"))].registerIndex;
    EXPECT_FLOAT_EQ(State().vsF[colours + 7][0], 0.5f);
    EXPECT_EQ(State().vsB[1], 1);  // after b
    // Reset and selected again before a draw: the lights of now, and the
    // standard uniforms the game wrote over, are sent again.
    Call("shader_reset", {});
    GR_LightTable().ambient = 0x0000FF;
    Call("shader_set", {0});
    EXPECT_FLOAT_EQ(VertexRegister("wf_AmbientColour")[0], 1.0f);
    EXPECT_FLOAT_EQ(VertexRegister("wf_AmbientColour")[2], 0.0f);
    const float light0 = GR_LightTable().colour[0][0] * GR_LightTable().enabled[0];
    Call("shader_set_uniform_f", {Uniform("wf_Lights_Colour"), light0 + 0.75, 0, 0, 0});
    EXPECT_FLOAT_EQ(State().vsF[colours][0], light0 + 0.75f);
    Call("shader_reset", {});
    Call("shader_set", {0});
    EXPECT_FLOAT_EQ(State().vsF[colours][0], light0) << "the lights are the same, the registers not";
    EXPECT_FLOAT_EQ(State().vsF[colours + 7][0], 0.5f);
    GR_LightTable().ambient = 0x336699;
    // A matrix change while selected uploads the matrices again.
    Matrix_Translation(&view, 8, 4, 5);
    GR_D3D_SetMatrix(eMatrix_View, view);
    EXPECT_EQ(State().vsF[3][0], 8);
    // Without a base-texture sampler the stage is -1; reset returns to 0.
    Call("shader_set", {1});
    GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 24, 6);
    EXPECT_EQ(Shader_BaseTextureStage(), -1);
    Call("shader_reset", {});
    GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 24, 6);
    GraphicsFlush();
    EXPECT_EQ(Shader_Current(), nullptr);
    EXPECT_EQ(Shader_BaseTextureStage(), 0);
    EXPECT_EQ(State().vs, nullptr);
    EXPECT_EQ(NewErrors(), "");
}

TEST_F(ShaderBuiltins, ShadersThatFailAreReportedAndStayInTheTable) {
    wftest::ShaderTable table({{"empty", "", ""},
                               {"broken", wftest::kPassVertex, kBrokenPixel},
                               {"badvertex", "float4 main() : POSITION { return nope; }", kPixel}});
    EXPECT_EQ(Shader_Count(), 3);
    EXPECT_NE(debug_.Text().find("Invalid shader (is it marked as incompatible type for this target?) \"empty\""),
              std::string::npos);
    EXPECT_EQ(Shader_Get(0)->error, "Invalid shader");
    EXPECT_NE(debug_.Text().find("Error in fragment shader \"broken\""), std::string::npos);
    EXPECT_NE(debug_.Text().find("Error in vertex shader \"badvertex\""), std::string::npos);
    // The pixel failure was reported at once as fatal, under the shader's
    // name, with the compiler's message.
    const std::string loaded = NewErrors();
    EXPECT_NE(loaded.find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: broken\n"), std::string::npos)
        << loaded;
    EXPECT_NE(loaded.find("missing"), std::string::npos);
    EXPECT_EQ(loaded.find("for object"), std::string::npos) << loaded;
    errors.Rearm();
    for (int id = 0; id < 3; ++id) EXPECT_EQ(Real("shader_is_compiled", {id}), 0) << id;
    // Selecting a failed shader is a fatal error naming the shader and its error text.
    Call("shader_set", {2});
    const std::string selected = NewErrors();
    EXPECT_NE(selected.find("FATAL ERROR in Vertex Shader compilation\n\nShaderName: badvertex\n"), std::string::npos)
        << selected;
    EXPECT_NE(selected.find("nope"), std::string::npos);

    errors.Rearm();
    EXPECT_EQ(Real("shader_get_uniform", {1, "anything"}), -1);
}

// The compiler crashes on some hostile sources (a vertex shader that is only
// `in`): such a shader fails alone, reported as not compiled, the shaders
// after it compile, and the runner goes on. Good shaders cost one helper run
// for the whole table.
TEST_F(ShaderBuiltins, ACompilerCrashFailsOnlyItsShader) {
    const int start = Shader_HelperRuns();
    {
        wftest::ShaderTable good({{"good", kVertex, kPixel}, {"pass", wftest::kPassVertex, wftest::kPassPixel}});
        EXPECT_EQ(Shader_HelperRuns() - start, 1);
        EXPECT_EQ(Real("shader_is_compiled", {0}), 1);
        EXPECT_EQ(Real("shader_is_compiled", {1}), 1);
    }
    const int before = Shader_HelperRuns();
    wftest::ShaderTable table({{"crash", "in", kPixel}, {"after", wftest::kPassVertex, wftest::kPassPixel}});
    EXPECT_EQ(Shader_HelperRuns() - before, 2) << "one more helper goes on after the crash";
    EXPECT_EQ(Real("shader_is_compiled", {0}), 0);
    EXPECT_EQ(Real("shader_is_compiled", {1}), 1);
    EXPECT_NE(Shader_Get(0)->error.find("crashed"), std::string::npos) << Shader_Get(0)->error;
    EXPECT_NE(debug_.Text().find("Error in vertex shader \"crash\""), std::string::npos);
}

// Loads that would cost the runner dearly end early: a macro bomb is refused
// before any helper starts; a load whose helpers keep crashing gives up on the
// rest with one line; a stop asked for ends the load at once. Shaders not
// tried stay in the table, not compiled, and cost no line each.
TEST_F(ShaderBuiltins, LoadsThatWouldCostTooMuchEndEarly) {
    std::string bomb = "#define A(x) x x x x\nfloat4 main() : COLOR0 { float x = 1; return ";
    for (int i = 0; i < 13; ++i) bomb += "A(";
    bomb += "x";
    for (int i = 0; i < 13; ++i) bomb += ")";
    bomb += "; }\n";
    const int start = Shader_HelperRuns();
    {
        wftest::ShaderTable table(
            {{"bomb", wftest::kPassVertex, bomb.c_str()}, {"bomb2", wftest::kPassVertex, bomb.c_str()}});
        EXPECT_EQ(Shader_HelperRuns() - start, 1) << "one helper, for the vertex halves alone";
        EXPECT_NE(Shader_Get(0)->error.find("expands too far"), std::string::npos) << Shader_Get(0)->error;
        EXPECT_NE(NewErrors().find("expands too far"), std::string::npos) << "a pixel half: fatal";
    }
    errors.Rearm();

    const SShaderLoadLimits limits;
    std::vector<wftest::SShaderSource> crashing;
    std::vector<std::string> names;
    for (int i = 0; i < limits.lostHelpers + 4; ++i) names.push_back("crash" + std::to_string(i));
    names.push_back("good");
    for (const std::string& n : names)
        crashing.push_back({n.c_str(), n == "good" ? wftest::kPassVertex : "in", wftest::kPassPixel});
    const size_t lines = debug_.Text().size();
    const int before = Shader_HelperRuns();
    {
        wftest::ShaderTable table(crashing);
        EXPECT_EQ(Shader_HelperRuns() - before, limits.lostHelpers);
        const std::string log = debug_.Text().substr(lines);
        EXPECT_NE(log.find("Shaders not compiled: the shader compiler failed on 8 sources of this load; 5 shaders "
                           "were not tried\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("\"crash8\""), std::string::npos) << "no line of its own for a shader not tried";
        for (int id = 0; id < Shader_Count(); ++id) EXPECT_EQ(Real("shader_is_compiled", {id}), 0) << id;
    }

    OS_SetStopRequested(true);
    const int stopped = Shader_HelperRuns();
    {
        wftest::ShaderTable table({{"good", kVertex, kPixel}});
        EXPECT_EQ(Shader_HelperRuns() - stopped, 0);
        EXPECT_NE(debug_.Text().find("Shaders not compiled: the load was stopped; 1 shaders were not tried"),
                  std::string::npos);
        EXPECT_EQ(Real("shader_is_compiled", {0}), 0);
    }
    OS_SetStopRequested(false);
    EXPECT_EQ(NewErrors(), "");
}

}  // namespace
