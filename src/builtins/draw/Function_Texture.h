// The texture and UV builtins of the "Graphic.." group: the textures behind
// sprites, backgrounds and fonts as pointer values, where their images lie on
// their texture pages, and the textures' sampler settings, preloading and
// priority.
#pragma once

#include "script/Builtin_Functions.h"

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_TEXTURE_BUILTINS(X)                                                                        \
    X(SpriteGetTexture) X(BackgroundGetTexture) X(FontGetTexture) X(SpriteGetUVs) X(BackgroundGetUVs) \
    X(FontGetUVs) X(TextureExists) X(TextureGetWidth) X(TextureGetHeight) X(TextureSetInterpolation)  \
    X(TextureSetInterpolationExt) X(TextureSetRepeat) X(TextureSetRepeatExt) X(TextureSetBlending)    \
    X(TexturePreload) X(TextureSetPriority)
// clang-format on

WF_TEXTURE_BUILTINS(WF_DECLARE_BUILTIN)
