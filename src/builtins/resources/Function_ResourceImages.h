// The routines of the "Resource.." group for sprites
// (Function_SpriteResource.cpp), backgrounds and fonts
// (Function_BackgroundFont.cpp), and what the two files share: flag
// arguments, captures, saving pixels as PNG files and images from web
// addresses.
#pragma once

#include <cstdint>

#include "script/Builtin_Functions.h"

class TBitmap;

#define WF_RESOURCE_BUILTIN(name) \
    void name(SValue* result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)

// A flag argument: true above 0.5, or (AtLeast) at 0.5 and above.
bool Resource_Flag(int argc, const SValue* args, int i);
bool Resource_FlagAtLeast(int argc, const SValue* args, int i);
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
WF_RESOURCE_BUILTIN(F_ResourceUnsupported);
WF_RESOURCE_BUILTIN(F_ResourceNothing);

WF_RESOURCE_BUILTIN(F_SpriteExists);
WF_RESOURCE_BUILTIN(F_SpriteGetName);
WF_RESOURCE_BUILTIN(F_SpriteGetNumber);
WF_RESOURCE_BUILTIN(F_SpriteGetWidth);
WF_RESOURCE_BUILTIN(F_SpriteGetHeight);
WF_RESOURCE_BUILTIN(F_SpriteGetXOffset);
WF_RESOURCE_BUILTIN(F_SpriteGetYOffset);
WF_RESOURCE_BUILTIN(F_SpriteGetTransparent);
WF_RESOURCE_BUILTIN(F_SpriteGetSmooth);
WF_RESOURCE_BUILTIN(F_SpriteGetPreload);
WF_RESOURCE_BUILTIN(F_SpriteGetPrecise);
WF_RESOURCE_BUILTIN(F_SpriteGetBBoxMode);
WF_RESOURCE_BUILTIN(F_SpriteGetBBoxLeft);
WF_RESOURCE_BUILTIN(F_SpriteGetBBoxTop);
WF_RESOURCE_BUILTIN(F_SpriteGetBBoxRight);
WF_RESOURCE_BUILTIN(F_SpriteGetBBoxBottom);
WF_RESOURCE_BUILTIN(F_SpriteSetOffset);
WF_RESOURCE_BUILTIN(F_SpriteSetBBoxMode);
WF_RESOURCE_BUILTIN(F_SpriteSetBBox);
WF_RESOURCE_BUILTIN(F_SpriteSetPrecise);
WF_RESOURCE_BUILTIN(F_SpriteCollisionMask);
WF_RESOURCE_BUILTIN(F_SpriteSetAlphaFromSprite);
WF_RESOURCE_BUILTIN(F_SpriteAdd);
WF_RESOURCE_BUILTIN(F_SpriteReplace);
WF_RESOURCE_BUILTIN(F_SpriteCreateFromScreen);
WF_RESOURCE_BUILTIN(F_SpriteCreateFromSurface);
WF_RESOURCE_BUILTIN(F_SpriteAddFromScreen);
WF_RESOURCE_BUILTIN(F_SpriteAddFromSurface);
WF_RESOURCE_BUILTIN(F_SpriteDelete);
WF_RESOURCE_BUILTIN(F_SpriteDuplicate);
WF_RESOURCE_BUILTIN(F_SpriteAssign);
WF_RESOURCE_BUILTIN(F_SpriteMerge);
WF_RESOURCE_BUILTIN(F_SpriteSave);
WF_RESOURCE_BUILTIN(F_SpriteSaveStrip);

WF_RESOURCE_BUILTIN(F_BackgroundExists);
WF_RESOURCE_BUILTIN(F_BackgroundGetName);
WF_RESOURCE_BUILTIN(F_BackgroundGetWidth);
WF_RESOURCE_BUILTIN(F_BackgroundGetHeight);
WF_RESOURCE_BUILTIN(F_BackgroundGetTransparent);
WF_RESOURCE_BUILTIN(F_BackgroundGetSmooth);
WF_RESOURCE_BUILTIN(F_BackgroundGetPreload);
WF_RESOURCE_BUILTIN(F_BackgroundSetAlphaFromBackground);
WF_RESOURCE_BUILTIN(F_BackgroundCreateColour);
WF_RESOURCE_BUILTIN(F_BackgroundCreateGradient);
WF_RESOURCE_BUILTIN(F_BackgroundCreateFromScreen);
WF_RESOURCE_BUILTIN(F_BackgroundCreateFromSurface);
WF_RESOURCE_BUILTIN(F_BackgroundAdd);
WF_RESOURCE_BUILTIN(F_BackgroundReplace);
WF_RESOURCE_BUILTIN(F_BackgroundDelete);
WF_RESOURCE_BUILTIN(F_BackgroundDuplicate);
WF_RESOURCE_BUILTIN(F_BackgroundAssign);
WF_RESOURCE_BUILTIN(F_BackgroundSave);

WF_RESOURCE_BUILTIN(F_FontExists);
WF_RESOURCE_BUILTIN(F_FontGetName);
WF_RESOURCE_BUILTIN(F_FontGetFontName);
WF_RESOURCE_BUILTIN(F_FontGetSize);
WF_RESOURCE_BUILTIN(F_FontGetBold);
WF_RESOURCE_BUILTIN(F_FontGetItalic);
WF_RESOURCE_BUILTIN(F_FontGetFirst);
WF_RESOURCE_BUILTIN(F_FontGetLast);
WF_RESOURCE_BUILTIN(F_FontAdd);
WF_RESOURCE_BUILTIN(F_FontAddSprite);
WF_RESOURCE_BUILTIN(F_FontAddSpriteExt);
WF_RESOURCE_BUILTIN(F_FontReplace);
WF_RESOURCE_BUILTIN(F_FontReplaceSprite);
WF_RESOURCE_BUILTIN(F_FontReplaceSpriteExt);
WF_RESOURCE_BUILTIN(F_FontDelete);

// The replace actions of the "Action.." group (Function_ActionReplace.cpp).
WF_RESOURCE_BUILTIN(F_ActionReplaceSprite);
WF_RESOURCE_BUILTIN(F_ActionReplaceBackground);
