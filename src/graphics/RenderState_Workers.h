// Workers of the blend, alpha-test, colour-write, 3D-state, fog and
// texture-sampling builtins, and the restore of every state on a new device.
#pragma once

#include <cstdint>

void GR_SetBlendMode(int mode);
void GR_SetBlendModeExt(int source, int destination);
void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void GR_3D_SetCulling(bool on);
void GR_3D_SetHidden(bool on);
void GR_3D_SetLighting(bool on);
void GR_3D_SetShading(bool smooth);
void GR_3D_SetZWriteEnable(bool on);
void GR_3D_SetPerspective(bool on);
void GR_SetAlphaTest(bool on);
bool GR_GetAlphaTest();
void GR_SetAlphaTestRef(int value);
int GR_GetAlphaTestRef();
// colour is a ScriptColour (0xBBGGRR); start and end are 16-bit integers.
void GR_3D_SetFog(bool on, uint32_t colour, int start, int end);
// Recomputes fog start and end for the projection (after every projection change).
void GR_3D_UpdateFogRange();
void GR_Texture_SetInterpolation(bool on);
void GR_Texture_SetInterpolationExt(int stage, bool on);
void GR_Texture_SetRepeat(bool on);
void GR_Texture_SetRepeatExt(int stage, bool on);
bool GR_Texture_GetInterpolation();
bool GR_Texture_GetRepeat();
void GR_Texture_SetBlending(bool on);
void GR_RestoreStates();
