// The 3D state, the camera, the world transforms and their stack.
#include "graphics/State3D_Main.h"

#include <algorithm>
#include <cmath>

#include "graphics/Batch_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Graphics_State.h"
#include "graphics/RenderState_Workers.h"

namespace {

// The 3D state and the stack of world transforms.
struct S3DPart final : public CGraphicsPart {
    // This constant names the slot of the shared graphics state that holds this struct.
    static constexpr EGraphicsPart kPart = EGraphicsPart::TransformStack;
    S3DState state;
    // One more entry than the top index, so 51 saved matrices fit, at indices 0 to 50.
    SMatrix stack[kTransformStackTop + 1];
    // Index of the newest saved matrix, not a count: -1 means empty and 50 means full.
    int top = -1;
};
S3DPart& Part3D() { return GR_Part<S3DPart>(); }

// The Set and Add transforms, the pop and the top all write the world matrix through here, so none
// can change it without marking the matrices dirty.
void SetWorld(const SMatrix& m) {
    GR_D3D_SetMatrix(eMatrix_World, m);
    GR_MarkMatricesDirty();
}

// Reads the world matrix back from the device and passes it as the first operand, with m as the
// second. The order matters, because matrix products do not commute. The result goes to a separate
// matrix, so neither input is overwritten while it is being read.
void AddWorld(const SMatrix& m) {
    SMatrix world, out;
    GR_D3D_GetMatrix(eMatrix_World, &world);
    Matrix_Multiply(&out, &world, &m);
    SetWorld(out);
}

void SetView(const SMatrix& m) {
    GR_D3D_SetMatrix(eMatrix_View, m);
    GR_MarkMatricesDirty();
}

void SetProjection(const SMatrix& m) {
    GR_D3D_SetMatrix(eMatrix_Projection, m);
    GR_MarkMatricesDirty();
}

// The angle is negated before it reaches the library, while the X, Y and Z rotations below pass
// theirs unchanged.
SMatrix Axis(float x, float y, float z, float angle) {
    SMatrix m;
    SVec3 axis{x, y, z};
    Matrix_RotationAxis(&m, &axis, -angle);
    return m;
}

// A matrix built by one of the library's makers, as a value.
template <typename Maker, typename... Args>
SMatrix Made(Maker make, Args... args) {
    // The maker fills the matrix through its first parameter, so a maker used here must write all
    // of it.
    SMatrix m;
    make(&m, args...);
    return m;
}

}  // namespace

S3DState& GR_3D() { return Part3D().state; }

bool GR_3D_SetEnabled(bool on) {
    if (on != GR_3D().enabled) {
        // Drawing already queued belongs to the old mode, so it goes out before the flag and the
        // device states change.
        GraphicsFlush();
        GR_3D().enabled = on;
        GR_3D_SetPerspective(on);
        GR_3D_SetHidden(on);
    }
    return true;
}

// In 2D mode the depth is forced to 0 whatever is asked. In 3D mode 20000 becomes 16000, the
// farthest z that the orthographic camera below still reaches.
void GR_3D_SetDepth(float z) { GR_3D().depth = GR_3D().enabled ? std::clamp(z, -16000.0f, 16000.0f) : 0.0f; }

// Replaces the view only; the projection and the stored near and far distances stay as they were.
void GR_3D_SetProjectionLookAt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                               float uz) {
    SMatrix view;
    Matrix_LookAt(&view, SVec3{fx, fy, fz}, SVec3{tx, ty, tz}, SVec3{ux, uy, uz});
    SetView(view);
}

// The field of view is in degrees. The near and far distances are stored as well as built into the
// projection, so the two must be changed together.
void GR_3D_SetProjectionExt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz,
                            float fov, float aspect, float zNear, float zFar) {
    GR_3D_SetProjectionLookAt(fx, fy, fz, tx, ty, tz, ux, uy, uz);
    GR_3D().orthographic = false;
    GR_3D().zNear = zNear;
    GR_3D().zFar = zFar;
    SMatrix projection;
    Matrix_PerspectiveFov(&projection, float(double(fov) * kDegToRad), aspect, zNear, zFar);
    SetProjection(projection);
    GR_3D().noViewCull = false;
}

// Centres the camera on the rectangle: 0, 0, 640, 480 puts it above 320, 240. The eye sits at z
// -16000 and the range is 1 to 32000, so z from -15999 to 16000 is visible.
void GR_3D_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
    const float a = float(double(-angle) * double(3.14159274f) / 180.0);
    const float cx = x + w / 2, cy = y + h / 2;
    SMatrix view, projection;
    // The up vector carries the rotation: angle 0 gives (0, 1, 0) and angle 90 gives about (-1, 0,
    // 0).
    Matrix_LookAt(&view, SVec3{cx, cy, -16000.0f}, SVec3{cx, cy, 0}, SVec3{std::sin(a), std::cos(a), 0});
    SetView(view);
    GR_3D().zNear = 1.0f;
    GR_3D().zFar = 32000.0f;
    GR_3D().orthographic = true;
    // The negated height flips the vertical axis relative to the view's up vector.
    Matrix_Ortho(&projection, w, -h, 1.0f, 32000.0f);
    SetProjection(projection);
    GR_3D().noViewCull = true;
}

// The eye stands w away from the z 0 plane and the near window is 1 by h / w at distance 1, so the
// rectangle exactly fills the view at z 0. For 640 by 480 the window is 1 by 0.75, which grows to
// 640 by 480 at distance 640. The width must not be zero, since it divides.
void GR_3D_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
    const float a = float(double(-angle) * kDegToRad);
    const float cx = x + w / 2, cy = y + h / 2;
    SMatrix view, projection;
    Matrix_LookAt(&view, SVec3{cx, cy, -w}, SVec3{cx, cy, 0}, SVec3{std::sin(a), std::cos(a), 0});
    SetView(view);
    GR_3D().zNear = 1.0f;
    GR_3D().zFar = 32000.0f;
    GR_3D().orthographic = false;
    Matrix_Perspective(&projection, w / w, h / w, 1.0f, 32000.0f);
    SetProjection(projection);
    GR_3D().noViewCull = false;
}

void GR_3D_TransformSetIdentity() { SetWorld(Made(Matrix_Identity)); }
void GR_3D_TransformSetTranslation(float x, float y, float z) { SetWorld(Made(Matrix_Translation, x, y, z)); }
void GR_3D_TransformSetScaling(float x, float y, float z) { SetWorld(Made(Matrix_Scaling, x, y, z)); }
void GR_3D_TransformSetRotationX(float angle) { SetWorld(Made(Matrix_RotationX, angle)); }
void GR_3D_TransformSetRotationY(float angle) { SetWorld(Made(Matrix_RotationY, angle)); }
void GR_3D_TransformSetRotationZ(float angle) { SetWorld(Made(Matrix_RotationZ, angle)); }
void GR_3D_TransformSetRotationAxis(float x, float y, float z, float angle) { SetWorld(Axis(x, y, z, angle)); }

void GR_3D_TransformAddTranslation(float x, float y, float z) { AddWorld(Made(Matrix_Translation, x, y, z)); }
void GR_3D_TransformAddScaling(float x, float y, float z) { AddWorld(Made(Matrix_Scaling, x, y, z)); }
void GR_3D_TransformAddRotationX(float angle) { AddWorld(Made(Matrix_RotationX, angle)); }
void GR_3D_TransformAddRotationY(float angle) { AddWorld(Made(Matrix_RotationY, angle)); }
void GR_3D_TransformAddRotationZ(float angle) { AddWorld(Made(Matrix_RotationZ, angle)); }
void GR_3D_TransformAddRotationAxis(float x, float y, float z, float angle) { AddWorld(Axis(x, y, z, angle)); }

// Only the index is reset; the current world matrix keeps its value.
void GR_3D_TransformStackClear() { Part3D().top = -1; }
bool GR_3D_TransformStackEmpty() { return Part3D().top < 0; }

// Saves a copy and leaves the world matrix in force, so later Add calls build on it.
bool GR_3D_TransformStackPush() {
    if (Part3D().top == kTransformStackTop) return false;
    ++Part3D().top;
    GR_D3D_GetMatrix(eMatrix_World, &Part3D().stack[Part3D().top]);
    return true;
}

bool GR_3D_TransformStackPop() {
    if (Part3D().top < 0) return false;
    // The entry is read before the index drops, since the index still points at it.
    SetWorld(Part3D().stack[Part3D().top]);
    --Part3D().top;
    return true;
}

// Restores the newest matrix but keeps it saved, so several objects can start from the same one.
bool GR_3D_TransformStackTop() {
    if (Part3D().top < 0) return false;
    SetWorld(Part3D().stack[Part3D().top]);
    return true;
}

// Drops the newest matrix without restoring it, so the current world matrix stays.
bool GR_3D_TransformStackDiscard() {
    if (Part3D().top < 0) return false;
    --Part3D().top;
    return true;
}

// Treats the point as a row vector with an implied fourth component of 1, so m[12] to m[14] are
// the translation. Only the world matrix is applied, not the view or projection.
void GR_3D_TransformVertex(float* x, float* y, float* z) {
    SMatrix w;
    GR_D3D_GetMatrix(eMatrix_World, &w);
    // The inputs are copied first because *x is overwritten before the y and z sums read it.
    const float px = *x, py = *y, pz = *z;
    *x = px * w.m[0] + py * w.m[4] + pz * w.m[8] + w.m[12];
    *y = px * w.m[1] + py * w.m[5] + pz * w.m[9] + w.m[13];
    *z = px * w.m[2] + py * w.m[6] + pz * w.m[10] + w.m[14];
}
