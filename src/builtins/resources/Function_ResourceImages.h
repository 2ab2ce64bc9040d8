// The routines of the "Resource.." group for sprites
// (Function_SpriteResource.cpp), backgrounds and fonts
// (Function_BackgroundFont.cpp), and what the two files share: flag
// arguments, captures, saving pixels as PNG files and images from web
// addresses.
#pragma once

#include <cstdint>

#include "script/Builtin_Functions.h"

class TBitmap;

// The text of a string argument; null when it is not a string.
const char* Resource_Name(int argc, const SValue* args, int i);
// Images from web addresses (Function_ResourceWeb.cpp): the add forms
// append an empty slot and answer its index at once; the replace forms
// answer false at once (the slot keeps its picture until the image
// arrives), and false for a slot that holds nothing. The image arrives with
// the "Image Loaded" asynchronous event.
int Resource_AddWebSprite(const char* url, int frames, bool precise, bool removeBack, bool smooth, int xOrigin,
                          int yOrigin);
bool Resource_ReplaceWebSprite(int index, const char* url, int frames, bool precise, bool removeBack, bool smooth,
                               int xOrigin, int yOrigin);
int Resource_AddWebBackground(const char* url, bool removeBack, bool smooth, bool preload);
bool Resource_ReplaceWebBackground(int index, const char* url, bool removeBack, bool smooth, bool preload);
// The rectangle of the screen (surface null) or of a surface, as a new
// bitmap; null when none. A side is at most the largest texture's.
TBitmap* Resource_Capture(const int* surface, int x, int y, int width, int height);
// Writes 0xAARRGGBB pixels as a PNG file in the save area.
void Resource_SavePNG(const char* name, const uint32_t* pixels, int width, int height);

// Group-wide: "unsupported function" on the debug console and -1; nothing at all.
WF_BUILTIN(F_ResourceUnsupported);
WF_BUILTIN(F_ResourceNothing);

WF_BUILTIN(F_SpriteExists);
WF_BUILTIN(F_SpriteGetName);
WF_BUILTIN(F_SpriteGetNumber);
WF_BUILTIN(F_SpriteGetWidth);
WF_BUILTIN(F_SpriteGetHeight);
WF_BUILTIN(F_SpriteGetXOffset);
WF_BUILTIN(F_SpriteGetYOffset);
WF_BUILTIN(F_SpriteGetTransparent);
WF_BUILTIN(F_SpriteGetSmooth);
WF_BUILTIN(F_SpriteGetPreload);
WF_BUILTIN(F_SpriteGetPrecise);
WF_BUILTIN(F_SpriteGetBBoxMode);
WF_BUILTIN(F_SpriteGetBBoxLeft);
WF_BUILTIN(F_SpriteGetBBoxTop);
WF_BUILTIN(F_SpriteGetBBoxRight);
WF_BUILTIN(F_SpriteGetBBoxBottom);
WF_BUILTIN(F_SpriteSetOffset);
WF_BUILTIN(F_SpriteSetBBoxMode);
WF_BUILTIN(F_SpriteSetBBox);
WF_BUILTIN(F_SpriteSetPrecise);
WF_BUILTIN(F_SpriteCollisionMask);
WF_BUILTIN(F_SpriteSetAlphaFromSprite);
WF_BUILTIN(F_SpriteAdd);
WF_BUILTIN(F_SpriteReplace);
WF_BUILTIN(F_SpriteCreateFromScreen);
WF_BUILTIN(F_SpriteCreateFromSurface);
WF_BUILTIN(F_SpriteAddFromScreen);
WF_BUILTIN(F_SpriteAddFromSurface);
WF_BUILTIN(F_SpriteDelete);
WF_BUILTIN(F_SpriteDuplicate);
WF_BUILTIN(F_SpriteAssign);
WF_BUILTIN(F_SpriteMerge);
WF_BUILTIN(F_SpriteSave);
WF_BUILTIN(F_SpriteSaveStrip);

WF_BUILTIN(F_BackgroundExists);
WF_BUILTIN(F_BackgroundGetName);
WF_BUILTIN(F_BackgroundGetWidth);
WF_BUILTIN(F_BackgroundGetHeight);
WF_BUILTIN(F_BackgroundGetTransparent);
WF_BUILTIN(F_BackgroundGetSmooth);
WF_BUILTIN(F_BackgroundGetPreload);
WF_BUILTIN(F_BackgroundSetAlphaFromBackground);
WF_BUILTIN(F_BackgroundCreateColour);
WF_BUILTIN(F_BackgroundCreateGradient);
WF_BUILTIN(F_BackgroundCreateFromScreen);
WF_BUILTIN(F_BackgroundCreateFromSurface);
WF_BUILTIN(F_BackgroundAdd);
WF_BUILTIN(F_BackgroundReplace);
WF_BUILTIN(F_BackgroundDelete);
WF_BUILTIN(F_BackgroundDuplicate);
WF_BUILTIN(F_BackgroundAssign);
WF_BUILTIN(F_BackgroundSave);

WF_BUILTIN(F_FontExists);
WF_BUILTIN(F_FontGetName);
WF_BUILTIN(F_FontGetFontName);
WF_BUILTIN(F_FontGetSize);
WF_BUILTIN(F_FontGetBold);
WF_BUILTIN(F_FontGetItalic);
WF_BUILTIN(F_FontGetFirst);
WF_BUILTIN(F_FontGetLast);
WF_BUILTIN(F_FontAdd);
WF_BUILTIN(F_FontAddSprite);
WF_BUILTIN(F_FontAddSpriteExt);
WF_BUILTIN(F_FontReplace);
WF_BUILTIN(F_FontReplaceSprite);
WF_BUILTIN(F_FontReplaceSpriteExt);
WF_BUILTIN(F_FontDelete);

// The replace actions of the "Action.." group (Function_ActionReplace.cpp).
WF_BUILTIN(F_ActionReplaceSprite);
WF_BUILTIN(F_ActionReplaceBackground);
