// The matrix library.
#include "graphics/Matrix_Maths.h"

#include <cmath>
#include <cstring>

namespace {

// Builds, multiplies and inverts 4 x 4 matrices, with the few vector operations they need. The
// builders work out their elements and hand them to Rows, where each group of four arguments is
// what one input coordinate adds to the result. The rotations take degrees through Radians, which
// multiplies in double and rounds to float once; the look-at and axis builders normalise their
// vectors first. No state is kept between calls.
float Radians(float degrees) { return float(double(degrees) * kDegToRad); }

void Rows(SMatrix* out, float a0, float a1, float a2, float a3, float b0, float b1, float b2, float b3, float c0,
          float c1, float c2, float c3, float d0, float d1, float d2, float d3) {
    const float v[16] = {a0, a1, a2, a3, b0, b1, b2, b3, c0, c1, c2, c3, d0, d1, d2, d3};
    std::memcpy(out->m, v, sizeof(v));
}

}  // namespace

void Matrix_Identity(SMatrix* out) { Rows(out, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }

void Matrix_Multiply(SMatrix* out, const SMatrix* a, const SMatrix* b) {
    // Each row of the product is a's row weighting b's rows, summed in the
    // order of the plain formula (so the results are the same to the bit),
    // four columns at a time.
    typedef float Row __attribute__((vector_size(16)));
    Row rows[4], product[4];
    // Copied rather than cast, because a Row wants 16-byte alignment and SMatrix promises only
    // that of float.
    std::memcpy(rows, b->m, sizeof rows);
    for (int r = 0; r < 4; ++r) {
        const float* w = &a->m[r * 4];
        // With row vectors a applies first and b second: a translation by 5 times a scaling by 2
        // puts the origin at 10.
        product[r] = w[0] * rows[0] + w[1] * rows[1] + w[2] * rows[2] + w[3] * rows[3];
    }
    std::memcpy(out->m, product, sizeof product);
}

void Matrix_Translation(SMatrix* out, float x, float y, float z) {
    Rows(out, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
}

void Matrix_Scaling(SMatrix* out, float x, float y, float z) {
    Rows(out, x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1);
}

void Matrix_RotationX(SMatrix* out, float degrees) {
    const float a = Radians(degrees), s = std::sin(a), c = std::cos(a);
    // At 90 degrees the y axis goes to -z and the z axis to +y, apart from rounding.
    Rows(out, 1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
}

void Matrix_RotationY(SMatrix* out, float degrees) {
    const float a = Radians(degrees), s = std::sin(a), c = std::cos(a);
    Rows(out, c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
}

void Matrix_RotationZ(SMatrix* out, float degrees) {
    const float a = Radians(degrees), s = std::sin(a), c = std::cos(a);
    Rows(out, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

void Matrix_RotationAxis(SMatrix* out, SVec3* axis, float degrees) {
    // The formula below holds only for a unit axis, and a zero axis would become NaN.
    Vec3_Normalise(axis);
    const float a = Radians(degrees), s = std::sin(a), c = std::cos(a), t = 1.0f - c;
    const float x = axis->x, y = axis->y, z = axis->z;
    // At 90 degrees about (0, 0, 1), t is 1 and the first row is (0, 1, 0, 0), so x goes to +y;
    // the sine signs run opposite to those of Matrix_RotationZ, which sends x to -y.
    Rows(out, t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0,  //
         t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0,       //
         t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0,       //
         0, 0, 0, 1);
}

void Matrix_LookAt(SMatrix* out, const SVec3& from, const SVec3& to, const SVec3& up) {
    SVec3 z{to.x - from.x, to.y - from.y, to.z - from.z};
    // z points from the eye to the target. The two points must differ and up must not be parallel
    // to z, or a zero vector is normalised.
    Vec3_Normalise(&z);
    SVec3 x = Vec3_Cross(up, z);
    Vec3_Normalise(&x);
    SVec3 y = Vec3_Cross(z, x);
    Vec3_Normalise(&y);
    // The axes stand in the columns, and the last row moves the eye to the origin. From (0, 0,
    // -10) towards the origin with y up, z is (0, 0, 1) and element 14 is 10, so the target lands
    // at depth 10.
    Rows(out, x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -Vec3_Dot(x, from), -Vec3_Dot(y, from),
         -Vec3_Dot(z, from), 1);
}

void Matrix_PerspectiveFov(SMatrix* out, float fov, float aspect, float zNear, float zFar) {
    const float yscale = 1.0f / std::tan(fov / 2.0f), xscale = yscale / aspect;
    // Element 11 copies z into w, and the divide by w then maps zNear to 0 and zFar to 1. With 1
    // and 101 the depth factors are 1.01 and -1.01, so z = 101 gives 101 / 101.
    Rows(out, xscale, 0, 0, 0, 0, yscale, 0, 0, 0, 0, zFar / (zFar - zNear), 1, 0, 0, -zNear * zFar / (zFar - zNear),
         0);
}

void Matrix_Perspective(SMatrix* out, float w, float h, float zNear, float zFar) {
    // w and h are the size of the view at zNear: there x = w / 2 becomes zNear, which the
    // perspective divide turns into 1.
    Rows(out, 2 * zNear / w, 0, 0, 0, 0, 2 * zNear / h, 0, 0, 0, 0, zFar / (zFar - zNear), 1, 0, 0,
         -zNear * zFar / (zFar - zNear), 0);
}

void Matrix_Ortho(SMatrix* out, float w, float h, float zNear, float zFar) {
    // Depth runs linearly from 0 at zNear to 1 at zFar, with no divide. With 1 and 101, z = 51
    // gives 0.51 - 0.01 = 0.5.
    Rows(out, 2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zFar - zNear), 0, 0, 0, zNear / (zNear - zFar), 1);
}

bool Matrix_Inverse(SMatrix* out, const SMatrix& in) {
    const float* m = in.m;
    // Collects the adjugate first; out is written only after the last read of in, so both may be
    // the same matrix.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    // Expands along the first row of m, whose cofactors already stand in the first column of inv.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero, an infinity or NaN is refused; a tiny determinant goes on and gives
    // large elements.
    if (det == 0.0f || !std::isfinite(det)) return false;
    for (int i = 0; i < 16; ++i) out->m[i] = inv[i] / det;
    return true;
}

void Vec3_Normalise(SVec3* v) {
    // A zero vector divides 0 by 0 and leaves NaN in all three components.
    const float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    v->x /= len;
    v->y /= len;
    v->z /= len;
}

SVec3 Vec3_Cross(const SVec3& a, const SVec3& b) {
    // The order of the arguments matters: x cross y is z, and swapping them flips the sign.
    // Matrix_LookAt depends on this for its axes.
    return SVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vec3_Dot(const SVec3& a, const SVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
