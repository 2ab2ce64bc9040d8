// The matrix, world-transform, frustum and light builtins. The matrix,
// vertex-transform and frustum builtins check their argument count and kinds
// and end the game on a failure.
#include <cmath>

#include "builtins/draw/Function_3D.h"
#include "builtins/game/Function_GameArgs.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Light_Table.h"
#include "graphics/State3D_Main.h"
#include "script/Builtin_Checks.h"
#include "script/Code_Error.h"
#include "value/SValueArray.h"

namespace {

float F(int argc, const SValue* args, int i) { return GameArg_Float(argc, args, i); }

// The six planes (a, b, c, d) of the last frustum_build.
float g_frustum[6][4] = {};

// Ends the game through the fatal flag and always answers false, so a reader can report and fail
// in one return statement.
bool Fail(const char* message) {
    Code_ReportRuntimeError(message, true);
    return false;
}

// The sixteen reals of a matrix array's first row; false ("Illegal matrix")
// unless that row holds exactly sixteen entries.
bool ReadMatrix(const SValue& v, SMatrix* out) {
    // The arr member is read without a look at the value's kind. Callers must run Arg_Check with
    // an 'a' for this argument first, as matrix_set and matrix_multiply do.
    const SValueArray* a = v.arr;
    // The order of the tests matters: rows[0] may be read only once the array and its row count
    // are known to be good. Rows after the first are ignored.
    if (a == nullptr || a->rowCount < 1 || a->rows[0].length != 16) return Fail("Illegal matrix");
    for (int i = 0; i < 16; ++i) out->m[i] = float(Arg_Real(16, a->rows[0].elements, i));
    return true;
}

// A kind 0..2; negative kinds fail as large unsigned ones.
bool ReadKind(const SValue* args, int* kind) {
    const uint32_t k = uint32_t(Arg_Trunc(1, args, 0));
    if (k > 2) return Fail("Illegal matrix type");
    *kind = int(k);
    return true;
}

// The argument faults of the matrix builtins end the game; some builtins
// name the count fault "count or type".
const SArgCheckTexts kFatal{.fatal = true};
const SArgCheckTexts kCountOrType{.count = "Illegal argument count or type", .fatal = true};

void AnswerReals(SValue* result, const float* values, int n) {
    SValueArray* block = SValueArray_New(nullptr);  // the variable it goes to becomes its owner
    // The row must have its n entries before the loop writes through elements.
    SValueArray_EnsureRow(block, 0, n);
    for (int i = 0; i < n; ++i) block->rows[0].elements[i] = SValue_Real(values[i]);
    result->kind = VALUE_ARRAY;
    result->arr = block;
}

// The light index of a light builtin, 0..7; out of range reported (non-fatal).
bool LightIndex(SValue* result, int argc, const SValue* args, int* index) {
    *result = SValue_Real(-1);
    *index = Arg_Trunc(argc, args, 0);
    // Checked before the light table is indexed. The -1 answer stands for a valid index too,
    // because the light builtins do not write the result again.
    if (*index >= 0 && *index < kLightCount) return true;
    Code_ReportRuntimeError("Light index out of range - must be between 0 and 7 (inclusive)", false);
    return false;
}

// A light's colour record from a script colour: each byte / 255, alpha 1.
void SetLightColour(int index, uint32_t colour) {
    // The lowest byte goes first. For 0x0080FF the record is 255 / 255 = 1, 128 / 255 = about
    // 0.502, 0 and 1. The top byte is not read.
    float* c = GR_LightTable().colour[index];
    c[0] = float(colour & 0xFF) / 255.0f;
    c[1] = float((colour >> 8) & 0xFF) / 255.0f;
    c[2] = float((colour >> 16) & 0xFF) / 255.0f;
    c[3] = 1.0f;
}

void SetRecord(float* record, float a, float b, float c, float d) {
    record[0] = a, record[1] = b, record[2] = c, record[3] = d;
}

}  // namespace

void Frustum_Reset() {
    // With all planes zero the sphere test reduces to r < 0, so until the next build a sphere with
    // a radius of zero or more counts as inside.
    for (auto& plane : g_frustum)
        for (float& v : plane) v = 0;
}

WF_BUILTIN(F_D3DTransformSetIdentity) { GR_3D_TransformSetIdentity(); }
WF_BUILTIN(F_D3DTransformSetTranslation) {
    GR_3D_TransformSetTranslation(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2));
}
WF_BUILTIN(F_D3DTransformSetScaling) {
    GR_3D_TransformSetScaling(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2));
}
WF_BUILTIN(F_D3DTransformSetRotationX) { GR_3D_TransformSetRotationX(F(argc, args, 0)); }
WF_BUILTIN(F_D3DTransformSetRotationY) { GR_3D_TransformSetRotationY(F(argc, args, 0)); }
WF_BUILTIN(F_D3DTransformSetRotationZ) { GR_3D_TransformSetRotationZ(F(argc, args, 0)); }
WF_BUILTIN(F_D3DTransformSetRotationAxis) {
    // Four reals are passed on in script order; the add form below takes the same four.
    GR_3D_TransformSetRotationAxis(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3));
}
WF_BUILTIN(F_D3DTransformAddTranslation) {
    GR_3D_TransformAddTranslation(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2));
}
WF_BUILTIN(F_D3DTransformAddScaling) {
    GR_3D_TransformAddScaling(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2));
}
WF_BUILTIN(F_D3DTransformAddRotationX) { GR_3D_TransformAddRotationX(F(argc, args, 0)); }
WF_BUILTIN(F_D3DTransformAddRotationY) { GR_3D_TransformAddRotationY(F(argc, args, 0)); }
WF_BUILTIN(F_D3DTransformAddRotationZ) { GR_3D_TransformAddRotationZ(F(argc, args, 0)); }
WF_BUILTIN(F_D3DTransformAddRotationAxis) {
    GR_3D_TransformAddRotationAxis(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3));
}

WF_BUILTIN(F_D3DTransformStackClear) { GR_3D_TransformStackClear(); }
// The script gets its truth values as the reals 1 and 0, here and in the stack calls below.
WF_BUILTIN(F_D3DTransformStackEmpty) { *result = SValue_Real(GR_3D_TransformStackEmpty() ? 1 : 0); }
WF_BUILTIN(F_D3DTransformStackPush) { *result = SValue_Real(GR_3D_TransformStackPush() ? 1 : 0); }
WF_BUILTIN(F_D3DTransformStackPop) { *result = SValue_Real(GR_3D_TransformStackPop() ? 1 : 0); }
WF_BUILTIN(F_D3DTransformStackTop) { *result = SValue_Real(GR_3D_TransformStackTop() ? 1 : 0); }
WF_BUILTIN(F_D3DTransformStackDiscard) { *result = SValue_Real(GR_3D_TransformStackDiscard() ? 1 : 0); }

WF_BUILTIN(F_D3DTransformVertex) {
    if (!Arg_CheckEach(argc, args, 3, 3, 'r', kCountOrType)) return;
    // The transform works in place through the three pointers, so the arguments are copied first
    // and the answer is read back from the copy.
    float p[3] = {F(argc, args, 0), F(argc, args, 1), F(argc, args, 2)};
    GR_3D_TransformVertex(&p[0], &p[1], &p[2]);
    AnswerReals(result, p, 3);
}

WF_BUILTIN(F_MatrixGet) {
    int kind = 0;
    // Has to come before ReadKind, which reads args[0] as though one argument were certain to be
    // there.
    if (!Arg_Check(argc, args, "r", kFatal)) return;
    if (!ReadKind(args, &kind)) return;
    SMatrix m;
    GR_D3D_GetMatrix(kind, &m);
    AnswerReals(result, m.m, 16);
}

WF_BUILTIN(F_MatrixSet) {
    int kind = 0;
    SMatrix m;
    if (!Arg_Check(argc, args, "ra", kFatal)) return;
    // The matrix is read only once the kind has passed, so one call reports one fault at most, and
    // the device matrix changes only when both are good.
    if (!ReadKind(args, &kind) || !ReadMatrix(args[1], &m)) return;
    GR_D3D_SetMatrix(kind, m);
}

// Translation, rotation (the angles negated, in degrees) and a scale on each column.
WF_BUILTIN(F_MatrixBuild) {
    if (!Arg_CheckEach(argc, args, 9, 9, 'r', kCountOrType)) return;
    // The factor is pi / 180, so an argument of 90 becomes about -1.5708 radians.
    const float a = -F(argc, args, 3) * 0.017453292f, b = -F(argc, args, 4) * 0.017453292f,
                c = -F(argc, args, 5) * 0.017453292f;
    const float xs = F(argc, args, 6), ys = F(argc, args, 7), zs = F(argc, args, 8);
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
                cc = std::cos(c);
    // Four entries per row, with the translation in entries 12 to 14, as row vectors need. The x
    // scale multiplies entries 0, 4 and 8, the y scale 1, 5 and 9, the z scale 2, 6 and 10; the
    // translation is not scaled. With all angles zero only the three scales remain, on the
    // diagonal.
    const float m[16] = {
        (cc * cb - sa * sb * sc) * xs,
        (sa * sb * cc + sc * cb) * ys,
        -sb * ca * zs,
        0,
        -sc * ca * xs,
        cc * ca * ys,
        sa * zs,
        0,
        (sa * sc * cb + cc * sb) * xs,
        (sc * sb - sa * cc * cb) * ys,
        cb * ca * zs,
        0,
        F(argc, args, 0),
        F(argc, args, 1),
        F(argc, args, 2),
        1,
    };
    AnswerReals(result, m, 16);
}

WF_BUILTIN(F_MatrixMultiply) {
    SMatrix a, b, out;
    if (!Arg_Check(argc, args, "aa", kFatal)) return;
    // Each operand is copied into its own local, so the same array may be given twice.
    if (!ReadMatrix(args[0], &a) || !ReadMatrix(args[1], &b)) return;
    Matrix_Multiply(&out, &a, &b);
    AnswerReals(result, out.m, 16);
}

// The planes of view x projection from its columns: left, right, top,
// bottom, near, far; (a, b, c) made unit length.
WF_BUILTIN(F_FrustumBuild) {
    *result = SValue_Real(0);
    if (!Arg_CheckCount(argc, 0, kCountOrType)) return;
    SMatrix view, projection, m;
    GR_D3D_GetMatrix(eMatrix_View, &view);
    GR_D3D_GetMatrix(eMatrix_Projection, &projection);
    // View comes first: a row-vector point passes through the view and then the projection.
    Matrix_Multiply(&m, &view, &projection);
    // Entry r of column j, so col(3, 2) is m[11].
    auto col = [&](int j, int r) { return m.m[4 * r + j]; };
    // A row-vector point times column 0 gives clip x, times column 3 gives clip w. The left plane,
    // w + x >= 0, is therefore column 3 plus column 0, and the right one column 3 minus column 0.
    static const int kSigns[6][2] = {{0, 1}, {0, -1}, {1, -1}, {1, 1}, {2, 0}, {2, -1}};  // column, sign with c3
    for (int p = 0; p < 6; ++p) {
        const int j = kSigns[p][0], sign = kSigns[p][1];
        // The near plane, p == 4, is column 2 alone, which fits a clip depth starting at 0 rather
        // than -w. Its sign entry in the table is not used.
        for (int r = 0; r < 4; ++r) g_frustum[p][r] = (p == 4) ? col(2, r) : col(3, r) + float(sign) * col(j, r);
        float* plane = g_frustum[p];
        const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        // A plane with a zero normal is left as it is, which avoids a division by zero.
        if (length > 0)
            for (int r = 0; r < 3; ++r) plane[r] /= length;
    }
}

WF_BUILTIN(F_FrustumTestSphere) {
    if (!Arg_Check(argc, args, "r???", kFatal)) return;
    const float x = F(argc, args, 0), y = F(argc, args, 1), z = F(argc, args, 2), r = F(argc, args, 3);
    // Uses the planes stored by the last build, not the current view. One plane with a negative
    // sum settles the answer as 0; a sum of exactly zero still counts as inside.
    for (const auto& p : g_frustum) {
        if (p[0] * x + p[1] * y + p[2] * z + p[3] + r < 0) {
            *result = SValue_Real(0);
            return;
        }
    }
    *result = SValue_Real(1);
}

WF_BUILTIN(F_D3DLightDefineAmbient) {
    // An argument that is not a real leaves both the table and the device as they were.
    if (!Arg_IsReal(argc, args, 0)) return;
    // The table keeps the value and the device gets the same one from it, so the two agree.
    GR_LightTable().ambient = Arg_Trunc(argc, args, 0);
    GR_D3D_LightSetAmbient(unsigned(GR_LightTable().ambient));
}

WF_BUILTIN(F_D3DLightDefineDirection) {
    int i = 0;
    if (!LightIndex(result, argc, args, &i)) return;
    // The top byte is forced to FF for the device call: 0x0000FF becomes 0xFF0000FF.
    const uint32_t colour = uint32_t(Arg_Trunc(argc, args, 4)) | 0xFF000000u;
    float dx = F(argc, args, 1), dy = F(argc, args, 2), dz = F(argc, args, 3);
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The direction is made unit length, (0, 3, 4) becoming (0, 0.6, 0.8). A zero vector stays
    // zero instead of being divided by zero.
    if (length > 0) dx /= length, dy /= length, dz /= length;
    SetLightColour(i, colour);
    // The table holds the reversed direction with 1 as the fourth value, while the device call
    // below gets the direction unreversed.
    SetRecord(GR_LightTable().direction[i], -dx, -dy, -dz, 1);
    // Zeroing the position removes what an earlier point definition left at this index.
    SetRecord(GR_LightTable().position[i], 0, 0, 0, 0);
    GR_D3D_LightDefineDirection(i, dx, dy, dz, colour);
}

WF_BUILTIN(F_D3DLightDefinePoint) {
    int i = 0;
    if (!LightIndex(result, argc, args, &i)) return;
    const uint32_t colour = uint32_t(Arg_Trunc(argc, args, 5));
    SetLightColour(i, colour);
    // Argument 4 goes in as the fourth value, after the position.
    SetRecord(GR_LightTable().position[i], F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4));
    // The counterpart of the directional case: a zero direction record, including its fourth
    // value, replaces any earlier one.
    SetRecord(GR_LightTable().direction[i], 0, 0, 0, 0);
    GR_D3D_LightDefinePoint(i, F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4),
                            colour & 0xFFFFFFu);
}

WF_BUILTIN(F_D3DLightEnable) {
    int i = 0;
    if (!LightIndex(result, argc, args, &i)) return;
    const bool on = GameArg_Flag(argc, args, 1);
    // Stored as a float, 1 or 0, beside the device switch. The define builtins do not touch this
    // entry, so redefining a light leaves it as it was.
    GR_LightTable().enabled[i] = on ? 1.0f : 0.0f;
    GR_D3D_LightEnable(i, on);
}
