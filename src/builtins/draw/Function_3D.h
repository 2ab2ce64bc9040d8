// The routines of the "3D.." group, made in Function_3DState.cpp (state,
// primitives, shapes, projections, flushing), Function_3DMatrix.cpp
// (matrices, transforms, frustum, lights) and Function_3DModel.cpp (models);
// Function_3D.cpp registers them.
#pragma once

#include "script/Builtin_Functions.h"

#define WF_3D_BUILTIN(name) void F_##name(SValue* result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)

// State, primitives, shapes, projections.
WF_3D_BUILTIN(D3DStart);
WF_3D_BUILTIN(D3DEnd);
WF_3D_BUILTIN(D3DSetPerspective);
WF_3D_BUILTIN(D3DSetHidden);
WF_3D_BUILTIN(D3DSetDepth);
WF_3D_BUILTIN(D3DSetLighting);
WF_3D_BUILTIN(D3DSetShading);
WF_3D_BUILTIN(D3DSetFog);
WF_3D_BUILTIN(D3DSetCulling);
WF_3D_BUILTIN(D3DSetZWriteEnable);
WF_3D_BUILTIN(D3DPrimitiveBegin);
WF_3D_BUILTIN(D3DPrimitiveBeginTexture);
WF_3D_BUILTIN(D3DPrimitiveEnd);
WF_3D_BUILTIN(D3DVertex);
WF_3D_BUILTIN(D3DVertexColour);
WF_3D_BUILTIN(D3DVertexTexture);
WF_3D_BUILTIN(D3DVertexTextureColour);
WF_3D_BUILTIN(D3DVertexNormal);
WF_3D_BUILTIN(D3DVertexNormalColour);
WF_3D_BUILTIN(D3DVertexNormalTexture);
WF_3D_BUILTIN(D3DVertexNormalTextureColour);
WF_3D_BUILTIN(D3DDrawBlock);
WF_3D_BUILTIN(D3DDrawCylinder);
WF_3D_BUILTIN(D3DDrawCone);
WF_3D_BUILTIN(D3DDrawEllipsoid);
WF_3D_BUILTIN(D3DDrawWall);
WF_3D_BUILTIN(D3DDrawFloor);
WF_3D_BUILTIN(D3DSetProjection);
WF_3D_BUILTIN(D3DSetProjectionExt);
WF_3D_BUILTIN(D3DSetProjectionOrtho);
WF_3D_BUILTIN(D3DSetProjectionPerspective);
WF_3D_BUILTIN(DrawEnableAlphaBlend);
WF_3D_BUILTIN(DrawFlush);
WF_3D_BUILTIN(DrawTextureFlush);

// Matrices, transforms, frustum, lights.
WF_3D_BUILTIN(D3DTransformSetIdentity);
WF_3D_BUILTIN(D3DTransformSetTranslation);
WF_3D_BUILTIN(D3DTransformSetScaling);
WF_3D_BUILTIN(D3DTransformSetRotationX);
WF_3D_BUILTIN(D3DTransformSetRotationY);
WF_3D_BUILTIN(D3DTransformSetRotationZ);
WF_3D_BUILTIN(D3DTransformSetRotationAxis);
WF_3D_BUILTIN(D3DTransformAddTranslation);
WF_3D_BUILTIN(D3DTransformAddScaling);
WF_3D_BUILTIN(D3DTransformAddRotationX);
WF_3D_BUILTIN(D3DTransformAddRotationY);
WF_3D_BUILTIN(D3DTransformAddRotationZ);
WF_3D_BUILTIN(D3DTransformAddRotationAxis);
WF_3D_BUILTIN(D3DTransformStackClear);
WF_3D_BUILTIN(D3DTransformStackEmpty);
WF_3D_BUILTIN(D3DTransformStackPush);
WF_3D_BUILTIN(D3DTransformStackPop);
WF_3D_BUILTIN(D3DTransformStackTop);
WF_3D_BUILTIN(D3DTransformStackDiscard);
WF_3D_BUILTIN(D3DTransformVertex);
WF_3D_BUILTIN(MatrixGet);
WF_3D_BUILTIN(MatrixSet);
WF_3D_BUILTIN(MatrixBuild);
WF_3D_BUILTIN(MatrixMultiply);
WF_3D_BUILTIN(FrustumBuild);
WF_3D_BUILTIN(FrustumTestSphere);
WF_3D_BUILTIN(D3DLightDefineAmbient);
WF_3D_BUILTIN(D3DLightDefineDirection);
WF_3D_BUILTIN(D3DLightDefinePoint);
WF_3D_BUILTIN(D3DLightEnable);
// The frustum planes back to all zero (game end, tests).
void Frustum_Reset();

// Models.
WF_3D_BUILTIN(D3DModelCreate);
WF_3D_BUILTIN(D3DModelDestroy);
WF_3D_BUILTIN(D3DModelClear);
WF_3D_BUILTIN(D3DModelLoad);
WF_3D_BUILTIN(D3DModelSave);
WF_3D_BUILTIN(D3DModelDraw);
WF_3D_BUILTIN(D3DModelPrimitiveBegin);
WF_3D_BUILTIN(D3DModelPrimitiveEnd);
WF_3D_BUILTIN(D3DModelVertex);
WF_3D_BUILTIN(D3DModelVertexColour);
WF_3D_BUILTIN(D3DModelVertexTexture);
WF_3D_BUILTIN(D3DModelVertexTextureColour);
WF_3D_BUILTIN(D3DModelVertexNormal);
WF_3D_BUILTIN(D3DModelVertexNormalColour);
WF_3D_BUILTIN(D3DModelVertexNormalTexture);
WF_3D_BUILTIN(D3DModelVertexNormalTextureColour);
WF_3D_BUILTIN(D3DModelBlock);
WF_3D_BUILTIN(D3DModelCylinder);
WF_3D_BUILTIN(D3DModelCone);
WF_3D_BUILTIN(D3DModelEllipsoid);
WF_3D_BUILTIN(D3DModelWall);
WF_3D_BUILTIN(D3DModelFloor);
