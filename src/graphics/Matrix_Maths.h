// The matrix library of the graphics layer. SMatrix is 16 floats, row-major,
// for row vectors (p' = p x M): the translation lies in elements 12, 13, 14.
// Angles are degrees.
#pragma once

struct SMatrix {
    float m[16];
};
struct SVec3 {
    float x, y, z;
};

// 0.017453292, the factor from degrees to radians.
constexpr double kDegToRad = 0.017453292;

void Matrix_Identity(SMatrix* out);
// out = a x b; out must not be a or b.
void Matrix_Multiply(SMatrix* out, const SMatrix* a, const SMatrix* b);
void Matrix_Translation(SMatrix* out, float x, float y, float z);
void Matrix_Scaling(SMatrix* out, float x, float y, float z);
void Matrix_RotationX(SMatrix* out, float degrees);
void Matrix_RotationY(SMatrix* out, float degrees);
void Matrix_RotationZ(SMatrix* out, float degrees);
// Normalises the axis in place.
void Matrix_RotationAxis(SMatrix* out, SVec3* axis, float degrees);
void Matrix_LookAt(SMatrix* out, const SVec3& from, const SVec3& to, const SVec3& up);
// Field of view in radians.
void Matrix_PerspectiveFov(SMatrix* out, float fov, float aspect, float zNear, float zFar);
void Matrix_Perspective(SMatrix* out, float w, float h, float zNear, float zFar);
void Matrix_Ortho(SMatrix* out, float w, float h, float zNear, float zFar);
// False (and out unchanged) when m is singular.
bool Matrix_Inverse(SMatrix* out, const SMatrix& m);
void Vec3_Normalise(SVec3* v);
SVec3 Vec3_Cross(const SVec3& a, const SVec3& b);
float Vec3_Dot(const SVec3& a, const SVec3& b);
