// The texture and UV builtins of the "Graphic.." group.
#include "builtins/draw/Function_Texture.h"

#include <cmath>
#include <string>

#include "builtins/draw/Graphics_RealArray.h"
#include "gamedata/Background_Main.h"
#include "gamedata/Font_Main.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Image_Decode.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/Texture_Main.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "value/SValueArray.h"
#include "world/instances/World_Instance.h"

namespace {

using A = const SValue*;

float S(int argc, A args, int i) { return float(Arg_Real(argc, args, i)); }
// Narrowing before the floor can lift a value just under a whole number: 0.99999999 is 1 here and
// 0 through Floor, which stays in double precision. Keep each builtin on the one it uses.
int FloorS(int argc, A args, int i) { return Real_Trunc32(std::floor(double(S(argc, args, i)))); }
int Floor(int argc, A args, int i) { return Real_Trunc32(std::floor(Arg_Real(argc, args, i))); }
// A switch argument counts as on from 0.5 upwards, so 0.4 and negative numbers are off.
bool OnHalf(int argc, A args, int i) { return S(argc, args, i) >= 0.5f; }

// A texture argument: a number or a pointer (anything else ends the game),
// narrowed to single precision and rounded down.
int TextureArg(int argc, A args, int i) {
    // A missing argument becomes texture -1. The test is needed because the call below is not told
    // how many arguments there are.
    if (i >= argc) return -1;
    // Undoes AnswerTexture: an id packed into a pointer value comes back as the same number. The
    // float step keeps whole numbers exact up to 16777216; 16777217 would come back as 16777216.
    const intptr_t value = Arg_GetIntOrPointer(args, i);
    return Real_Trunc32(std::floor(double(float(value))));
}

// Packs the id into the bits of a pointer value, so scripts get a pointer although no address is
// involved. TextureArg is the way back.
void AnswerTexture(SValue* result, int32_t texture) {
    *result = SValue_Pointer(reinterpret_cast<void*>(intptr_t(texture)));
}

// A frame below 0 is the calling instance's image index, rounded down.
int FrameOr(int frame, const CGameInstance* self) {
    // With an image index of 2.7 a frame of -1 gives 2. Without a calling instance it gives frame
    // 0.
    if (frame >= 0) return frame;
    return self != nullptr ? Real_Trunc32(std::floor(double(self->i_imageindex))) : 0;
}

// Takes a finished id because its two callers convert differently: 1.6 names sprite 2 for
// F_SpriteGetTexture, which rounds, and sprite 1 for F_SpriteGetUVs, which floors. Null follows
// the report, and the callers then leave without setting a result.
const CSprite* SpriteArg(int sprite) {
    const CSprite* s = Sprite_Get(sprite);
    if (s == nullptr) Code_ReportRuntimeError("Trying to get texture from non-existing sprite.", false);
    return s;
}
// Reads the id from argument 0 itself, rounding down, as both background builtins want it the same
// way. FontArg does the same for fonts.
const CBackground* BackgroundArg(int argc, A args) {
    const CBackground* b = Background_Get(Floor(argc, args, 0));
    if (b == nullptr) Code_ReportRuntimeError("Trying to get texture from non-existing background.", false);
    return b;
}
const CFontWF* FontArg(int argc, A args) {
    const CFontWF* f = Font_Get(Floor(argc, args, 0));
    if (f == nullptr) Code_ReportRuntimeError("trying to get texture from non-existing font", false);
    return f;
}

// The size of the page an entry lies on: its texture's, else its decoded
// page's; 1 by 1 when neither is there.
void PageSize(const STexturePageEntry& entry, TPEHandle handle, float* width, float* height) {
    *width = *height = 1;
    // The device texture is asked first, and the decoded page is looked up only when there is
    // none. An entry marked local skips that lookup and stays at 1 by 1.
    if (const CDeviceTexture* t = GR_Texture_Get(TexturePage_GetTexture(handle))) {
        *width = float(t->Width()), *height = float(t->Height());
    } else if (const SDecodedImage* page = entry.local ? nullptr : TexturePage_PagePixels(entry.page)) {
        // A page with an empty side leaves the 1 by 1 in place, which keeps the reciprocals in
        // TextureUVs finite.
        if (page->width > 0 && page->height > 0) *width = float(page->width), *height = float(page->height);
    }
}

// The texture value's place on its page: left, top, right, bottom, then the
// trimmed image's offset and the source-to-full size ratios. A texture of
// its own covers all of it.
void TextureUVs(int32_t texture, double out[8]) {
    // A texture id without a page entry is not an error: it gets edges 0, 0, 1, 1, no offset and
    // ratios of 1.
    const STexturePageEntry* e = TexturePage_Get(texture);
    if (e == nullptr) {
        const double whole[8] = {0, 0, 1, 1, 0, 0, 1, 1};
        std::copy(whole, whole + 8, out);
        return;
    }
    float width, height;
    PageSize(*e, texture, &width, &height);
    // The edges are worked out in single precision and only then widened. An entry at x = 64 with
    // a cropWidth of 32 on a page 256 wide has its left edge at 0.25 and its right at 96 / 256 =
    // 0.375.
    const float rw = 1.0f / width, rh = 1.0f / height;
    out[0] = double(float(e->x) * rw);
    out[1] = double(float(e->y) * rh);
    out[2] = double(float(e->x + e->cropWidth) * rw);
    out[3] = double(float(e->y + e->cropHeight) * rh);
    out[4] = e->xOffset;
    out[5] = e->yOffset;
    // Divided as doubles, since integers would drop the fraction: 48 of 64 gives 0.75. An original
    // size of 0 gives 1 instead of a division by zero.
    out[6] = e->originalWidth != 0 ? double(e->width) / double(e->originalWidth) : 1.0;
    out[7] = e->originalHeight != 0 ? double(e->height) / double(e->originalHeight) : 1.0;
}

// All eight values are computed each time and count takes the first ones, so 4 yields just the
// edges. It must not exceed 8, the length of the local array.
void AnswerUVs(SValue* result, int32_t texture, int count) {
    double uvs[8];
    TextureUVs(texture, uvs);
    Graphics_MakeRealArray(result, uvs, count);
}

}  // namespace

// ---------------------------------------------------------------------------
// Textures of resources

WF_BUILTIN(F_SpriteGetTexture) {
    const CSprite* sprite = SpriteArg(Arg_Round(argc, args, 0));
    if (sprite == nullptr) return;
    // Only bitmap sprites go on to a texture. The others are answered with the real -1, not a
    // pointer value, after a message chosen by kind.
    if (sprite->kind != eSpriteKind_Bitmap) {
        Code_ReportRuntimeError(sprite->kind == eSpriteKind_Vector
                                    ? "sprite_get_texture: not supported for vector sprites"
                                    : "sprite_get_texture: not supported for skeleton based sprites",
                                false);
        SValue_SetReal(result, -1);
        return;
    }
    // The frame is rounded with halves to even here but floored in F_SpriteGetUVs, so 1.6 means
    // frame 2 for the texture and frame 1 for the UVs.
    AnswerTexture(result, sprite->GetTexture(FrameOr(Real_RoundEven32(S(argc, args, 1)), AsGameInstance(self))));
}

WF_BUILTIN(F_BackgroundGetTexture) {
    if (const CBackground* background = BackgroundArg(argc, args)) AnswerTexture(result, background->GetTexture());
}

WF_BUILTIN(F_FontGetTexture) {
    if (const CFontWF* font = FontArg(argc, args)) AnswerTexture(result, font->GetTexture());
}

WF_BUILTIN(F_SpriteGetUVs) {
    const CSprite* sprite = SpriteArg(Floor(argc, args, 0));
    if (sprite == nullptr) return;
    if (sprite->kind != eSpriteKind_Bitmap) {
        Code_ReportRuntimeError("sprite_get_uvs: not supported for vector sprites", false);
        // Leaves result unset, where F_SpriteGetTexture answers -1 for the same kinds.
        return;
    }
    AnswerUVs(result, sprite->GetTexture(FrameOr(FloorS(argc, args, 1), AsGameInstance(self))), 8);
}

WF_BUILTIN(F_BackgroundGetUVs) {
    // Backgrounds and fonts answer four values, the edges alone; only sprites add the trim offset
    // and the size ratios.
    if (const CBackground* background = BackgroundArg(argc, args)) AnswerUVs(result, background->GetTexture(), 4);
}

WF_BUILTIN(F_FontGetUVs) {
    if (const CFontWF* font = FontArg(argc, args)) AnswerUVs(result, font->GetTexture(), 4);
}

// ---------------------------------------------------------------------------
// Textures by id

WF_BUILTIN(F_TextureExists) { SValue_SetReal(result, GR_Texture_Exists(TextureArg(argc, args, 0)) ? 1 : 0); }
// The size queries share TextureArg with the preload and priority calls, so they take the pointer
// values of the getters above as well as plain numbers.
WF_BUILTIN(F_TextureGetWidth) { SValue_SetReal(result, double(GR_Texture_GetWidth(TextureArg(argc, args, 0)))); }
WF_BUILTIN(F_TextureGetHeight) { SValue_SetReal(result, double(GR_Texture_GetHeight(TextureArg(argc, args, 0)))); }
WF_BUILTIN(F_TextureSetInterpolation) { GR_Texture_SetInterpolation(OnHalf(argc, args, 0)); }
// The extended forms put a number, rounded down, in front of the switch, which moves from argument
// 0 to argument 1.
WF_BUILTIN(F_TextureSetInterpolationExt) {
    GR_Texture_SetInterpolationExt(FloorS(argc, args, 0), OnHalf(argc, args, 1));
}
WF_BUILTIN(F_TextureSetRepeat) { GR_Texture_SetRepeat(OnHalf(argc, args, 0)); }
WF_BUILTIN(F_TextureSetRepeatExt) { GR_Texture_SetRepeatExt(FloorS(argc, args, 0), OnHalf(argc, args, 1)); }
WF_BUILTIN(F_TextureSetBlending) { GR_Texture_SetBlending(OnHalf(argc, args, 0)); }
WF_BUILTIN(F_TexturePreload) { GR_Texture_Preload(TextureArg(argc, args, 0)); }
// The priority is floored and not cut towards zero, so -0.5 becomes -1.
WF_BUILTIN(F_TextureSetPriority) { GR_Texture_SetPriority(TextureArg(argc, args, 0), FloorS(argc, args, 1)); }
