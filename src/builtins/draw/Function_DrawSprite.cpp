// Sprite and background drawing builtins of the "Graphic.." group.
#include <cmath>

#include "builtins/draw/Function_Draw.h"
#include "gamedata/Background_Main.h"
#include "gamedata/Skeleton_Sprite.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "graphics/Draw_Colour.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "world/instances/World_Instance.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/World_Room.h"

namespace {

using A = const SValue*;
// All three colour bytes at 255. The forms without a colour argument pass this as their blend
// colour.
constexpr uint32_t kWhite = 0xFFFFFFu;

// Positions, sizes, scales, angles and alphas all go through this one conversion, so the builtins
// here agree on their precision.
float S(int argc, A args, int i) { return Draw_ArgS(argc, args, i); }
// Rounded as a signed integer and then reinterpreted, so -1 becomes 0xFFFFFFFF; no range check is
// made here.
uint32_t Colour(int argc, A args, int i) { return uint32_t(Arg_Round(argc, args, i)); }

// Without a current room the width is 0, so the tiled forms then hand over an area of no size
// instead of reading through a null room.
float RoomWidth() { return Game().room != nullptr ? float(Game().room->m_width) : 0.0f; }
float RoomHeight() { return Game().room != nullptr ? float(Game().room->m_height) : 0.0f; }

// The sprite of argument 0 (truncated) and the frame of argument 1 (floored;
// below 0 the calling instance's image index); null when reported missing.
const CSprite* SpriteAndFrame(int argc, A args, CGameInstance* self, int* frame) {
    // Truncation means that 3.9 selects sprite 3. On the null return below, the frame is left
    // unwritten, so callers must test the sprite before they read it.
    const CSprite* sprite = Sprite_Get(Arg_Trunc(argc, args, 0));
    if (sprite == nullptr) {
        Code_ReportRuntimeError("Trying to draw non-existing sprite.", false);
        return nullptr;
    }
    *frame = Real_Trunc32(std::floor(double(S(argc, args, 1))));
    // Flooring matters for small negatives: -0.5 becomes -1 and selects the instance's own frame,
    // where truncation would give frame 0. Without an instance the frame is 0. The replacement is
    // not checked again, and no upper limit is applied here, so the sprite receives the number as
    // it is.
    if (*frame < 0) *frame = self != nullptr ? Real_Trunc32(std::floor(double(self->i_imageindex))) : 0;
    return sprite;
}

// A sprite kind the part, general and four-corner forms refuse; true when reported.
bool Refused(const CSprite& sprite, const char* builtin) {
    // Bitmap is the one kind let through. Of the rest only the vector kind has its own wording, so
    // a kind added later would be refused with the skeleton message.
    if (sprite.kind == eSpriteKind_Bitmap) return false;
    std::string message = builtin;
    message += sprite.kind == eSpriteKind_Vector ? ": not supported for vector sprites"
                                                 : ": not supported for skeleton based sprites";
    Code_ReportRuntimeError(message.c_str(), false);
    return true;
}

// Rounds to nearest, so 2.6 selects background 3 while the same number would select sprite 2. A
// missing background is reported here, which lets the callers simply skip drawing on null.
const CBackground* BackgroundArg(int argc, A args) {
    const CBackground* b = Background_Get(Arg_Round(argc, args, 0));
    if (b == nullptr) Code_ReportRuntimeError("Trying to draw non-existing background.", false);
    return b;
}

}  // namespace

// Reads no script arguments: sprite, frame, position, scale, angle, blend and alpha all come from
// the calling instance.
void F_DrawSelf(SValue*, CInstance* self, CInstance*, int, SValue*) {
    // A caller that is not a game instance gives a null sprite and so takes the same error path as
    // a sprite index that names nothing. Past that check the instance fields can be read without
    // testing again.
    const CSprite* sprite = AsGameInstance(self) != nullptr ? Sprite_Get(AsGameInstance(self)->i_spriteindex) : nullptr;
    if (sprite == nullptr) {
        Code_ReportRuntimeError("Trying to draw non-existing sprite.", false);
        return;
    }
    // A named local, so that it lives until the function returns and spans the draw call; an
    // unnamed temporary would be gone before the sprite is drawn. It is created only after the
    // sprite is known to exist.
    const CSkeletonDrawSelf drawingSelf(self);
    // The image index is floored and passed on even when negative, since the fallback in
    // SpriteAndFrame has no part here.
    sprite->Draw(Real_Trunc32(std::floor(double(self->i_imageindex))), self->i_x, self->i_y, self->i_imagescalex,
                 AsGameInstance(self)->i_imagescaley, AsGameInstance(self)->i_imageangle,
                 uint32_t(AsGameInstance(self)->i_imageblend), AsGameInstance(self)->i_imagealpha);
}

void F_DrawSprite(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
    // Left uninitialised on purpose of the lookup's contract: the frame is written whenever the
    // returned sprite is not null, and it is read only in that case. The other sprite builtins
    // rely on the same rule.
    int frame;
    if (const CSprite* sprite = SpriteAndFrame(argc, args, AsGameInstance(self), &frame))
        sprite->DrawSimple(frame, S(argc, args, 2), S(argc, args, 3));
}

// Calls the same Draw as F_DrawSelf, with arguments 2 to 8 in place of the instance's x, y, two
// scales, angle, blend and alpha.
void F_DrawSpriteExt(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
    int frame;
    if (const CSprite* sprite = SpriteAndFrame(argc, args, AsGameInstance(self), &frame))
        sprite->Draw(frame, S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), S(argc, args, 5), S(argc, args, 6),
                     Colour(argc, args, 7), S(argc, args, 8));
}

// The eight numbers in arguments 2 to 9 are the four corners, and argument 10 is the alpha. It
// does its own lookup because the frame is only truncated: -0.5 gives frame 0 here, and -1 is
// passed on as -1.
void F_DrawSpritePos(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    const CSprite* sprite = Sprite_Get(Arg_Trunc(argc, args, 0));
    if (sprite == nullptr) {
        Code_ReportRuntimeError("Trying to draw non-existing sprite.", false);
        return;
    }
    // Must follow the null test, because the check dereferences the sprite.
    if (Refused(*sprite, "draw_sprite_pos")) return;
    sprite->DrawPos(Arg_Trunc(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), S(argc, args, 5),
                    S(argc, args, 6), S(argc, args, 7), S(argc, args, 8), S(argc, args, 9), kWhite, S(argc, args, 10));
}

// Arguments 2 to 7 describe the part and its place. Scale is fixed at 1, and the alpha is the
// current drawing alpha at the time of the call.
void F_DrawSpritePart(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
    int frame;
    const CSprite* sprite = SpriteAndFrame(argc, args, AsGameInstance(self), &frame);
    // The order of the two tests matters: a null sprite stops the evaluation before Refused is
    // given a reference to it. Both have already reported their error, so returning is enough.
    if (sprite == nullptr || Refused(*sprite, "draw_sprite_part")) return;
    sprite->DrawPart(frame, S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), S(argc, args, 5), S(argc, args, 6),
                     S(argc, args, 7), 1, 1, kWhite, GR_GetAlpha());
}

// Same call as the plain part form, with the scales from arguments 8 and 9, the colour from 10 and
// the alpha from 11.
void F_DrawSpritePartExt(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
    int frame;
    const CSprite* sprite = SpriteAndFrame(argc, args, AsGameInstance(self), &frame);
    if (sprite == nullptr || Refused(*sprite, "draw_sprite_part_ext")) return;
    sprite->DrawPart(frame, S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), S(argc, args, 5), S(argc, args, 6),
                     S(argc, args, 7), S(argc, args, 8), S(argc, args, 9), Colour(argc, args, 10), S(argc, args, 11));
}

// Takes four separate colours, arguments 11 to 14, and its alpha from argument 15, so the current
// drawing alpha plays no part.
void F_DrawSpriteGeneral(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
    int frame;
    const CSprite* sprite = SpriteAndFrame(argc, args, AsGameInstance(self), &frame);
    if (sprite == nullptr || Refused(*sprite, "draw_sprite_general")) return;
    sprite->DrawGeneral(frame, S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), S(argc, args, 5), S(argc, args, 6),
                        S(argc, args, 7), S(argc, args, 8), S(argc, args, 9), S(argc, args, 10), Colour(argc, args, 11),
                        Colour(argc, args, 12), Colour(argc, args, 13), Colour(argc, args, 14), S(argc, args, 15));
}

// No kind check here, unlike the part forms: vector and skeleton sprites also reach DrawStretched.
void F_DrawSpriteStretched(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
    int frame;
    if (const CSprite* sprite = SpriteAndFrame(argc, args, AsGameInstance(self), &frame))
        sprite->DrawStretched(frame, S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), S(argc, args, 5), kWhite,
                              GR_GetAlpha());
}

void F_DrawSpriteStretchedExt(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
    int frame;
    if (const CSprite* sprite = SpriteAndFrame(argc, args, AsGameInstance(self), &frame))
        sprite->DrawStretched(frame, S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), S(argc, args, 5),
                              Colour(argc, args, 6), S(argc, args, 7));
}

// The area handed over runs from 0, 0 to the room's size, read at each call, so a change of room
// size takes effect with the next draw.
void F_DrawSpriteTiled(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
    int frame;
    if (const CSprite* sprite = SpriteAndFrame(argc, args, AsGameInstance(self), &frame))
        sprite->DrawTiled(frame, S(argc, args, 2), S(argc, args, 3), 1, 1, true, true, 0, 0, RoomWidth(), RoomHeight(),
                          kWhite, GR_GetAlpha());
}

// Differs from the plain form in taking the scales, colour and alpha from arguments 4 to 7; the
// tiled area is still the room.
void F_DrawSpriteTiledExt(SValue*, CInstance* self, CInstance*, int argc, SValue* args) {
    int frame;
    if (const CSprite* sprite = SpriteAndFrame(argc, args, AsGameInstance(self), &frame))
        sprite->DrawTiled(frame, S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), S(argc, args, 5), true, true, 0,
                          0, RoomWidth(), RoomHeight(), Colour(argc, args, 6), S(argc, args, 7));
}

// Scale 1, angle 0 and the current drawing alpha stand in for the values that the _ext form reads
// from arguments 3 to 7.
void F_DrawBackground(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    if (const CBackground* b = BackgroundArg(argc, args))
        b->DrawExt(S(argc, args, 1), S(argc, args, 2), 1, 1, 0, kWhite, GR_GetAlpha());
}

void F_DrawBackgroundExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    if (const CBackground* b = BackgroundArg(argc, args))
        b->DrawExt(S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), S(argc, args, 5),
                   Colour(argc, args, 6), S(argc, args, 7));
}

// Backgrounds need no kind check, so a found background goes straight to its part drawing.
void F_DrawBackgroundPart(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    if (const CBackground* b = BackgroundArg(argc, args))
        b->DrawPart(S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), S(argc, args, 5),
                    S(argc, args, 6), 1, 1, kWhite, GR_GetAlpha());
}

void F_DrawBackgroundPartExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    if (const CBackground* b = BackgroundArg(argc, args))
        b->DrawPart(S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), S(argc, args, 5),
                    S(argc, args, 6), S(argc, args, 7), S(argc, args, 8), Colour(argc, args, 9), S(argc, args, 10));
}

// Arguments 1 to 9 are the geometry, 10 to 13 the four colours and 14 the alpha: the layout of
// draw_sprite_general moved down by one, as there is no frame.
void F_DrawBackgroundGeneral(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    if (const CBackground* b = BackgroundArg(argc, args))
        b->DrawGeneral(S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), S(argc, args, 5),
                       S(argc, args, 6), S(argc, args, 7), S(argc, args, 8), S(argc, args, 9), Colour(argc, args, 10),
                       Colour(argc, args, 11), Colour(argc, args, 12), Colour(argc, args, 13), S(argc, args, 14));
}

void F_DrawBackgroundStretched(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    if (const CBackground* b = BackgroundArg(argc, args))
        b->DrawStretched(S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), kWhite, GR_GetAlpha());
}

// Colour and alpha come from arguments 5 and 6, where the plain form uses white and the current
// drawing alpha.
void F_DrawBackgroundStretchedExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    if (const CBackground* b = BackgroundArg(argc, args))
        b->DrawStretched(S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), Colour(argc, args, 5),
                         S(argc, args, 6));
}

void F_DrawBackgroundTiled(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    if (const CBackground* b = BackgroundArg(argc, args))
        b->DrawTiled(S(argc, args, 1), S(argc, args, 2), 1, 1, true, true, 0, 0, RoomWidth(), RoomHeight(), kWhite,
                     GR_GetAlpha());
}

// Position and scales are arguments 1 to 4. The area is the current room, or 0 by 0 when there is
// none.
void F_DrawBackgroundTiledExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    if (const CBackground* b = BackgroundArg(argc, args))
        b->DrawTiled(S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), true, true, 0, 0,
                     RoomWidth(), RoomHeight(), Colour(argc, args, 5), S(argc, args, 6));
}
