// The skeleton animation builtins of the "Graphic.." group: animations,
// skins, attachments and bones of the calling instance's skeleton; name
// lists of a skeleton sprite; skeleton sprites drawn posed without an
// instance.
#include "builtins/resources/Function_Skeleton.h"

#include <cmath>

#include "builtins/draw/Function_Draw.h"
#include "ds/DS_Pools.h"
#include "gamedata/Skeleton_Sprite.h"
#include "gamedata/Sprite_Main.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "world/instances/World_Instance.h"

namespace {

// Serves three kinds of script call on skeletons. Those on the calling instance fetch its
// CSkeletonInstance, check their arguments, forward to it and replace the preset -1 at the end, so
// an early return answers -1. The text and duration getters skip that preset and answer an empty
// text or 0 when there is no skeleton. The list and drawing calls need no instance: they start
// from a sprite index, resolved to a CSkeletonSprite by Skeleton_OfSprite.
void Report(const char* message) { Code_ReportRuntimeError(message, false); }

// The calling instance's skeleton state after setting the result to -1.
CSkeletonInstance* Begin(SValue* result, CGameInstance* self) {
    // Set before the lookup, so a caller that finds no skeleton can simply return. Callers
    // overwrite it only once their checks have passed.
    SValue_SetReal(result, -1);
    return Skeleton_GetInstance(self);
}

// Taking a std::string lets callers pass a literal or a skeleton's own text alike. A null pointer
// must not be passed, as building a std::string from one is undefined.
void SetText(SValue* result, const std::string& text) { SValue_SetString(result, text.c_str()); }

// A name argument: its text, null for any other kind (a real 0 means none).
const char* Name(int argc, const SValue* args, int i) {
    // Null, not an empty text, stands for no name, so the drawing methods can tell the two apart.
    return Arg_IsString(argc, args, i) ? Arg_Text(argc, args, i) : nullptr;
}

// Goes through 64 bits because a full colour word does not fit a signed 32-bit integer: 4294967295
// survives and becomes 0xFFFFFFFF. The last cast keeps the low 32 bits.
uint32_t Colour(int argc, const SValue* args, int i) { return uint32_t(Real_Trunc64(Arg_Real(argc, args, i))); }

// The lists of a skeleton sprite: count 2, a skeleton sprite, a list.
CSkeletonSprite* ListTarget(int argc, const SValue* args, const char* name) {
    // The count is tested first because both arguments are read below. Each failed check is
    // reported and gives null, so the caller lists nothing.
    if (argc != 2) {
        // The joined string is a temporary that lives until the end of this statement, so its
        // c_str stays valid throughout the Report call.
        Report((std::string(name) + ": Illegal argument count").c_str());
        return nullptr;
    }
    CSkeletonSprite* s = Skeleton_OfSprite(Arg_Round(argc, args, 0));
    if (s == nullptr) {
        Report((std::string(name) + ": Sprite is not a Skeleton").c_str());
        return nullptr;
    }
    // The list is only checked for existence here. Callers receive the sprite alone and read
    // argument 1 again, with the same rounding, to pass the list's number on.
    if (DS_GetList(Arg_Round(argc, args, 1)) == nullptr) {
        Report("Data structure with index does not exist.");
        return nullptr;
    }
    return s;
}

}  // namespace

WF_BUILTIN(F_SkeletonAnimationSet) {
    CSkeletonInstance* s = Begin(result, AsGameInstance(self));
    // The skeleton is tested before the arguments, so an instance without one gets -1 and no
    // report, even when the arguments are wrong too.
    if (s == nullptr) return;
    // Report returns void, so returning its call is valid here and leaves the -1 in place.
    if (argc != 1) return Report("skeleton_animation_set: Illegal argument count");
    if (!Arg_IsString(argc, args, 0)) return Report("skeleton_animation_set: Illegal argument type");
    s->SetAnimation(Arg_Text(argc, args, 0));
    // A new animation also puts the instance's image index back to 0; the Ext form leaves the
    // index alone.
    self->i_imageindex = 0;
    SValue_SetReal(result, 1);
}

WF_BUILTIN(F_SkeletonAnimationSetExt) {
    CSkeletonInstance* s = Begin(result, AsGameInstance(self));
    if (s == nullptr) return;
    if (argc != 2) return Report("skeleton_animation_set: Illegal argument count");
    // Both types are tested together before anything changes, so a mismatch in either gives one
    // report and keeps the current animation.
    if (!Arg_IsString(argc, args, 0) || !Arg_IsReal(argc, args, 1))
        return Report("skeleton_animation_set_ext: Illegal argument type");
    s->SetAnimationExt(Arg_Text(argc, args, 0), Arg_Round(argc, args, 1));
    SValue_SetReal(result, 1);
}

WF_BUILTIN(F_SkeletonAnimationGet) {
    // Begin is not used because the answer is text: an instance without a skeleton gives an empty
    // string instead of -1.
    CSkeletonInstance* s = Skeleton_GetInstance(self);
    SetText(result, s != nullptr ? s->GetAnimation(0) : "");
}

WF_BUILTIN(F_SkeletonAnimationGetExt) {
    CSkeletonInstance* s = Skeleton_GetInstance(self);
    // The argument counts only when it is the sole one. Any other count asks for number 0, which
    // is what the plain getter does.
    SetText(result, s != nullptr ? s->GetAnimation(argc == 1 ? Arg_Round(argc, args, 0) : 0) : "");
}

WF_BUILTIN(F_SkeletonAnimationGetDuration) {
    CSkeletonInstance* s = Skeleton_GetInstance(self);
    // Without a skeleton the duration is 0, not -1, so a script can use the answer in sums without
    // a test.
    SValue_SetReal(result, s != nullptr ? double(s->GetDuration(Arg_Text(argc, args, 0))) : 0.0);
}

WF_BUILTIN(F_SkeletonAnimationClear) {
    CSkeletonInstance* s = Begin(result, AsGameInstance(self));
    if (s == nullptr) return;
    s->ClearTrack(Arg_Round(argc, args, 0));
    // Success is 0 here, unlike the 1 of the setters; -1 still means there was no skeleton.
    SValue_SetReal(result, 0);
}

WF_BUILTIN(F_SkeletonAnimationMix) {
    CSkeletonInstance* s = Begin(result, AsGameInstance(self));
    if (s == nullptr) return;
    if (argc != 3) return Report("skeleton_animation_mix: Illegal argument count");
    // Takes two animation names and one amount, narrowed to float. Only the count is checked, not
    // the argument types.
    s->SetMix(Arg_Text(argc, args, 0), Arg_Text(argc, args, 1), float(Arg_Real(argc, args, 2)));
    SValue_SetReal(result, 1);
}

WF_BUILTIN(F_SkeletonSkinSet) {
    CSkeletonInstance* s = Begin(result, AsGameInstance(self));
    if (s == nullptr) return;
    if (argc != 1) return Report("skeleton_skin_set: Illegal argument count");
    // A skin is chosen by name only, so a number is reported and the current skin stays.
    if (!Arg_IsString(argc, args, 0)) return Report("skeleton_skin_set: Illegal argument type");
    s->SetSkin(Arg_Text(argc, args, 0));
    SValue_SetReal(result, 1);
}

WF_BUILTIN(F_SkeletonSkinGet) {
    CSkeletonInstance* s = Skeleton_GetInstance(self);
    SetText(result, s != nullptr ? s->GetSkin() : "");
}

WF_BUILTIN(F_SkeletonAttachmentSet) {
    CSkeletonInstance* s = Begin(result, AsGameInstance(self));
    if (s == nullptr) return;
    if (argc != 2) return Report("skeleton_attachment_set: Illegal argument count");
    if (!Arg_IsString(argc, args, 0)) return Report("skeleton_attachment_set: Illegal argument type");
    // The second argument has two forms: a string is used as the attachment's name directly,
    // anything else is rounded and looked up as a sprite index.
    if (Arg_IsString(argc, args, 1)) {
        s->SetAttachment(Arg_Text(argc, args, 0), Arg_Text(argc, args, 1));
    } else {
        // A sprite index names the attachment by the sprite's name; no sprite clears the slot.
        const CSprite* sprite = Sprite_Get(Arg_Round(argc, args, 1));
        // Null is passed both when the index finds no sprite and when the sprite found has no
        // name, so the name pointer is never read from a missing sprite.
        s->SetAttachment(Arg_Text(argc, args, 0),
                         sprite != nullptr && sprite->name != nullptr ? sprite->name : nullptr);
    }
    SValue_SetReal(result, 1);
}

WF_BUILTIN(F_SkeletonAttachmentGet) {
    CSkeletonInstance* s = Skeleton_GetInstance(self);
    SetText(result, s != nullptr ? s->GetAttachment(Arg_Text(argc, args, 0)) : "");
}

WF_BUILTIN(F_SkeletonAttachmentCreate) {
    CSkeletonInstance* s = Begin(result, AsGameInstance(self));
    if (s == nullptr) return;
    if (argc != 8) return Report("skeleton_attachment_create: Illegal argument count");
    const CSprite* sprite = Sprite_Get(Arg_Round(argc, args, 1));
    const int frame = Arg_Round(argc, args, 2);
    // Leaves the -1 without a report. The test must come before the call below, which dereferences
    // the sprite.
    if (sprite == nullptr || frame < 0) return;
    // The five numbers go on in script order, each narrowed to float.
    s->CreateAttachment(Arg_Text(argc, args, 0), *sprite, frame, float(Arg_Real(argc, args, 3)),
                        float(Arg_Real(argc, args, 4)), float(Arg_Real(argc, args, 5)), float(Arg_Real(argc, args, 6)),
                        float(Arg_Real(argc, args, 7)));
    SValue_SetReal(result, 1);
}

WF_BUILTIN(F_SkeletonCollisionDrawSet) {
    CSkeletonInstance* s = Begin(result, AsGameInstance(self));
    if (s == nullptr) return;
    if (argc != 1) return Report("skeleton_collision_draw_set: Illegal argument count");
    if (!Arg_IsReal(argc, args, 0)) return Report("skeleton_collision_draw_set: Illegal argument type");
    // Only a flag is stored here; this call draws nothing itself.
    s->drawCollision = Arg_Flag(argc, args, 0);
    SValue_SetReal(result, 1);
}

WF_BUILTIN(F_SkeletonBoneDataGet) {
    CSkeletonInstance* s = Begin(result, AsGameInstance(self));
    if (s == nullptr) return;
    if (argc != 2) return Report("skeleton_bone_data_get: Illegal argument count");
    // The answer has three values: 1 or 0 as GetBoneData succeeds or fails, and -1 when there is
    // no skeleton or the count is wrong. The other three bone routines answer the same way.
    SValue_SetReal(result, s->GetBoneData(Arg_Text(argc, args, 0), Arg_Round(argc, args, 1)) ? 1 : 0);
}

WF_BUILTIN(F_SkeletonBoneDataSet) {
    CSkeletonInstance* s = Begin(result, AsGameInstance(self));
    if (s == nullptr) return;
    if (argc != 2) return Report("skeleton_bone_data_set: Illegal argument count");
    SValue_SetReal(result, s->SetBoneData(Arg_Text(argc, args, 0), Arg_Round(argc, args, 1)) ? 1 : 0);
}

WF_BUILTIN(F_SkeletonBoneStateGet) {
    CSkeletonInstance* s = Begin(result, AsGameInstance(self));
    if (s == nullptr) return;
    if (argc != 2) return Report("skeleton_bone_data_get: Illegal argument count");
    // Same shape as the bone data getter, but reads the bone's state through GetBoneState.
    SValue_SetReal(result, s->GetBoneState(Arg_Text(argc, args, 0), Arg_Round(argc, args, 1)) ? 1 : 0);
}

WF_BUILTIN(F_SkeletonBoneStateSet) {
    CSkeletonInstance* s = Begin(result, AsGameInstance(self));
    if (s == nullptr) return;
    if (argc != 2) return Report("skeleton_bone_data_set: Illegal argument count");
    SValue_SetReal(result, s->SetBoneState(Arg_Text(argc, args, 0), Arg_Round(argc, args, 1)) ? 1 : 0);
}

WF_BUILTIN(F_SkeletonAnimationList) {
    SValue_SetReal(result, -1);
    // The names go into the script's list, not the result, which stays -1 even after the list has
    // been filled.
    if (CSkeletonSprite* s = ListTarget(argc, args, "skeleton_animation_list"))
        s->ListAnimations(Arg_Round(argc, args, 1));
}

WF_BUILTIN(F_SkeletonSkinList) {
    SValue_SetReal(result, -1);
    if (CSkeletonSprite* s = ListTarget(argc, args, "skeleton_skin_list")) s->ListSkins(Arg_Round(argc, args, 1));
}

// Errors are reported under the name skeleton_slot_map, which is the text to search for when
// tracing one.
WF_BUILTIN(F_SkeletonSlotData) {
    SValue_SetReal(result, -1);
    if (CSkeletonSprite* s = ListTarget(argc, args, "skeleton_slot_map")) s->ListSlots(Arg_Round(argc, args, 1));
}

WF_BUILTIN(F_DrawSkeleton) {
    SValue_SetReal(result, -1);
    // The exact count is required because arguments up to index 10 are read below.
    if (argc != 11) return Report("draw_skeleton: Illegal argument count");
    CSkeletonSprite* s = Skeleton_OfSprite(Arg_Round(argc, args, 0));
    // A sprite that is not a skeleton draws nothing and is not reported, unlike in the list
    // routines.
    if (s == nullptr) return;
    // Argument 3 is cut to a whole number, so 3.9 is passed as 3. The two names may be null, since
    // Name gives null for a non-string.
    s->DrawTemporary(Name(argc, args, 1), Name(argc, args, 2), Arg_Trunc(argc, args, 3), Draw_ArgS(argc, args, 4),
                     Draw_ArgS(argc, args, 5), Draw_ArgS(argc, args, 6), Draw_ArgS(argc, args, 7),
                     Draw_ArgS(argc, args, 8), Colour(argc, args, 9), Draw_ArgS(argc, args, 10));
}

WF_BUILTIN(F_DrawSkeletonTime) {
    SValue_SetReal(result, -1);
    if (argc != 11) return Report("draw_skeleton: Illegal argument count");
    CSkeletonSprite* s = Skeleton_OfSprite(Arg_Round(argc, args, 0));
    if (s == nullptr) return;
    // Differs from DrawTemporary's call in argument 3, which keeps its fraction here: 3.9 stays
    // 3.9. The other arguments keep the same positions.
    s->DrawTime(Name(argc, args, 1), Name(argc, args, 2), Draw_ArgS(argc, args, 3), Draw_ArgS(argc, args, 4),
                Draw_ArgS(argc, args, 5), Draw_ArgS(argc, args, 6), Draw_ArgS(argc, args, 7), Draw_ArgS(argc, args, 8),
                Colour(argc, args, 9), Draw_ArgS(argc, args, 10));
}

WF_BUILTIN(F_DrawSkeletonCollision) {
    SValue_SetReal(result, -1);
    if (argc != 9) return Report("draw_skeleton_collision: Illegal argument count");
    CSkeletonSprite* s = Skeleton_OfSprite(Arg_Round(argc, args, 0));
    if (s == nullptr) return;
    // Takes one name instead of two, so the whole number moves up to argument 2 and the remaining
    // values start at 3.
    s->DrawCollision(Name(argc, args, 1), Arg_Trunc(argc, args, 2), Draw_ArgS(argc, args, 3), Draw_ArgS(argc, args, 4),
                     Draw_ArgS(argc, args, 5), Draw_ArgS(argc, args, 6), Draw_ArgS(argc, args, 7));
}
