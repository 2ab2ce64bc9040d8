// The 3D state: 2D or 3D mode, the depth of 2D drawing, the camera, the world
// transforms and their stack.
#pragma once

#include "graphics/Matrix_Maths.h"

// Holds the mode, depth and camera settings that the graphics code shares, and declares the calls
// that change them. GR_3D hands out a reference to the one record, so other code, such as surface
// binding, can write it directly. The projection calls replace the device's matrices and keep the
// matching near, far and culling values here. The world transform is not in this struct: Set calls
// replace it on the device, Add calls combine with it, and the stack holds copies of it.
struct S3DState {
    bool enabled = false;
    float depth = 0.0f;
    bool orthographic = true;
    // The same range the orthographic and perspective calls use. Writing these fields alone does
    // not alter the projection on the device.
    float zNear = 1.0f, zFar = 32000.0f;
    bool noViewCull = false;  // draw what lies outside the view too
};
S3DState& GR_3D();

constexpr int kTransformStackTop = 50;  // entries 0..50

bool GR_3D_SetEnabled(bool on);
void GR_3D_SetDepth(float z);
void GR_3D_SetProjectionLookAt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                               float uz);
void GR_3D_SetProjectionExt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz,
                            float fov, float aspect, float zNear, float zFar);
void GR_3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void GR_3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);

void GR_3D_TransformSetIdentity();
void GR_3D_TransformSetTranslation(float x, float y, float z);
void GR_3D_TransformSetScaling(float x, float y, float z);
void GR_3D_TransformSetRotationX(float angle);
void GR_3D_TransformSetRotationY(float angle);
void GR_3D_TransformSetRotationZ(float angle);
void GR_3D_TransformSetRotationAxis(float x, float y, float z, float angle);
void GR_3D_TransformAddTranslation(float x, float y, float z);
void GR_3D_TransformAddScaling(float x, float y, float z);
void GR_3D_TransformAddRotationX(float angle);
void GR_3D_TransformAddRotationY(float angle);
void GR_3D_TransformAddRotationZ(float angle);
void GR_3D_TransformAddRotationAxis(float x, float y, float z, float angle);

void GR_3D_TransformStackClear();
bool GR_3D_TransformStackEmpty();
bool GR_3D_TransformStackPush();
bool GR_3D_TransformStackPop();
bool GR_3D_TransformStackTop();
bool GR_3D_TransformStackDiscard();
void GR_3D_TransformVertex(float* x, float* y, float* z);
