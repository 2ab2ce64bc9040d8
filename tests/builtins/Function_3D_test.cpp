// The "3D.." group as game code calls it: matrices built, multiplied, set
// and read against values worked out by hand, the world transform and its
// stack, frustum planes, the light table, the state builtins and their
// checks, model files in the save area, and shapes drawn with depth testing
// on OpenGL and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "builtins/Script_Builtins_Fixture.h"
#include "builtins/draw/Function_3D.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "graphics/Device_Main.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/Light_Table.h"
#include "graphics/Model_3D.h"
#include "graphics/RenderState_Cache.h"
#include "value/SValueArray.h"

namespace {

// Runs short game scripts against a 64 by 48 device and checks the returned reals, the error
// reports, the engine's tables or the pixels drawn. The base fixture makes the device, clears the
// engine state that outlives a test at both ends, and turns script results into vectors and
// messages. One derived fixture adds a scratch save area and game folder; the other switches to
// OpenGL and keeps a frame open so the back buffer can be read. Both run the base SetUp first and
// the base TearDown last, because their own steps need the device or must end before it goes.
class Builtins3D : public ScriptBuiltins {
protected:
    // Made in SetUp rather than here because Backend() is virtual: while the base is being
    // constructed, an override in a derived fixture would not be called yet.
    std::unique_ptr<wftest::GraphicsDevice> device_;
    void SetUp() override {
        ScriptBuiltins::SetUp();
        // A negative id means the name is not in the table yet, so the group is registered just
        // once even when several tests share a process.
        if (vmtest::FunctionId("d3d_start") < 0) Init3DFunctions();
        device_ = std::make_unique<wftest::GraphicsDevice>(Backend(), kW, kH);
        // A failed assertion leaves this SetUp only, so a derived SetUp has to check for the
        // failure itself before it uses the device.
        ASSERT_TRUE(device_->ok()) << "no device";
        Clean3D();
    }
    void TearDown() override {
        Clean3D();  // the models' device buffers go before the device
        device_.reset();
        ScriptBuiltins::TearDown();
    }
    virtual ED3DBackend Backend() { return ED3DBackend::Null; }
    // Models, frustum, lights and draw colour live outside the fixture. Clearing them before a
    // test gives known starting values, such as model id 0 for the first model and an ambient
    // colour of 0.
    static void Clean3D() {
        GR_Model_FreeAll();
        Frustum_Reset();
        GR_LightTable() = SLightTable{};
        GR_ResetDrawColour();
    }
    // Runs a source and answers the last report ("" for none), ready for the next.
    std::string Report(const std::string& source) {
        // Clears what an earlier script left, so the message answered can come only from this
        // source.
        Code_Error_Reset();
        errors.Rearm();
        RunSource(source);
        return TakeReport();
    }
    std::string TakeReport() {
        // The text is copied out before the recorder is rearmed. Taking a report also clears it,
        // so a second call with nothing run in between does not see the same message again.
        std::string message = errors.LastMessage();
        errors.Rearm();
        Code_Error_Reset();
        return message;
    }
    // The reals of an array result's first row.
    std::vector<double> Reals(const std::string& source) {
        // A result that is no array, or has no rows, gives an empty vector, which the size check
        // in ExpectNear then turns into a failure. Elements are read as reals without a look at
        // their kind, so the source must return an array of reals.
        SValue v = RunSource(source);
        std::vector<double> out;
        if (v.Kind() == VALUE_ARRAY && v.arr != nullptr && v.arr->rowCount > 0)
            for (int i = 0; i < v.arr->rows[0].length; ++i) out.push_back(v.arr->rows[0].elements[i].real);
        // The array is given up only after its numbers have been copied out.
        SValue_Free(&v);
        return out;
    }
    static void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
        // Returns from the helper on a length mismatch, so the loop below cannot index past the
        // end of the shorter vector. The tolerance allows for rounding, as the cosine of 90
        // degrees does not come out as exactly 0.
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << what << " element " << i;
    }
    static constexpr int kW = 64, kH = 48;
};

TEST_F(Builtins3D, MatricesMatchTheirHandWorkedValues) {
    // Matrices are listed row by row and points multiply from the left, so the translation sits in
    // elements 12 to 14.
    const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The order of operations shows in the numbers: moving by 10 and then scaling by 2 takes x = 1
    // to (1 + 10) * 2 = 22, while scaling first gives 1 * 2 + 10 = 12. Scale applies to columns
    // after the rotation: with z by 90 and a y scale of 2, row 0 goes from (0, -1, 0) to (0, -2,
    // 0).
    const struct {
        const char* source;
        std::vector<double> want;
    } cases[] = {
        {"return matrix_build(0, 0, 0, 0, 0, 0, 1, 1, 1);", identity},
        {"return matrix_build(10, 20, 30, 0, 0, 0, 2, 3, 4);", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1}},
        // z by 90: the angle is negated, so (1, 0, 0) goes to (0, -1, 0) as with the world transform
        {"return matrix_build(0, 0, 0, 0, 0, 90, 1, 1, 1);", {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        // x by 90 with a scale of 2 on the z column: rows (1,0,0) (0,0,-2) (0,1,0)
        {"return matrix_build(0, 0, 0, 90, 0, 0, 1, 1, 2);", {1, 0, 0, 0, 0, 0, -2, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
        // a acts first: scale by 2, then move by (1, 2, 3)
        {"return matrix_multiply(matrix_build(0, 0, 0, 0, 0, 0, 2, 2, 2), matrix_build(1, 2, 3, 0, 0, 0, 1, 1, 1));",
         {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}},
        {"return matrix_multiply(matrix_build(1, 2, 3, 0, 0, 0, 1, 1, 1), matrix_build(0, 0, 0, 0, 0, 0, 2, 2, 2));",
         {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}},
        {"m = matrix_build(5, 6, 7, 0, 0, 90, 1, 2, 3); return matrix_multiply(m, matrix_build(0,0,0,0,0,0,1,1,1));",
         {0, -2, 0, 0, 1, 0, 0, 0, 0, 0, 3, 0, 5, 6, 7, 1}},
        {"matrix_set(2, matrix_build(1, 2, 3, 0, 0, 0, 4, 5, 6)); return matrix_get(2);",
         {4, 0, 0, 0, 0, 5, 0, 0, 0, 0, 6, 0, 1, 2, 3, 1}},
        {"d3d_transform_set_rotation_z(90); return d3d_transform_vertex(1, 0, 0);", {0, -1, 0}},
        {"d3d_transform_set_translation(10, 0, 0); d3d_transform_add_scaling(2, 2, 2);"
         "return d3d_transform_vertex(1, 0, 0);",
         {22, 0, 0}},
        {"d3d_transform_set_scaling(2, 2, 2); d3d_transform_add_translation(10, 0, 0);"
         "return d3d_transform_vertex(1, 0, 0);",
         {12, 0, 0}},
        // the axis forms turn the same way as the named axes
        {"d3d_transform_set_rotation_axis(0, 0, 5, 90); return d3d_transform_vertex(1, 0, 0);", {0, -1, 0}},
        {"d3d_transform_set_identity(); d3d_transform_add_rotation_x(90); return d3d_transform_vertex(0, 1, 0);",
         {0, 0, -1}},
    };
    // The cases share one world transform. Each one that transforms a vertex begins with a set
    // call, which replaces whatever the case before it left there.
    for (const auto& c : cases) ExpectNear(Reals(c.source), c.want, c.source);
    EXPECT_EQ(TakeReport(), "");
}

TEST_F(Builtins3D, MatrixBuiltinsStopTheGameOnBadArguments) {
    // Matrix types run from 0 to 2, so 3 and -1 fall just outside. A string is refused for its
    // type before its value matters, and the array of 15 elements is one short of a matrix.
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"matrix_get(3);", "Illegal matrix type"},
        {"matrix_get(-1);", "Illegal matrix type"},
        {"matrix_get(\"view\");", "Illegal argument type"},
        {"a = 0; for (i = 0; i < 15; i += 1) a[i] = 0; matrix_set(2, a);", "Illegal matrix"},
        {"matrix_set(2, 5);", "Illegal argument type"},
        {"matrix_set(7, matrix_build(0, 0, 0, 0, 0, 0, 1, 1, 1));", "Illegal matrix type"},
        {"matrix_multiply(1, 2);", "Illegal argument type"},
        {"matrix_build(0, 0, 0, 0, \"x\", 0, 1, 1, 1);", "Illegal argument type"},
        {"d3d_transform_vertex(0, \"y\", 0);", "Illegal argument type"},
        {"frustum_test_sphere(\"x\", 0, 0, 0);", "Illegal argument type"},
    };
    // Only part of the report is compared, so text around the message does not matter.
    for (const auto& c : cases) EXPECT_NE(Report(c.source).find(c.message), std::string::npos) << c.source;

    // Counts are checked at run time too (a call made around the compiler).
    SValue r = SValue_Real(0);
    // Each count is wrong for its routine, for example 8 for matrix_build, which takes 9
    // arguments.
    const struct {
        BuiltinFn routine;
        int argc;
        const char* message;
    } counts[] = {
        {F_MatrixGet, 0, "Illegal argument count"},
        {F_MatrixSet, 1, "Illegal argument count"},
        {F_MatrixMultiply, 0, "Illegal argument count"},
        {F_MatrixBuild, 8, "Illegal argument count or type"},
        {F_D3DTransformVertex, 2, "Illegal argument count or type"},
        {F_FrustumBuild, 1, "Illegal argument count or type"},
        {F_FrustumTestSphere, 3, "Illegal argument count"},
    };
    // Eight values cover the largest count in the table, so no routine is told of more arguments
    // than exist.
    SValue args[8];
    for (SValue& a : args) a = SValue_Real(0);
    for (const auto& c : counts) {
        c.routine(&r, nullptr, nullptr, c.argc, args);
        // Taking the report empties it, so a row cannot pass on the message of the row before.
        EXPECT_NE(TakeReport().find(c.message), std::string::npos) << c.message << " " << c.argc;
        // A routine may have stored a result before it stopped, so the slot is released and made a
        // plain real again for the next call.
        SValue_Free(&r);
        r = SValue_Real(0);
    }
}

TEST_F(Builtins3D, TheTransformStackHoldsFiftyOneWorldMatrices) {
    // Relies on the stack being empty when the test begins.
    EXPECT_EQ(RunReal("return d3d_transform_stack_empty();"), 1);
    // On an empty stack all three answer 0, so the sum is 0.
    EXPECT_EQ(RunReal("return d3d_transform_stack_pop() + d3d_transform_stack_top() + d3d_transform_stack_discard();"),
              0);
    // Each push that fits answers 1 and a refused one answers 0: of 52 pushes the last is refused,
    // which gives 51.
    EXPECT_EQ(RunReal("d3d_transform_set_translation(1, 0, 0); n = 0;"
                      "repeat (52) n += d3d_transform_stack_push(); return n;"),
              51);
    // pop restores a pushed matrix; top keeps it; discard drops it unused
    ExpectNear(Reals("d3d_transform_stack_clear(); d3d_transform_set_translation(5, 0, 0); d3d_transform_stack_push();"
                     "d3d_transform_set_identity(); d3d_transform_stack_pop(); return d3d_transform_vertex(0, 0, 0);"),
               {5, 0, 0}, "pop");
    // The script before cleared the stack, pushed once and popped once, so this pop finds it empty
    // and the identity stays in place.
    ExpectNear(Reals("d3d_transform_set_identity(); d3d_transform_stack_pop(); return d3d_transform_vertex(1, 1, 1);"),
               {1, 1, 1}, "pop on empty leaves the world");
    // Two copies are pushed and one is discarded, so top reads the second and leaves it there. The
    // vertex gives y = 7 and the stack is not empty: 7 * 10 + 0 = 70. Had top removed the matrix,
    // the result would be 71.
    EXPECT_EQ(RunReal("d3d_transform_set_translation(0, 7, 0); d3d_transform_stack_push(); d3d_transform_stack_push();"
                      "d3d_transform_set_identity(); d3d_transform_stack_discard(); d3d_transform_stack_top();"
                      "v = d3d_transform_vertex(0, 0, 0); return v[1] * 10 + d3d_transform_stack_empty();"),
              70);
}

TEST_F(Builtins3D, FrustumPlanesComeFromViewTimesProjection) {
    // nothing built yet: every sphere passes
    EXPECT_EQ(RunReal("return frustum_test_sphere(1000, -5000, 3, 0) + frustum_test_sphere(0, 0, 0, 2);"), 2);
    GR_View().halfPixel = false;
    // view identity, projection x and y scaled by 2: the box |x|, |y| <= 0.5, 0 <= z <= 1
    RunSource(
        "matrix_set(0, matrix_build(0, 0, 0, 0, 0, 0, 1, 1, 1));"
        "matrix_set(1, matrix_build(0, 0, 0, 0, 0, 0, 2, 2, 1)); frustum_build();");
    // The left plane comes out as distance = x + 1, and a sphere passes while distance + r is not
    // negative. At x = -1.2 the distance is -0.2, so a radius of 0.1 fails and 0.3 passes. Past
    // the far plane, z = 1.5 gives 1 - 1.5 = -0.5, which a radius of 0.4 cannot reach.
    const struct {
        double x, y, z, r, in;
    } cases[] = {
        {0, 0, 0.5, 0, 1},
        {0.4, -0.4, 0.9, 0, 1},
        // planes are unit length while d stays as extracted (1): x = -0.6 lies inside by 0.4
        {-0.6, 0, 0.5, 0, 1},
        {-1.2, 0, 0.5, 0.1, 0},
        {-1.2, 0, 0.5, 0.3, 1},
        {0, 1.5, 0.5, 0, 0},
        {0, 0, -0.2, 0.1, 0},  // before the near plane
        {0, 0, -0.2, 0.3, 1},
        {0, 0, 1.5, 0.4, 0},  // past the far plane
    };
    for (const auto& c : cases) {
        const std::string call = "return frustum_test_sphere(" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                                 ", " + std::to_string(c.z) + ", " + std::to_string(c.r) + ");";
        EXPECT_EQ(RunReal(call), c.in) << call;
    }
    EXPECT_EQ(TakeReport(), "");
}

TEST_F(Builtins3D, LightBuiltinsFillTheLightTable) {
    // Index 8 is one past the last light. The answer -1 says nothing by itself, since the valid
    // definitions below answer -1 too; only the report tells them apart.
    EXPECT_EQ(RunReal("return d3d_light_enable(8, true);"), -1);
    EXPECT_NE(TakeReport().find("Light index out of range - must be between 0 and 7 (inclusive)"), std::string::npos);
    EXPECT_EQ(RunReal("return d3d_light_define_point(-1, 0, 0, 0, 10, 255);"), -1);
    EXPECT_NE(TakeReport().find("Light index out of range"), std::string::npos);

    EXPECT_EQ(
        RunReal(
            "d3d_light_define_point(2, 1, 2, 3, 40, 255); return d3d_light_define_direction(1, 0, 0, -2, $FF8000);"),
        -1);
    EXPECT_EQ(TakeReport(), "");
    // A reference to the live table, so the checks further down see what later scripts change.
    const SLightTable& t = GR_LightTable();
    // The direction (0, 0, -2) is stored reversed and at unit length, as (0, 0, 1). The fourth
    // value of a point light's position holds its range, here 40.
    const float red[4] = {1, 0, 0, 1}, direction[4] = {0, 0, 1, 1}, position[4] = {1, 2, 3, 40};
    // Defining a light as one sort zeroes the vector of the other: the point light has no
    // direction and the directional light no position.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(t.colour[2][i], red[i]);
        EXPECT_FLOAT_EQ(t.position[2][i], position[i]);
        EXPECT_FLOAT_EQ(t.direction[2][i], 0);
        EXPECT_FLOAT_EQ(t.direction[1][i], direction[i]);  // towards the light
        EXPECT_FLOAT_EQ(t.position[1][i], 0);
    }
    // $FF8000 is read as blue, green, red: blue 255, green 128 and red 0.
    EXPECT_FLOAT_EQ(t.colour[1][1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(t.colour[1][2], 1.0f);

    // Reals become booleans at 0.5: 0.5 switches light 3 on, while 0.49 leaves light 4 off.
    RunSource(
        "d3d_light_enable(3, 0.5); d3d_light_enable(4, 0.49); d3d_light_define_ambient(\"x\");"
        "d3d_set_lighting(true);");
    EXPECT_EQ(t.enabled[3], 1.0f);
    EXPECT_EQ(t.enabled[4], 0.0f);
    EXPECT_EQ(t.ambient, 0);  // a non-real is ignored
    EXPECT_TRUE(t.lighting);
    RunSource("d3d_light_define_ambient($404040);");
    EXPECT_EQ(t.ambient, 0x404040);
    EXPECT_EQ(TakeReport(), "");
}

TEST_F(Builtins3D, StateBuiltinsSetTheirStates) {
    RunSource("d3d_set_depth(100);");
    EXPECT_EQ(GR_3D().depth, 0.0f);  // 2D mode keeps depth 0
    // Both calls answer 1, so starting again while 3D mode is already on is no failure.
    EXPECT_EQ(RunReal("return d3d_start() * 10 + d3d_start();"), 11);
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_ZEnable), 1);
    // In 3D mode the depth is stored, but held to a limit of 16000.
    RunSource("d3d_set_depth(20000);");
    EXPECT_EQ(GR_3D().depth, 16000.0f);
    // 0.4 is below 0.5 and counts as false, which switches the depth test off again after
    // d3d_start turned it on.
    RunSource("d3d_set_hidden(0.4); d3d_set_culling(true); d3d_set_shading(false); d3d_set_zwriteenable(false);");
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_ZEnable), 0);
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_CullMode), 2);
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_ShadeMode), 1);
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_ZWriteEnable), 0);
    EXPECT_EQ(RunReal("return d3d_end();"), 1);
    EXPECT_FALSE(GR_3D().enabled);

    // fog start and end arrive truncated to 16 bits
    RunSource("d3d_set_fog(true, $0000FF, 70000.7, 300.9);");
    EXPECT_EQ(GR_DrawState().fogStart, 4464.0f);
    EXPECT_EQ(GR_DrawState().fogEnd, 300.0f);
    EXPECT_EQ(GR_DrawState().fogColour, 0xFFFF0000u);

    EXPECT_NE(Report("draw_enable_alphablend(\"yes\");").find("Illegal argument type: true/false expected"),
              std::string::npos);
    // The state was on before the call, so finding 1 here shows that a refused argument changes
    // nothing.
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_AlphaBlendEnable), 1);
    SValue r = SValue_Real(0);
    SValue args[2] = {SValue_Real(0), SValue_Real(0)};
    // Called directly with one argument too many; the zeros would switch blending off if the count
    // were not checked first.
    F_DrawEnableAlphaBlend(&r, nullptr, nullptr, 2, args);
    EXPECT_NE(TakeReport().find("Illegal argument count"), std::string::npos);
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_AlphaBlendEnable), 1);
    // A second name that reaches the same render state.
    RunSource("Zarn_EnableAlphaBlend(0);");
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_AlphaBlendEnable), 0);
    EXPECT_EQ(RunReal("return draw_enable_alphablend(1) + draw_flush() + draw_texture_flush();"), 0);
}

TEST_F(Builtins3D, ModelBuiltinsRecordItemsWithTheirConversions) {
    RunSource(
        "m = d3d_model_create(); d3d_model_primitive_begin(m, pr_trianglestrip);"
        "d3d_model_vertex_colour(m, 1, 2, 3, 254.5, 0.5); d3d_model_vertex_normal_texture_color(m, 1, 2, 3, 0, 0, 1,"
        " 0.25, 0.75, 255.5, 1); d3d_model_primitive_end(m); d3d_model_cylinder(m, 0, 0, 0, 1, 1, 1, 2, 3, 0.5, 7.5);"
        "d3d_model_ellipsoid(m, 0, 0, 0, 1, 1, 1, 2, 3, 24.2);");
    // Begin, two vertices, end, cylinder and ellipsoid make six items. The assertion stops the
    // test before a missing item is dereferenced. The values of an item leave out the model id, so
    // index 3 of a coloured vertex is its colour.
    ASSERT_EQ(GR_Model_ItemCount(0), 6);
    EXPECT_EQ(GR_Model_Item(0, 0)->values[0].f, 5.0f);
    EXPECT_EQ(GR_Model_Item(0, 1)->values[3].i, 254);  // halves to even
    EXPECT_EQ(GR_Model_Item(0, 1)->values[4].f, 0.5f);
    // 255.5 lies midway and goes to the even 256, just as 254.5 went down to 254.
    EXPECT_EQ(GR_Model_Item(0, 2)->values[8].i, 256);
    EXPECT_EQ(GR_Model_Item(0, 2)->values[7].f, 0.75f);
    EXPECT_EQ(GR_Model_Item(0, 3)->kind, eModel_PrimitiveEnd);
    EXPECT_EQ(GR_Model_Item(0, 4)->values[8].i, 1);  // closed from 0.5
    // 7.5 steps round to the even 8, and 24.2 below to 24.
    EXPECT_EQ(GR_Model_Item(0, 4)->values[9].i, 8);
    EXPECT_EQ(GR_Model_Item(0, 5)->values[8].i, 24);
    // Adding to a destroyed model and drawing it do nothing and report nothing; a count of -1
    // marks an id with no model.
    RunSource("d3d_model_destroy(0); d3d_model_vertex(0, 1, 2, 3); d3d_model_draw(0, 0, 0, 0, -1);");
    EXPECT_EQ(GR_Model_ItemCount(0), -1);
    EXPECT_EQ(TakeReport(), "");
}

class Models3D : public Builtins3D {
protected:
    void SetUp() override {
        Builtins3D::SetUp();
        // Runs after the members below are built, so the data folder variable and the current
        // directory already point into the scratch folder when the save area is chosen.
        LoadSave_Reset();
        LoadSave_SetGameDirectory(game.c_str());
        save = LoadSave_SetSaveArea("ModelGame", false);
    }
    void TearDown() override {
        LoadSave_Reset();
        Builtins3D::TearDown();
    }
    // Declared first because the members after it take their paths from it; being destroyed last,
    // it also outlives the changed directory.
    wftest::TempDir tmp;
    wftest::ScopedEnv xdg{"XDG_DATA_HOME", (tmp / "data").c_str()};
    std::string game = tmp.MakeDir("game");
    wftest::ScopedCwd cwd{game};
    wftest::ConsoleRecorder log;
    // Tests append file names straight to this path, so it has to end in a separator.
    std::string save;
};

TEST_F(Models3D, ModelsLoadFromTheSaveAreaFirstThenTheGameFolder) {
    // Saving answers -1 even when it works, so success is checked through the file itself.
    EXPECT_EQ(RunReal("m = d3d_model_create(); d3d_model_block(m, 0, 0, 0, 1, 1, 1, 1, 1);"
                      "return d3d_model_save(m, \"models/box.mod\");"),
              -1);
    EXPECT_TRUE(std::filesystem::is_regular_file(save + "models/box.mod"));  // its folder made first
    EXPECT_EQ(RunReal("n = d3d_model_create(); return d3d_model_load(n, \"models/box.mod\");"), 1);
    EXPECT_EQ(GR_Model_ItemCount(1), 1);
    EXPECT_EQ(GR_Model_Item(1, 0)->kind, eModel_Block);

    // The second line of a file is its item count. The two copies of both.mod differ in it, 2 in
    // the game folder and 1 in the save area, so the count after loading tells which copy was
    // read.
    tmp.WriteFile("game/both.mod", "100\n2\n2 0 0 0 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0 0 0 0\n");
    std::ofstream(save + "both.mod") << "100\n1\n2 0 0 0 0 0 0 0 0 0 0\n";
    tmp.WriteFile("game/game.mod", "100\n3\n2 0 0 0 0 0 0 0 0 0 0\n1\n1\n");
    EXPECT_EQ(RunReal("return d3d_model_load(n, \"both.mod\");"), 1);
    EXPECT_EQ(GR_Model_ItemCount(1), 1);
    // Loading replaces the items: the model goes from 1 item to 3, not to 4. The variable n still
    // holds the model made by the earlier script.
    EXPECT_EQ(RunReal("return d3d_model_load(n, \"game.mod\");"), 1);
    EXPECT_EQ(GR_Model_ItemCount(1), 3);

    log.Clear();
    EXPECT_EQ(RunReal("return d3d_model_load(n, \"none.mod\");"), 0);
    EXPECT_EQ(log.text, "d3d_model_load - unable to find file none.mod\n");
    EXPECT_EQ(GR_Model_ItemCount(1), 3);  // left as it was
    // A file name that is no string answers -1, unlike a missing file, which answers 0.
    EXPECT_EQ(RunReal("return d3d_model_load(n, 5);"), -1);
    EXPECT_EQ(RunReal("return d3d_model_save(n, 5);"), -1);
    EXPECT_EQ(GR_Model_ItemCount(1), 3);
}

// Drawn on OpenGL: the camera looks along +z from z = -16000 over the
// window's rectangle, so smaller z is nearer.
class Pixels3D : public Builtins3D {
protected:
    // A member, so it is in force before SetUp makes the device and until after TearDown has
    // released it.
    wftest::LeakCheckPause pause_;
    ED3DBackend Backend() override { return ED3DBackend::OpenGL; }
    void SetUp() override {
        Builtins3D::SetUp();
        // The base SetUp may have failed its device assertion, and no frame can be started without
        // a device.
        if (HasFatalFailure()) return;
        GR_Start_Frame();
        GR_D3D_Clear(0x000000, 1, 0, 7);
    }
    void TearDown() override {
        // TearDown runs even after a failed SetUp, when there is no open frame to end.
        if (device_ && device_->ok()) GR_End_Frame(true);
        Builtins3D::TearDown();
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kW + x]; }
};

TEST_F(Pixels3D, NearerShapesHideFartherOnesWithHiddenSurfacesOn) {
    GR_SetColour(0x0000FF);  // red for the shapes, which take the draw colour
    // The block spans z 100 to 200 and is drawn first; the green plane at 500 comes later but
    // loses the depth test wherever the block stands. The last triangle is farthest, at 900, yet
    // covers the plane because hidden surfaces are off by then.
    RunSource(R"(
        d3d_start();
        d3d_set_projection_ortho(0, 0, 64, 48, 0);
        d3d_draw_block(8, 8, 100, 24, 24, 200, -1, 1, 1);
        d3d_primitive_begin(pr_trianglestrip);
        d3d_vertex_colour(0, 0, 500, $00FF00, 1); d3d_vertex_colour(64, 0, 500, $00FF00, 1);
        d3d_vertex_colour(0, 48, 500, $00FF00, 1); d3d_vertex_colour(64, 48, 500, $00FF00, 1);
        d3d_primitive_end();
        d3d_set_hidden(false);
        d3d_primitive_begin_texture(pr_trianglelist, -1);
        d3d_vertex_colour(40, 30, 900, $FF0000, 1); d3d_vertex_colour(60, 30, 900, $FF0000, 1);
        d3d_vertex_colour(40, 46, 900, $FF0000, 1);
        d3d_primitive_end();
    )");
    EXPECT_EQ(TakeReport(), "");
    const auto p = wftest::ReadBackBuffer();
    EXPECT_EQ(At(p, 16, 16), 0xFFFF0000u);  // the near block stays in front of the green plane
    // own colours carry their marking bit, the lowest bit of red
    EXPECT_EQ(At(p, 4, 40), 0xFF01FF00u);
    EXPECT_EQ(At(p, 30, 4), 0xFF01FF00u);
    EXPECT_EQ(At(p, 42, 32), 0xFF0100FFu);  // drawn without the depth test: over the plane
}

TEST_F(Pixels3D, ModelsDrawAtTheirPlaceInTheDrawColour) {
    // The floor lies at z = 10 and the triangle at z = 0, so the triangle is in front where they
    // overlap. The floor has no colour of its own and takes the draw colour at the time of
    // drawing.
    RunSource(R"(
        d3d_start();
        d3d_set_projection_ortho(0, 0, 64, 48, 0);
        m = d3d_model_create();
        d3d_model_floor(m, 0, 0, 10, 10, 10, 10, 1, 1);
        d3d_model_primitive_begin(m, pr_trianglelist);
        d3d_model_vertex_colour(m, 0, 0, 0, $00FF00, 1);
        d3d_model_vertex_colour(m, 10, 0, 0, $00FF00, 1);
        d3d_model_vertex_colour(m, 0, 10, 0, $00FF00, 1);
        d3d_model_primitive_end(m);
    )");
    GR_SetColour(0x0000FF);
    RunSource("d3d_model_draw(m, 4, 4, 0, -1);");
    GR_SetColour(0xFF0000);
    RunSource("d3d_model_draw(m, 40, 30, 0, -1);");
    EXPECT_EQ(TakeReport(), "");
    const auto p = wftest::ReadBackBuffer();
    // Relative to the model this is (8, 8), beyond the triangle's slanted edge where x + y = 10,
    // so only the floor covers it. (5, 5) is (1, 1) in the model and falls inside the triangle.
    EXPECT_EQ(At(p, 12, 12), 0xFFFF0000u);  // the floor in red at (4, 4)
    EXPECT_EQ(At(p, 5, 5), 0xFF01FF00u);    // the green triangle in front of it
    EXPECT_EQ(At(p, 48, 38), 0xFF0000FEu);  // recoloured blue at (40, 30), its lowest bit cleared
    EXPECT_EQ(At(p, 41, 31), 0xFF01FF00u);
    // Between the two copies nothing was drawn, so the cleared value remains.
    EXPECT_EQ(At(p, 30, 20), 0u);
}

}  // namespace
