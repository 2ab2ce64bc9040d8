// The matrix library against values computed independently (Python, double
// precision), the world transforms and their stack, the 2D view set-up.
#include <cmath>

#include "Graphics_TestSupport.h"
#include "graphics/RenderState_Workers.h"

namespace {

using wftest::GraphicsDevice;

// Elements run row by row, so m[r * 4 + c], with translation in 12 to 14 because points are row
// vectors. The tolerance is absolute and leaves room for the seven printed digits of the reference
// values. A shorter list in `want` would still compile, its tail filled with zeros.
void ExpectMatrix(const SMatrix& m, const float (&want)[16], const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], want[i], 2e-6) << what << " element " << i;
}

TEST(MatrixMaths, AgreesWithReferenceValues) {
    SMatrix look, axis, fov, product;
    Matrix_LookAt(&look, SVec3{1, 2, 3}, SVec3{4, 6, 3}, SVec3{0, 0, 1});
    // The eye (1,2,3) looks along (3,4,0) / 5, which is the third column 0.6, 0.8, 0. The last row
    // holds the negated dot products with the eye, for example -(0.6 * 1 + 0.8 * 2) = -2.2.
    ExpectMatrix(look, {-0.8f, 0, 0.6f, 0, 0.6f, 0, 0.8f, 0, 0, 1, 0, 0, -0.4f, -3, -2.2f, 1}, "look-at");
    SVec3 v{1, 2, 2};
    // This angle is in degrees, while the field of view further down is passed in radians. The
    // axis has length 3, so its x becomes 1/3.
    Matrix_RotationAxis(&axis, &v, 30);
    EXPECT_NEAR(v.x, 1.0 / 3, 1e-7);  // normalised in place
    ExpectMatrix(axis,
                 {0.8809115f, 0.3631055f, -0.3035612f, 0, -0.3035612f, 0.9255697f, 0.2262109f, 0, 0.3631055f,
                  -0.1071224f, 0.9255697f, 0, 0, 0, 0, 1},
                 "axis");
    Matrix_PerspectiveFov(&fov, float(60 * kDegToRad), 4.0f / 3, 1, 100);
    // 1 / tan(30 degrees) = 1.732051 scales y, and dividing it by 4/3 gives 1.299038 for x. Depth
    // uses 100 / 99 = 1.010101, and the 1 in element 11 copies the view depth into w.
    ExpectMatrix(fov, {1.299038f, 0, 0, 0, 0, 1.732051f, 0, 0, 0, 0, 1.010101f, 1, 0, 0, -1.010101f, 0}, "fov");
    // The left operand applies first. The axis matrix has no translation, so the last row of the
    // product is that of the look-at; swapped operands would rotate it.
    Matrix_Multiply(&product, &axis, &look);
    ExpectMatrix(product,
                 {-0.4868659f, -0.3035612f, 0.8190313f, 0, 0.7981908f, 0.2262109f, 0.558319f, 0, -0.3547578f,
                  0.9255697f, 0.1321654f, 0, -0.4f, -3, -2.2f, 1},
                 "product");
    // The axis rotations are the transposes of the rotation about the same axis.
    SMatrix rx, ax;
    SVec3 xAxis{1, 0, 0};
    Matrix_RotationX(&rx, 25);
    Matrix_RotationAxis(&ax, &xAxis, 25);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(rx.m[r * 4 + c], ax.m[c * 4 + r], 1e-7);
    SMatrix ortho;
    // A negative height flips y and carries straight into element 5.
    Matrix_Ortho(&ortho, 640, -480, 1, 32000);
    EXPECT_FLOAT_EQ(ortho.m[0], 2.0f / 640);
    EXPECT_FLOAT_EQ(ortho.m[5], -2.0f / 480);
    EXPECT_FLOAT_EQ(ortho.m[14], 1.0f / (1 - 32000.0f));
}

// Gives each test a fresh 640 x 480 device on the Null backend. The assertion in SetUp keeps a
// test body from running without a device.
class State3DTest : public ::testing::Test {
protected:
    GraphicsDevice dev_{ED3DBackend::Null, 640, 480};
    void SetUp() override { ASSERT_TRUE(dev_.ok()); }
};

TEST_F(State3DTest, WorldTransformsMapPoints) {
    float x = 1, y = 0, z = 0;
    GR_3D_TransformSetRotationZ(90);
    // The point is overwritten in place, so the coordinates are set again before each later
    // mapping.
    GR_3D_TransformVertex(&x, &y, &z);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, -1, 1e-6);
    x = 1, y = 0, z = 0;
    GR_3D_TransformSetTranslation(10, 0, 0);
    // Set replaces the earlier rotation, and Add applies after what is there: (1 + 10) * 2 = 22.
    // The other order would give 1 * 2 + 10 = 12.
    GR_3D_TransformAddScaling(2, 2, 2);
    GR_3D_TransformVertex(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, 22);
    // The axis forms turn the same way as the fixed-axis forms.
    x = 1, y = 0, z = 0;
    GR_3D_TransformSetRotationAxis(0, 0, 1, 90);
    GR_3D_TransformVertex(&x, &y, &z);
    EXPECT_NEAR(y, -1, 1e-6);
    EXPECT_TRUE(GR_View().matricesChanged);
}

TEST_F(State3DTest, StackHoldsFiftyOneEntries) {
    GR_3D_TransformSetTranslation(5, 6, 7);
    for (int i = 0; i < 51; ++i) EXPECT_TRUE(GR_3D_TransformStackPush()) << i;
    EXPECT_FALSE(GR_3D_TransformStackPush());
    GR_3D_TransformStackClear();
    EXPECT_TRUE(GR_3D_TransformStackEmpty());
    // On an empty stack these calls fail and must leave the world alone: the push that follows
    // saves the translation set at the start, and the last checks expect it back.
    EXPECT_FALSE(GR_3D_TransformStackPop());
    EXPECT_FALSE(GR_3D_TransformStackTop());
    EXPECT_FALSE(GR_3D_TransformStackDiscard());
    GR_3D_TransformStackPush();
    GR_3D_TransformSetIdentity();
    EXPECT_TRUE(GR_3D_TransformStackPop());
    SMatrix w;
    GR_D3D_GetMatrix(eMatrix_World, &w);
    EXPECT_FLOAT_EQ(w.m[12], 5);
    EXPECT_FLOAT_EQ(w.m[14], 7);
}

TEST_F(State3DTest, DepthAndModeSwitch) {
    // With 3D off the depth is held at 0; once 3D is on, the same request is clamped to 16000.
    GR_3D_SetDepth(20000);
    EXPECT_EQ(GR_3D().depth, 0.0f);
    GR_Start_Frame();
    // Leaves three vertices pending, so that a flush shows up as one draw call.
    GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 3);
    GR_BatchStats().drawCalls = 0;
    GR_3D_SetEnabled(false);  // unchanged: no flush
    EXPECT_EQ(GR_BatchStats().drawCalls, 0);
    GR_3D_SetEnabled(true);
    EXPECT_EQ(GR_BatchStats().drawCalls, 1);
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_ZEnable), 1);
    GR_3D_SetDepth(20000);
    EXPECT_EQ(GR_3D().depth, 16000.0f);
    GR_3D_SetEnabled(false);
    GR_End_Frame(false);
}

TEST_F(State3DTest, TwoDViewRegionProjectionAndHalfPixel) {
    GR_D3D_SetViewport(0, 0, 800, 600);
    SMatrix ortho;
    Matrix_Ortho(&ortho, 800, -600, 1, 32000);
    GR_D3D_SetMatrix(eMatrix_Projection, ortho);
    SMatrix p;
    GR_D3D_GetMatrix(eMatrix_Projection, &p);
    // Clip space is 2 wide over 800 pixels, so half a pixel is 1 / 800. The shift is added when
    // the matrix is set, from the viewport size, so the viewport must be set first.
    EXPECT_FLOAT_EQ(p.m[12], float(0.0 - 1.0 / 800));
    EXPECT_FLOAT_EQ(p.m[13], float(0.0 + 1.0 / 600));
    EXPECT_EQ(GR_View().pixelOffsetX, 1.0f);

    GR_D3D_SetViewport(0, 0, 640, 480);
    GR_SetViewProjection(0, 0, 640, 480, 0);
    EXPECT_EQ(GR_View().regionLeft, 0);
    EXPECT_EQ(GR_View().regionTop, 0);
    EXPECT_EQ(GR_View().regionRight, 640);
    EXPECT_EQ(GR_View().regionBottom, 480);
    GR_D3D_GetMatrix(eMatrix_Projection, &p);
    EXPECT_FLOAT_EQ(p.m[5], -2.0f / 480);
    EXPECT_TRUE(GR_3D().orthographic);

    // Half the diagonal of a 100 x 100 square is about 70.7, so around its centre at 50 the turned
    // region spans about -20.7 to 120.7.
    GR_SetViewRegion(0, 0, 100, 100, 45);
    EXPECT_LT(GR_View().regionLeft, -19);
    EXPECT_GT(GR_View().regionRight, 119);

    // A singular world leaves the visible rectangle as the region mapped through the world itself.
    GR_SetViewRegion(0, 0, 100, 50, 0);
    GR_3D_TransformSetScaling(0, 0, 0);
    GR_UpdateVisibleRect();
    EXPECT_EQ(GR_View().visibleMinX, 0);
    EXPECT_EQ(GR_View().visibleMaxX, 0);
    // With an invertible world the region goes through the inverse: 0 - 10 = -10 on the left and
    // 100 - 10 = 90 on the right.
    GR_3D_TransformSetTranslation(10, 20, 0);
    GR_UpdateVisibleRect();
    EXPECT_EQ(GR_View().visibleMinX, -10);
    EXPECT_EQ(GR_View().visibleMinY, -20);
    EXPECT_EQ(GR_View().visibleMaxX, 90);
}

// The product is the plain formula's to the bit, summed in its order.
TEST(MatrixMaths, ProductIsThePlainFormulasToTheBit) {
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits, less 2^23, fit a float exactly, and dividing by 2^13 only moves the
        // exponent. The values lie from -1024 to just under 1024, and the fixed seed repeats them
        // on every run.
        return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 13);
    };
    for (int round = 0; round < 50; ++round) {
        SMatrix a, b, got;
        for (float& f : a.m) f = next();
        for (float& f : b.m) f = next();
        Matrix_Multiply(&got, &a, &b);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                const float* x = &a.m[r * 4];
                // The comparison is exact, so adding the four terms in another order could round
                // differently and fail.
                const float want = x[0] * b.m[c] + x[1] * b.m[4 + c] + x[2] * b.m[8 + c] + x[3] * b.m[12 + c];
                EXPECT_EQ(got.m[r * 4 + c], want) << "round " << round << " element " << r * 4 + c;
            }
    }
}

// Views set in turn, some again and some with only the 3D modes changed,
// each give the matrices made from their own values.
TEST_F(State3DTest, EachTwoDViewGetsItsOwnMatrices) {
    const bool halfPixel = GR_View().halfPixel, enabled = GR_3D().enabled, perspective = GR_DrawState().perspective;
    // The half-pixel shift would alter the projection as it is set, and it would no longer equal
    // the bare matrix built below.
    GR_View().halfPixel = false;
    // Repeated rows and rows differing only in a mode, the sign of the height or the sign of zero
    // would expose matrices wrongly kept from an earlier view.
    const struct {
        float x, y, w, h, angle;
        bool enabled, perspective;
    } views[] = {
        {0, 0, 640, 480, 0, false, true}, {10, 20, 320, 240, 0, false, true}, {0, 0, 640, 480, 0, false, true},
        {5, 5, 100, 80, 30, false, true}, {10, 20, 320, 240, 0, false, true}, {0, 0, 640, 480, 0, false, true},
        {0, 0, 640, 480, 0, true, true},  {0, 0, 640, 480, 0, true, false},   {0, 0, 640, 480, 0, false, false},
        {0, 0, 640, 480, 0, true, true},  {0, 0, 640, -480, 0, false, true},  {0, 0, 640, 480, -0.0f, false, true},
    };
    for (const auto& c : views) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " angle " << c.angle
                                        << " 3D " << c.enabled << " perspective " << c.perspective);
        GR_3D().enabled = c.enabled;
        GR_DrawState().perspective = c.perspective;
        GR_SetViewProjection(c.x, c.y, c.w, c.h, c.angle);
        // The angle is negated and scaled in double before narrowing, since the matrices are
        // compared exactly. At angle 0 the up vector is (0, 1, 0).
        const float cx = c.x + c.w / 2, cy = c.y + c.h / 2, a = float(double(-c.angle) * kDegToRad);
        const SVec3 up{std::sin(a), std::cos(a), 0.0f};
        SMatrix view, projection, gotView, gotProjection;
        const bool persp = c.enabled && c.perspective;
        // In perspective the eye stands back by the view's width. The frustum is 1 wide at
        // distance 1, so at 640 it is 640 wide and the plane z = 0 fills the view exactly.
        // Otherwise the eye sits at -16000, about midway through the depth range.
        Matrix_LookAt(&view, SVec3{cx, cy, persp ? -c.w : -16000.0f}, SVec3{cx, cy, 0}, up);
        if (persp)
            Matrix_Perspective(&projection, 1.0f, c.h / c.w, 1.0f, 32000.0f);
        else
            Matrix_Ortho(&projection, c.w, c.enabled ? c.h : -c.h, 1.0f, 32000.0f);
        GR_D3D_GetMatrix(eMatrix_View, &gotView);
        GR_D3D_GetMatrix(eMatrix_Projection, &gotProjection);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(gotView.m[i], view.m[i]) << "view element " << i;
            EXPECT_EQ(gotProjection.m[i], projection.m[i]) << "projection element " << i;
        }
        EXPECT_EQ(GR_3D().orthographic, !persp);
        EXPECT_EQ(GR_View().viewWidth, c.w);
    }
    // The checks in the loop don't return on failure, so these settings are put back even when a
    // view mismatches.
    GR_View().halfPixel = halfPixel;
    GR_3D().enabled = enabled;
    GR_DrawState().perspective = perspective;
}

TEST_F(State3DTest, ScreenSizeAndResetSettings) {
    // A size beyond the desktop is cut down to the first adapter's desktop size.
    GR_D3D_SetScreenSize(100000, 100000);
    int w, h;
    GR_D3D_GetRequestedSize(&w, &h);
    EXPECT_EQ(w, GR_GraphicsDevice().adapters[0].desktopWidth);
    EXPECT_EQ(h, GR_GraphicsDevice().adapters[0].desktopHeight);
    GR_Start_Frame();
    GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 3);
    GR_BatchStats().drawCalls = 0;
    GR_D3D_SetScreenSize(100000, 100000);  // the same size: nothing, not even a flush
    EXPECT_EQ(GR_BatchStats().drawCalls, 0);
    GR_End_Frame(false);
    // Direct3D 9 allows multisampling only with the discard swap effect. A count of 3 is not
    // taken: it falls back to 0, and the copy effect returns.
    GR_D3D_SetMultisample(4);
    EXPECT_EQ(GR_GraphicsDevice().swapEffect, int(D3DSWAPEFFECT_DISCARD));
    GR_D3D_SetMultisample(3);
    EXPECT_EQ(GR_GraphicsDevice().multisample, 0);
    EXPECT_EQ(GR_GraphicsDevice().swapEffect, int(D3DSWAPEFFECT_COPY));
}

}  // namespace
