// The routines of the "3D.." group, made in Function_3DState.cpp (state,
// primitives, shapes, projections, flushing), Function_3DMatrix.cpp
// (matrices, transforms, frustum, lights) and Function_3DModel.cpp (models);
// Function_3D.cpp registers them.
#pragma once

#include "script/Builtin_Functions.h"

// State, primitives, shapes, projections.
WF_BUILTIN(F_D3DStart);
WF_BUILTIN(F_D3DEnd);
WF_BUILTIN(F_D3DSetPerspective);
WF_BUILTIN(F_D3DSetHidden);
WF_BUILTIN(F_D3DSetDepth);
WF_BUILTIN(F_D3DSetLighting);
WF_BUILTIN(F_D3DSetShading);
WF_BUILTIN(F_D3DSetFog);
WF_BUILTIN(F_D3DSetCulling);
WF_BUILTIN(F_D3DSetZWriteEnable);
WF_BUILTIN(F_D3DPrimitiveBegin);
WF_BUILTIN(F_D3DPrimitiveBeginTexture);
WF_BUILTIN(F_D3DPrimitiveEnd);
WF_BUILTIN(F_D3DVertex);
WF_BUILTIN(F_D3DVertexColour);
WF_BUILTIN(F_D3DVertexTexture);
WF_BUILTIN(F_D3DVertexTextureColour);
WF_BUILTIN(F_D3DVertexNormal);
WF_BUILTIN(F_D3DVertexNormalColour);
WF_BUILTIN(F_D3DVertexNormalTexture);
WF_BUILTIN(F_D3DVertexNormalTextureColour);
WF_BUILTIN(F_D3DDrawBlock);
WF_BUILTIN(F_D3DDrawCylinder);
WF_BUILTIN(F_D3DDrawCone);
WF_BUILTIN(F_D3DDrawEllipsoid);
WF_BUILTIN(F_D3DDrawWall);
WF_BUILTIN(F_D3DDrawFloor);
WF_BUILTIN(F_D3DSetProjection);
WF_BUILTIN(F_D3DSetProjectionExt);
WF_BUILTIN(F_D3DSetProjectionOrtho);
WF_BUILTIN(F_D3DSetProjectionPerspective);
WF_BUILTIN(F_DrawEnableAlphaBlend);
WF_BUILTIN(F_DrawFlush);
WF_BUILTIN(F_DrawTextureFlush);

// Matrices, transforms, frustum, lights.
WF_BUILTIN(F_D3DTransformSetIdentity);
WF_BUILTIN(F_D3DTransformSetTranslation);
WF_BUILTIN(F_D3DTransformSetScaling);
WF_BUILTIN(F_D3DTransformSetRotationX);
WF_BUILTIN(F_D3DTransformSetRotationY);
WF_BUILTIN(F_D3DTransformSetRotationZ);
WF_BUILTIN(F_D3DTransformSetRotationAxis);
WF_BUILTIN(F_D3DTransformAddTranslation);
WF_BUILTIN(F_D3DTransformAddScaling);
WF_BUILTIN(F_D3DTransformAddRotationX);
WF_BUILTIN(F_D3DTransformAddRotationY);
WF_BUILTIN(F_D3DTransformAddRotationZ);
WF_BUILTIN(F_D3DTransformAddRotationAxis);
WF_BUILTIN(F_D3DTransformStackClear);
WF_BUILTIN(F_D3DTransformStackEmpty);
// Push, pop, top and discard each answer 1 or 0, taken from the success value of the graphics
// call.
WF_BUILTIN(F_D3DTransformStackPush);
WF_BUILTIN(F_D3DTransformStackPop);
WF_BUILTIN(F_D3DTransformStackTop);
WF_BUILTIN(F_D3DTransformStackDiscard);
// Takes exactly three reals and answers a new array of three; anything else ends the game.
WF_BUILTIN(F_D3DTransformVertex);
WF_BUILTIN(F_MatrixGet);
// Takes a kind 0..2 and an array whose first row has sixteen entries; nothing is set when either
// fails.
WF_BUILTIN(F_MatrixSet);
WF_BUILTIN(F_MatrixBuild);
WF_BUILTIN(F_MatrixMultiply);
// Takes a snapshot of the view and projection in force, so call it again after changing either and
// before testing spheres.
WF_BUILTIN(F_FrustumBuild);
WF_BUILTIN(F_FrustumTestSphere);
// Writes no answer, unlike the other light builtins, which answer -1 even on success.
WF_BUILTIN(F_D3DLightDefineAmbient);
WF_BUILTIN(F_D3DLightDefineDirection);
WF_BUILTIN(F_D3DLightDefinePoint);
WF_BUILTIN(F_D3DLightEnable);
// The frustum planes back to all zero (game end, tests).
void Frustum_Reset();

// Models.
WF_BUILTIN(F_D3DModelCreate);
WF_BUILTIN(F_D3DModelDestroy);
WF_BUILTIN(F_D3DModelClear);
WF_BUILTIN(F_D3DModelLoad);
// Answers -1 whether or not the model was written, so a script cannot learn the outcome from it.
WF_BUILTIN(F_D3DModelSave);
WF_BUILTIN(F_D3DModelDraw);
// The model recording builtins take the model as argument 0, so their other arguments sit one
// place later than the values stored in the item.
WF_BUILTIN(F_D3DModelPrimitiveBegin);
WF_BUILTIN(F_D3DModelPrimitiveEnd);
WF_BUILTIN(F_D3DModelVertex);
WF_BUILTIN(F_D3DModelVertexColour);
WF_BUILTIN(F_D3DModelVertexTexture);
// The colour is the last argument but one and the alpha the last, as in the other coloured model
// vertices.
WF_BUILTIN(F_D3DModelVertexTextureColour);
WF_BUILTIN(F_D3DModelVertexNormal);
WF_BUILTIN(F_D3DModelVertexNormalColour);
WF_BUILTIN(F_D3DModelVertexNormalTexture);
WF_BUILTIN(F_D3DModelVertexNormalTextureColour);
WF_BUILTIN(F_D3DModelBlock);
WF_BUILTIN(F_D3DModelCylinder);
WF_BUILTIN(F_D3DModelCone);
// Has no closed flag, so its steps are argument 9, where the cylinder and cone have them as
// argument 10.
WF_BUILTIN(F_D3DModelEllipsoid);
WF_BUILTIN(F_D3DModelWall);
WF_BUILTIN(F_D3DModelFloor);
