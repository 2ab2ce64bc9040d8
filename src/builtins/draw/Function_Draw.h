// The drawing routines of the "Graphic.." group that live beside its table:
// drawing state, colours and shapes (Function_Draw.cpp), sprites and
// backgrounds (Function_DrawSprite.cpp), text (Function_DrawText.cpp).
#pragma once

#include "gamedata/Sprite_Vector.h"  // g_VectorAntiAlias, which two of these set
#include "script/Builtin_Functions.h"

#define WF_DRAW_BUILTIN(name) void name(SValue* result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)

// Drawing state and colours.
WF_DRAW_BUILTIN(F_DrawSetColour);
WF_DRAW_BUILTIN(F_DrawGetColour);
WF_DRAW_BUILTIN(F_DrawSetAlpha);
WF_DRAW_BUILTIN(F_DrawGetAlpha);
WF_DRAW_BUILTIN(F_MakeColour);
WF_DRAW_BUILTIN(F_MakeColourHSV);
WF_DRAW_BUILTIN(F_ColourGetRed);
WF_DRAW_BUILTIN(F_ColourGetGreen);
WF_DRAW_BUILTIN(F_ColourGetBlue);
WF_DRAW_BUILTIN(F_ColourGetHue);
WF_DRAW_BUILTIN(F_ColourGetSaturation);
WF_DRAW_BUILTIN(F_ColourGetValue);
WF_DRAW_BUILTIN(F_MergeColour);
WF_DRAW_BUILTIN(F_DrawSetBlendMode);
WF_DRAW_BUILTIN(F_DrawSetBlendModeExt);
WF_DRAW_BUILTIN(F_DrawSetColourWriteEnable);
WF_DRAW_BUILTIN(F_DrawSetAlphaTest);
WF_DRAW_BUILTIN(F_DrawGetAlphaTest);
WF_DRAW_BUILTIN(F_DrawSetAlphaTestRef);
WF_DRAW_BUILTIN(F_DrawGetAlphaTestRef);
WF_DRAW_BUILTIN(F_DrawSetCirclePrecision);
WF_DRAW_BUILTIN(F_DrawClear);
WF_DRAW_BUILTIN(F_DrawClearAlpha);
// Shapes.
WF_DRAW_BUILTIN(F_DrawPoint);
WF_DRAW_BUILTIN(F_DrawPointColour);
WF_DRAW_BUILTIN(F_DrawLine);
WF_DRAW_BUILTIN(F_DrawLineWidth);
WF_DRAW_BUILTIN(F_DrawLineColour);
WF_DRAW_BUILTIN(F_DrawLineWidthColour);
WF_DRAW_BUILTIN(F_DrawRectangle);
WF_DRAW_BUILTIN(F_DrawRectangleColour);
WF_DRAW_BUILTIN(F_DrawRoundRect);
WF_DRAW_BUILTIN(F_DrawRoundRectExt);
WF_DRAW_BUILTIN(F_DrawRoundRectColour);
WF_DRAW_BUILTIN(F_DrawRoundRectColourExt);
WF_DRAW_BUILTIN(F_DrawTriangle);
WF_DRAW_BUILTIN(F_DrawTriangleColour);
WF_DRAW_BUILTIN(F_DrawCircle);
WF_DRAW_BUILTIN(F_DrawCircleColour);
WF_DRAW_BUILTIN(F_DrawEllipse);
WF_DRAW_BUILTIN(F_DrawEllipseColour);
WF_DRAW_BUILTIN(F_DrawArrow);
WF_DRAW_BUILTIN(F_DrawButton);
WF_DRAW_BUILTIN(F_DrawHealthBar);
WF_DRAW_BUILTIN(F_DrawPath);
// Pixel reads.
WF_DRAW_BUILTIN(F_DrawGetPixelExt);
WF_DRAW_BUILTIN(F_DrawGetPixel);
// Free primitives.
WF_DRAW_BUILTIN(F_DrawPrimitiveBegin);
WF_DRAW_BUILTIN(F_DrawPrimitiveBeginTexture);
WF_DRAW_BUILTIN(F_DrawVertex);
WF_DRAW_BUILTIN(F_DrawVertexColour);
WF_DRAW_BUILTIN(F_DrawVertexTexture);
WF_DRAW_BUILTIN(F_DrawVertexTextureColour);
WF_DRAW_BUILTIN(F_DrawPrimitiveEnd);
// Switches.
WF_DRAW_BUILTIN(F_DrawEnableDrawEvent);
WF_DRAW_BUILTIN(F_DrawEnableSwfAA);
WF_DRAW_BUILTIN(F_DrawSetSwfAALevel);
WF_DRAW_BUILTIN(F_DrawGetSwfAALevel);
WF_DRAW_BUILTIN(F_ShaderEnableCornerId);

// Sprites and backgrounds.
WF_DRAW_BUILTIN(F_DrawSelf);
WF_DRAW_BUILTIN(F_DrawSprite);
WF_DRAW_BUILTIN(F_DrawSpriteExt);
WF_DRAW_BUILTIN(F_DrawSpritePos);
WF_DRAW_BUILTIN(F_DrawSpritePart);
WF_DRAW_BUILTIN(F_DrawSpritePartExt);
WF_DRAW_BUILTIN(F_DrawSpriteGeneral);
WF_DRAW_BUILTIN(F_DrawSpriteStretched);
WF_DRAW_BUILTIN(F_DrawSpriteStretchedExt);
WF_DRAW_BUILTIN(F_DrawSpriteTiled);
WF_DRAW_BUILTIN(F_DrawSpriteTiledExt);
WF_DRAW_BUILTIN(F_DrawBackground);
WF_DRAW_BUILTIN(F_DrawBackgroundExt);
WF_DRAW_BUILTIN(F_DrawBackgroundPart);
WF_DRAW_BUILTIN(F_DrawBackgroundPartExt);
WF_DRAW_BUILTIN(F_DrawBackgroundGeneral);
WF_DRAW_BUILTIN(F_DrawBackgroundStretched);
WF_DRAW_BUILTIN(F_DrawBackgroundStretchedExt);
WF_DRAW_BUILTIN(F_DrawBackgroundTiled);
WF_DRAW_BUILTIN(F_DrawBackgroundTiledExt);

// Text.
WF_DRAW_BUILTIN(F_DrawSetFont);
WF_DRAW_BUILTIN(F_DrawSetHAlign);
WF_DRAW_BUILTIN(F_DrawSetVAlign);
WF_DRAW_BUILTIN(F_StringWidth);
WF_DRAW_BUILTIN(F_StringHeight);
WF_DRAW_BUILTIN(F_StringWidthExt);
WF_DRAW_BUILTIN(F_StringHeightExt);
WF_DRAW_BUILTIN(F_DrawText);
WF_DRAW_BUILTIN(F_DrawTextExt);
WF_DRAW_BUILTIN(F_DrawTextTransformed);
WF_DRAW_BUILTIN(F_DrawTextExtTransformed);
WF_DRAW_BUILTIN(F_DrawTextColour);
WF_DRAW_BUILTIN(F_DrawTextTransformedColour);
WF_DRAW_BUILTIN(F_DrawTextExtColour);
WF_DRAW_BUILTIN(F_DrawTextExtTransformedColour);

#undef WF_DRAW_BUILTIN

// Argument conversions of the drawing builtins.
float Draw_ArgS(int argc, const SValue* args, int i);         // narrowed to single precision
int32_t Draw_ArgNearestS(int argc, const SValue* args, int i);  // narrowed, then nearest
