// The drawing routines of the "Graphic.." group that live beside its table:
// drawing state, colours and shapes (Function_Draw.cpp), sprites and
// backgrounds (Function_DrawSprite.cpp), text (Function_DrawText.cpp).
#pragma once

#include "gamedata/Sprite_Vector.h"  // g_VectorAntiAlias, which two of these set
#include "script/Builtin_Functions.h"

// Drawing state and colours.
WF_BUILTIN(F_DrawSetColour);
WF_BUILTIN(F_DrawGetColour);
WF_BUILTIN(F_DrawSetAlpha);
WF_BUILTIN(F_DrawGetAlpha);
WF_BUILTIN(F_MakeColour);
WF_BUILTIN(F_MakeColourHSV);
WF_BUILTIN(F_ColourGetRed);
WF_BUILTIN(F_ColourGetGreen);
WF_BUILTIN(F_ColourGetBlue);
WF_BUILTIN(F_ColourGetHue);
WF_BUILTIN(F_ColourGetSaturation);
WF_BUILTIN(F_ColourGetValue);
WF_BUILTIN(F_MergeColour);
WF_BUILTIN(F_DrawSetBlendMode);
WF_BUILTIN(F_DrawSetBlendModeExt);
WF_BUILTIN(F_DrawSetColourWriteEnable);
WF_BUILTIN(F_DrawSetAlphaTest);
WF_BUILTIN(F_DrawGetAlphaTest);
WF_BUILTIN(F_DrawSetAlphaTestRef);
WF_BUILTIN(F_DrawGetAlphaTestRef);
WF_BUILTIN(F_DrawSetCirclePrecision);
WF_BUILTIN(F_DrawClear);
WF_BUILTIN(F_DrawClearAlpha);
// Shapes.
WF_BUILTIN(F_DrawPoint);
WF_BUILTIN(F_DrawPointColour);
WF_BUILTIN(F_DrawLine);
WF_BUILTIN(F_DrawLineWidth);
WF_BUILTIN(F_DrawLineColour);
WF_BUILTIN(F_DrawLineWidthColour);
WF_BUILTIN(F_DrawRectangle);
WF_BUILTIN(F_DrawRectangleColour);
WF_BUILTIN(F_DrawRoundRect);
WF_BUILTIN(F_DrawRoundRectExt);
WF_BUILTIN(F_DrawRoundRectColour);
WF_BUILTIN(F_DrawRoundRectColourExt);
WF_BUILTIN(F_DrawTriangle);
WF_BUILTIN(F_DrawTriangleColour);
WF_BUILTIN(F_DrawCircle);
WF_BUILTIN(F_DrawCircleColour);
WF_BUILTIN(F_DrawEllipse);
WF_BUILTIN(F_DrawEllipseColour);
WF_BUILTIN(F_DrawArrow);
WF_BUILTIN(F_DrawButton);
WF_BUILTIN(F_DrawHealthBar);
WF_BUILTIN(F_DrawPath);
// Pixel reads.
WF_BUILTIN(F_DrawGetPixelExt);
WF_BUILTIN(F_DrawGetPixel);
// Free primitives.
WF_BUILTIN(F_DrawPrimitiveBegin);
WF_BUILTIN(F_DrawPrimitiveBeginTexture);
WF_BUILTIN(F_DrawVertex);
WF_BUILTIN(F_DrawVertexColour);
WF_BUILTIN(F_DrawVertexTexture);
WF_BUILTIN(F_DrawVertexTextureColour);
WF_BUILTIN(F_DrawPrimitiveEnd);
// Switches.
WF_BUILTIN(F_DrawEnableDrawEvent);
WF_BUILTIN(F_DrawEnableSwfAA);
WF_BUILTIN(F_DrawSetSwfAALevel);
WF_BUILTIN(F_DrawGetSwfAALevel);
WF_BUILTIN(F_ShaderEnableCornerId);

// Sprites and backgrounds.
WF_BUILTIN(F_DrawSelf);
// The sprite routines share one lookup for arguments 0 and 1, the sprite and its frame. A frame
// below 0 stands for the calling instance's image index, so the result depends on who calls.
WF_BUILTIN(F_DrawSprite);
WF_BUILTIN(F_DrawSpriteExt);
// Takes its frame straight from argument 1, truncated, without the fallback to the calling
// instance's image index.
WF_BUILTIN(F_DrawSpritePos);
// The part, general and four-corner forms accept bitmap sprites only; for another kind they report
// an error and draw nothing.
WF_BUILTIN(F_DrawSpritePart);
WF_BUILTIN(F_DrawSpritePartExt);
WF_BUILTIN(F_DrawSpriteGeneral);
WF_BUILTIN(F_DrawSpriteStretched);
WF_BUILTIN(F_DrawSpriteStretchedExt);
WF_BUILTIN(F_DrawSpriteTiled);
WF_BUILTIN(F_DrawSpriteTiledExt);
// Backgrounds have no frame, so each argument after the index sits one place earlier than in the
// matching sprite routine. The index is rounded to nearest, where a sprite index is truncated.
WF_BUILTIN(F_DrawBackground);
WF_BUILTIN(F_DrawBackgroundExt);
WF_BUILTIN(F_DrawBackgroundPart);
WF_BUILTIN(F_DrawBackgroundPartExt);
WF_BUILTIN(F_DrawBackgroundGeneral);
WF_BUILTIN(F_DrawBackgroundStretched);
WF_BUILTIN(F_DrawBackgroundStretchedExt);
WF_BUILTIN(F_DrawBackgroundTiled);
WF_BUILTIN(F_DrawBackgroundTiledExt);

// Text.
WF_BUILTIN(F_DrawSetFont);
WF_BUILTIN(F_DrawSetHAlign);
WF_BUILTIN(F_DrawSetVAlign);
// Answers -1 after an error when the argument is not a string, while the _ext form below measures
// the text form of such a value.
WF_BUILTIN(F_StringWidth);
WF_BUILTIN(F_StringHeight);
WF_BUILTIN(F_StringWidthExt);
WF_BUILTIN(F_StringHeightExt);
// In the whole draw_text family the position is arguments 0 and 1 and the text is argument 2; the
// extra settings follow from argument 3.
WF_BUILTIN(F_DrawText);
WF_BUILTIN(F_DrawTextExt);
WF_BUILTIN(F_DrawTextTransformed);
WF_BUILTIN(F_DrawTextExtTransformed);
WF_BUILTIN(F_DrawTextColour);
WF_BUILTIN(F_DrawTextTransformedColour);
WF_BUILTIN(F_DrawTextExtColour);
WF_BUILTIN(F_DrawTextExtTransformedColour);

// Argument conversions of the drawing builtins.
float Draw_ArgS(int argc, const SValue* args, int i);           // narrowed to single precision
// The narrowing comes first and can change the integer: 16777217 has no single-precision form and
// becomes 16777216 before it is rounded.
int32_t Draw_ArgNearestS(int argc, const SValue* args, int i);  // narrowed, then nearest
