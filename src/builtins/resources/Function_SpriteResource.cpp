// The sprite builtins of the "Resource.." group, and the helpers that the
// background and font builtins share with them.

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "builtins/resources/Function_ResourceImages.h"
#include "foundation/Bitmap.h"
#include "foundation/Console.h"
#include "gamedata/Resource_Files.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "graphics/Bitmap32.h"
#include "graphics/Screen_Capture.h"
#include "graphics/Surface_Main.h"
#include "graphics/Texture_Main.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "world/instances/World_Instance.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/World_Room.h"

using A = const SValue*;

// ---- shared by the group ----

const char* Resource_Name(int argc, A args, int i) {
    // Anything but a string gives null, so a caller can tell a wrong type from a text argument;
    // SavedSprite refuses null and the empty string alike.
    return Arg_IsString(argc, args, i) ? Arg_Text(argc, args, i) : nullptr;
}

// Captures from the screen when surface is null, otherwise from the surface whose index it points
// to. The result may be null, and the caller owns it: CreateFromCapture and AddCapturedFrame both
// hold it in a unique_ptr.
TBitmap* Resource_Capture(const int* surface, int x, int y, int width, int height) {
    if (surface == nullptr) return GR_CaptureScreenBitmap(x, y, width, height);
    const int largest = GR_D3D_GetMaxTextureSize();
    // For surfaces the size is cut to the largest texture while x and y stay as given: with a
    // limit of 4096, a request for 5000 by 100 captures 4096 by 100. The screen path hands its
    // size on uncut.
    width = std::min(width, largest);
    height = std::min(height, largest);
    // A zero or negative size captures nothing, and callers have to cope with the null.
    if (width < 1 || height < 1) return nullptr;
    return GR_Surface_GetBitmap(*surface, x, y, width, height);
}

// Expects width times height pixels in one unbroken run, with no padding between rows.
void Resource_SavePNG(const char* name, const uint32_t* pixels, int width, int height) {
    // The swap of red and blue works in place, so it runs on a copy; the caller's pixels, often a
    // sprite's own frame, keep their order. The size is multiplied as size_t so that a large image
    // does not overflow int.
    std::vector<uint32_t> rgba(pixels, pixels + size_t(width) * size_t(height));
    Graphics_SwapRedBlue(rgba.data(), width, height);
    write_png_file(name, reinterpret_cast<const uint8_t*>(rgba.data()), width, height);
}

// Logs to the console and answers -1 without raising a runtime error, so the calling script
// carries on.
void F_ResourceUnsupported(SValue* result, CInstance*, CInstance*, int, SValue*) {
    DebugConsole->Output("unsupported function\n");
    SValue_SetReal(result, -1);
}

// Leaves the result exactly as it was handed in.
void F_ResourceNothing(SValue*, CInstance*, CInstance*, int, SValue*) {}

namespace {

int Near(int argc, A args, int i) { return Arg_Round(argc, args, i); }
void Answer(SValue* result, double value) { SValue_SetReal(result, value); }
// Returns void so that a builtin can write "return Report(...)" and stop on the error in one
// statement.
void Report(const char* message) { Code_ReportRuntimeError(message, false); }
void Report(const std::string& message) { Code_ReportRuntimeError(message.c_str(), false); }

// Rounds the argument to an index before the lookup. Null means that no such sprite exists, so
// each caller tests the pointer before using it.
CSprite* SpriteArg(int argc, A args, int i = 0) { return Sprite_Get(Near(argc, args, i)); }

// Getters: the field of the sprite of argument 0, -1 when it is missing.
template <typename Field>
void Get(SValue* result, int argc, A args, Field field) {
    // The field function runs only once the sprite is known to exist, so the getters need no check
    // of their own.
    const CSprite* s = SpriteArg(argc, args);
    Answer(result, s != nullptr ? double(field(*s)) : -1.0);
}

// Instances drawing with the sprite get their bounding boxes recomputed at
// their next collision check (those using it only as mask are left).
void MarkSpriteUsers(int sprite) {
    // Without a current room there are no instance lists to walk.
    if (Game().room == nullptr) return;
    // Deactivated instances are marked too; otherwise one that is activated again later would
    // still carry the box of the old sprite settings.
    for (SInstanceList* list : {&Game().room->m_Active, &Game().room->m_Deactivated})
        for (CGameInstance* i = list->first; i != nullptr; i = i->i_next)
            if (i->i_spriteindex == sprite) i->i_bboxdirty = true;
}

// The kind checks of the builtins that work on bitmap sprites only: the
// message for a vector or skeleton sprite ("" for a bitmap sprite).
std::string KindRefusal(const CSprite& s, const char* builtin, const char* role) {
    // The role is worked into the text, for instance "sprite_merge: not supported for vector
    // sprites - source sprite is a vector sprite".
    if (s.kind == eSpriteKind_Vector)
        return std::string(builtin) + ": not supported for vector sprites - " + role + " sprite is a vector sprite";
    if (s.kind == eSpriteKind_Skeleton)
        return std::string(builtin) + ": not supported for skeleton based sprites - " + role +
               " sprite is a skeleton sprite";
    return "";
}

// sprite_assign and sprite_merge: the destination's and source's kinds; true when reported.
bool RefuseKinds(const CSprite& destination, const CSprite& source, const char* builtin) {
    // Both sprites are tested for vector before either is tested for skeleton, so the kind decides
    // which message appears before the role does. A skeleton destination with a vector source is
    // reported as a vector source, not as a skeleton destination.
    for (const auto& [sprite, role] : {std::pair{&destination, "destination"}, std::pair{&source, "source"}}) {
        if (sprite->kind != eSpriteKind_Vector) continue;
        Report(KindRefusal(*sprite, builtin, role));
        return true;
    }
    // Reached only when neither sprite is a vector sprite; here too the destination is named first
    // if both are skeletons.
    for (const auto& [sprite, role] : {std::pair{&destination, "destination"}, std::pair{&source, "source"}}) {
        if (sprite->kind != eSpriteKind_Skeleton) continue;
        Report(KindRefusal(*sprite, builtin, role));
        return true;
    }
    return false;
}

// Gathers the load arguments so that the shorter and the longer argument layout end in the same
// load call. Code that fills it gives name and frames in braces, and the rest start at the
// defaults below until the layout is known.
struct SSpriteLoad {
    // A bare pointer to the argument's text, not a copy; null when the argument was not a string.
    const char* name;
    int frames;
    bool precise = false, removeBack = false, smooth = false, preload = false;
    int xOrigin = 0, yOrigin = 0;
};

// A captured image as a new sprite: (precise, transparent, smooth, preload,
// x origin, y origin, keep alpha); the new index also when nothing was captured.
void CreateFromCapture(SValue* result, TBitmap* captured, bool precise, bool transparent, bool smooth, bool preload,
                       int xOrigin, int yOrigin, bool keepAlpha) {
    // Takes ownership of the capture, which is freed on return, after the sprite has been built
    // from it.
    std::unique_ptr<TBitmap> bitmap(captured);
    // The sprite is added before the capture is tested, so a failed capture still uses up an index
    // and leaves the sprite as Sprite_AddNew made it.
    const int index = Sprite_AddNew();
    if (bitmap)
        Sprite_Get(index)->CreateFromBitmap(bitmap.get(), precise, transparent, smooth, preload, xOrigin, yOrigin,
                                            keepAlpha);
    Answer(result, index);
}

// sprite_add_from_screen / _surface: the sprite of argument 0 gains the
// captured image as a frame.
void AddCapturedFrame(int argc, A args, const char* builtin, const int* surface, int at) {
    // The parameter at is the position of the first capture argument: x, y, width and height sit
    // at at to at + 3, the two flags at at + 4 and at + 5. For sprite_add_from_surface at is 2, so
    // the flags are arguments 6 and 7.
    CSprite* s = SpriteArg(argc, args);
    if (s == nullptr) return Report("Trying to add to non-existing sprite.");
    // The test is for anything but a bitmap, so a skeleton sprite is turned away with this same
    // message.
    if (s->kind != eSpriteKind_Bitmap) return Report(std::string(builtin) + ": not supported with vector sprites");
    const bool removeBack = Arg_Flag(argc, args, at + 4), smooth = Arg_Flag(argc, args, at + 5);
    std::unique_ptr<TBitmap> bitmap(Resource_Capture(surface, Near(argc, args, at), Near(argc, args, at + 1),
                                                     Near(argc, args, at + 2), Near(argc, args, at + 3)));
    // A null capture adds no frame and raises no error. The last value is the opposite of
    // removeBack, the same pairing that the shorter layouts of the create builtins use for keep
    // alpha.
    if (bitmap) s->AddFrameFromBitmap(bitmap.get(), removeBack, smooth, !removeBack);
}

// The checks of sprite_save and sprite_save_strip; the sprite, or null when reported.
const CSprite* SavedSprite(int argc, A args, int nameAt, const char* builtin, const char** name) {
    // The checks run in the order sprite, name, kind, and the first that fails is the one
    // reported. The name is handed out through the pointer before any check, so it counts only
    // when the returned sprite is not null.
    const CSprite* s = SpriteArg(argc, args);
    *name = Resource_Name(argc, args, nameAt);
    if (s == nullptr) {
        Report("Trying to save non-existing sprite bitmap.");
        return nullptr;
    }
    // A name argument that is not a string arrives here as null and gets the same message as an
    // empty one.
    if (*name == nullptr || **name == '\0') {
        Report("Trying to save sprite bitmap to empty image file name.");
        return nullptr;
    }
    if (s->kind != eSpriteKind_Bitmap) {
        Report(std::string(builtin) + ": not supported for vector sprites");
        return nullptr;
    }
    return s;
}

}  // namespace

// ---- queries ----

void F_SpriteExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Answer(result, Sprite_Exists(Near(argc, args, 0)) ? 1 : 0);
}
void F_SpriteGetName(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SValue_SetString(result, Sprite_GetName(Near(argc, args, 0)));
}

// The expression is pasted into a lambda whose parameter is s, so each use below must refer to the
// sprite by that name. The names result, argc and args come from the parameters that WF_BUILTIN
// declares.
#define SPRITE_GETTER(routine, expression)                                    \
    WF_BUILTIN(routine) {                                                     \
        Get(result, argc, args, [](const CSprite& s) { return expression; }); \
    }
// Flags answer 1 or 0, which keeps them apart from the -1 of a missing sprite. An offset has no
// such separation, since sprite_set_offset can store -1 as a real value.
SPRITE_GETTER(F_SpriteGetNumber, s.frameCount)
SPRITE_GETTER(F_SpriteGetWidth, s.width)
SPRITE_GETTER(F_SpriteGetHeight, s.height)
SPRITE_GETTER(F_SpriteGetXOffset, s.xOrigin)
SPRITE_GETTER(F_SpriteGetYOffset, s.yOrigin)
SPRITE_GETTER(F_SpriteGetTransparent, s.transparent ? 1 : 0)
SPRITE_GETTER(F_SpriteGetSmooth, s.smooth ? 1 : 0)
SPRITE_GETTER(F_SpriteGetPreload, s.preload ? 1 : 0)
SPRITE_GETTER(F_SpriteGetPrecise, s.precise ? 1 : 0)
SPRITE_GETTER(F_SpriteGetBBoxMode, s.bboxMode)
SPRITE_GETTER(F_SpriteGetBBoxLeft, s.bbox.left)
SPRITE_GETTER(F_SpriteGetBBoxTop, s.bbox.top)
SPRITE_GETTER(F_SpriteGetBBoxRight, s.bbox.right)
SPRITE_GETTER(F_SpriteGetBBoxBottom, s.bbox.bottom)
#undef SPRITE_GETTER

// ---- origin, box and masks ----

void F_SpriteSetOffset(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    CSprite* s = SpriteArg(argc, args);
    // A missing sprite is passed over without a report, as in the two box setters below.
    if (s == nullptr) return;
    s->xOrigin = Near(argc, args, 1);
    s->yOrigin = Near(argc, args, 2);
    // Comes after both origin values are stored, so that the radius is worked out with the new
    // origin; other kinds of sprite skip it.
    if (s->kind == eSpriteKind_Bitmap) s->ComputeCullRadius();
    // Without this, instances already using the sprite could go on colliding with the box worked
    // out for the old origin.
    MarkSpriteUsers(s->index);
}

void F_SpriteSetBBoxMode(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    CSprite* s = SpriteArg(argc, args);
    if (s == nullptr) return;
    // No check of the sprite's kind comes first; the mode goes to the sprite as rounded.
    s->SetBoundingBoxMode(Near(argc, args, 1));
    MarkSpriteUsers(s->index);
}

void F_SpriteSetBBox(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    CSprite* s = SpriteArg(argc, args);
    if (s == nullptr) return;
    // Arguments 1 to 4 are left, top, right and bottom, the same order that sprite_collision_mask
    // takes from argument 3 on.
    s->SetBoundingBox({Near(argc, args, 1), Near(argc, args, 2), Near(argc, args, 3), Near(argc, args, 4)});
    MarkSpriteUsers(s->index);
}

void F_SpriteSetPrecise(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    CSprite* s = SpriteArg(argc, args);
    if (s == nullptr) return;
    const bool precise = Arg_FlagAtLeast(argc, args, 1);
    // Only switching precise on can be refused, and only for a sprite that is not a bitmap and has
    // no masks yet. Switching it off passes for every kind.
    if (precise && s->kind != eSpriteKind_Bitmap && !s->masksBuilt)
        return Report(
            "sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated");
    s->SetPrecise(precise);
    MarkSpriteUsers(s->index);
}

// (spr, separate masks, box mode, left, top, right, bottom, kind, tolerance)
void F_SpriteCollisionMask(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    CSprite* s = SpriteArg(argc, args);
    if (s == nullptr)
        return Report("sprite_collision_mask: Trying to set the collision mask of a non-existing sprite.");
    if (s->kind != eSpriteKind_Bitmap) return Report("sprite_collision_mask: not supported for vector sprites");
    // The flag is set directly and before the mask call, so that SetCollisionMask finds the sprite
    // already precise.
    s->precise = true;
    s->SetCollisionMask(Arg_Flag(argc, args, 1), Near(argc, args, 2),
                        {Near(argc, args, 3), Near(argc, args, 4), Near(argc, args, 5), Near(argc, args, 6)},
                        Near(argc, args, 7), Near(argc, args, 8));
    MarkSpriteUsers(s->index);
}

void F_SpriteSetAlphaFromSprite(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    CSprite* s = SpriteArg(argc, args);
    const CSprite* source = SpriteArg(argc, args, 1);
    // Either sprite missing ends the call quietly; only a wrong kind is reported, that of the
    // sprite to change first.
    if (s == nullptr || source == nullptr) return;
    if (s->kind != eSpriteKind_Bitmap)
        return Report(
            "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    if (source->kind != eSpriteKind_Bitmap)
        return Report(
            "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency "
            "from is a vector sprite");
    s->SetAlphaFromSprite(*source);
}

// ---- loading ----

// (fname, imgnumb, removeback, smooth, xorig, yorig), or the older
// (fname, imgnumb, precise, transparent, smooth, preload, xorig, yorig).
void F_SpriteAdd(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SValue_SetReal(result, -1);
    SSpriteLoad l{Resource_Name(argc, args, 0), Near(argc, args, 1)};
    // Exactly six arguments select the shorter layout, in which precise and preload are fixed at
    // false. With ("a.png", 4, 1, 0, 8, 8) the sprite gets 4 frames, background removal on,
    // smoothing off and its origin at 8, 8.
    if (argc == 6) {
        l.precise = false, l.removeBack = Arg_FlagAtLeast(argc, args, 2), l.smooth = Arg_Flag(argc, args, 3);
        l.preload = false, l.xOrigin = Near(argc, args, 4), l.yOrigin = Near(argc, args, 5);
    } else {
        // Every other count is read as the longer layout. Its extra precise argument pushes
        // removeBack to position 3, and preload pushes the origin to 6 and 7.
        l.precise = Arg_FlagAtLeast(argc, args, 2), l.removeBack = Arg_FlagAtLeast(argc, args, 3);
        l.smooth = Arg_Flag(argc, args, 4), l.preload = Arg_Flag(argc, args, 5);
        l.xOrigin = Near(argc, args, 6), l.yOrigin = Near(argc, args, 7);
    }
    // The web loader takes no preload flag, so that setting has no effect on an address. Its
    // return value is answered unchanged.
    if (Resource_IsWebAddress(l.name))
        return Answer(result,
                      Resource_AddWebSprite(l.name, l.frames, l.precise, l.removeBack, l.smooth, l.xOrigin, l.yOrigin));
    Answer(result, Sprite_Add(l.name, l.frames, l.precise, l.removeBack, l.smooth, l.preload, l.xOrigin, l.yOrigin));
}

// (spr, fname, imgnumb, removeback, smooth, xorig, yorig), or the older
// (spr, fname, imgnumb, precise, transparent, smooth, preload, xorig, yorig).
void F_SpriteReplace(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // The existence, count and type checks leave the result untouched when they fail; it is
    // written only after a load has been tried.
    if (!Sprite_Exists(Near(argc, args, 0))) return Report("Trying to replace non-existing sprite.");
    if (argc != 7 && argc != 9) return Report("sprite_replace: illegal argument count");
    // Argument 1 must be a string and all others real, so the name read below takes the string
    // branch of Resource_Name.
    for (int i = 0; i < argc; ++i)
        if (i == 1 ? !Arg_IsString(argc, args, i) : !Arg_IsReal(argc, args, i))
            return Report("sprite_replace: illegal argument type");
    SSpriteLoad l{Resource_Name(argc, args, 1), Near(argc, args, 2)};
    if (argc == 7) {
        // Unlike the six-argument sprite_add, the shorter layout here fixes precise and preload at
        // true.
        l.precise = true, l.removeBack = Arg_Flag(argc, args, 3), l.smooth = Arg_Flag(argc, args, 4);
        l.preload = true, l.xOrigin = Near(argc, args, 5), l.yOrigin = Near(argc, args, 6);
    } else {
        l.precise = Arg_FlagAtLeast(argc, args, 3), l.removeBack = Arg_FlagAtLeast(argc, args, 4);
        l.smooth = Arg_Flag(argc, args, 5), l.preload = Arg_Flag(argc, args, 6);
        l.xOrigin = Near(argc, args, 7), l.yOrigin = Near(argc, args, 8);
    }
    // This path answers the web helper's own value, while a local replacement answers 1 or 0.
    if (Resource_IsWebAddress(l.name))
        return Answer(result, Resource_ReplaceWebSprite(Near(argc, args, 0), l.name, l.frames, l.precise, l.removeBack,
                                                        l.smooth, l.xOrigin, l.yOrigin));
    const bool done = Sprite_Replace(Near(argc, args, 0), l.name, l.frames, l.precise, l.removeBack, l.smooth,
                                     l.preload, l.xOrigin, l.yOrigin);
    Answer(result, done ? 1 : 0);
}

// ---- captures ----

// (x, y, w, h, removeback, smooth, xorig, yorig), or the older
// (x, y, w, h, precise, transparent, smooth, preload, xorig, yorig).
void F_SpriteCreateFromScreen(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // The first four arguments mean the same in both layouts, so the capture can be made before
    // the count is looked at. Both branches hand the pointer to CreateFromCapture, which frees it.
    TBitmap* bitmap =
        Resource_Capture(nullptr, Near(argc, args, 0), Near(argc, args, 1), Near(argc, args, 2), Near(argc, args, 3));
    if (argc == 8) {
        // In the shorter layout removing the background and keeping the capture's alpha exclude
        // each other; precise and preload are fixed at true.
        const bool removeBack = Arg_Flag(argc, args, 4);
        return CreateFromCapture(result, bitmap, true, removeBack, Arg_Flag(argc, args, 5), true, Near(argc, args, 6),
                                 Near(argc, args, 7), !removeBack);
    }
    // Reached for every count but eight; the longer layout does not keep alpha, whatever its
    // transparent flag says.
    CreateFromCapture(result, bitmap, Arg_Flag(argc, args, 4), Arg_Flag(argc, args, 5), Arg_Flag(argc, args, 6),
                      Arg_Flag(argc, args, 7), Near(argc, args, 8), Near(argc, args, 9), false);
}

// (surface, x, y, w, h, removeback, smooth, xorig, yorig), or the older
// (surface, x, y, w, h, precise, transparent, smooth, preload, xorig, yorig).
void F_SpriteCreateFromSurface(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // Held in a local because Resource_Capture takes a pointer, and a pointer that is not null is
    // what tells it to read a surface.
    const int surface = Near(argc, args, 0);
    TBitmap* bitmap =
        Resource_Capture(&surface, Near(argc, args, 1), Near(argc, args, 2), Near(argc, args, 3), Near(argc, args, 4));
    // Here the longer layout is the one tested for, so every other count is read as the shorter
    // one. It keeps alpha, where the longer layout of the screen version does not.
    if (argc == 11)
        return CreateFromCapture(result, bitmap, Arg_Flag(argc, args, 5), Arg_Flag(argc, args, 6),
                                 Arg_Flag(argc, args, 7), Arg_Flag(argc, args, 8), Near(argc, args, 9),
                                 Near(argc, args, 10), true);
    const bool removeBack = Arg_Flag(argc, args, 5);
    // Preload is fixed at false here, where the shorter screen layout passes true.
    CreateFromCapture(result, bitmap, true, removeBack, Arg_Flag(argc, args, 6), false, Near(argc, args, 7),
                      Near(argc, args, 8), !removeBack);
}

// (spr, x, y, w, h, removeback, smooth)
void F_SpriteAddFromScreen(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // The null surface selects the screen, and the capture arguments start right after the sprite.
    AddCapturedFrame(argc, args, "sprite_add_from_screen", nullptr, 1);
}

// (spr, surface, x, y, w, h, removeback, smooth)
void F_SpriteAddFromSurface(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // The surface index takes up argument 1, which moves the capture arguments to position 2 and
    // beyond.
    const int surface = Near(argc, args, 1);
    AddCapturedFrame(argc, args, "sprite_add_from_surface", &surface, 2);
}

// ---- the list ----

void F_SpriteDelete(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const int index = Near(argc, args, 0);
    // A missing sprite leaves the result as it was; 1 or 0 is written only when a deletion is
    // tried.
    if (!Sprite_Exists(index)) return Report("Trying to delete non-existing sprite.");
    Answer(result, Sprite_Delete(index) ? 1 : 0);
}

void F_SpriteDuplicate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // Set first so that each refusal below can simply return and still answer -1.
    SValue_SetReal(result, -1);
    const CSprite* s = SpriteArg(argc, args);
    if (s == nullptr) return Report("Trying to duplicate non-existing sprite.");
    if (s->kind == eSpriteKind_Vector) return Report("sprite_duplicate: not supported for vector sprites");
    if (s->kind == eSpriteKind_Skeleton) return Report("sprite_duplicate: not supported for skeleton based sprites");
    Answer(result, Sprite_Duplicate(s->index));
}

// (destination, source)
void F_SpriteAssign(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // These pointers serve the checks only; the assignment itself goes by the two indices.
    const CSprite* destination = SpriteArg(argc, args);
    const CSprite* source = SpriteArg(argc, args, 1);
    if (destination == nullptr) return Report("Cannot assign to non-existing sprite");
    if (source == nullptr) return Report("Cannot assign from non-existing sprite");
    if (RefuseKinds(*destination, *source, "sprite_assign")) return;
    // The checks above do not cover every failure, so a false return gets a report of its own.
    if (!Sprite_Assign(Near(argc, args, 0), Near(argc, args, 1))) Report("Error assigning a sprite.");
}

// (destination, source)
void F_SpriteMerge(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // Not const, unlike the source: the merge changes the destination in place.
    CSprite* destination = SpriteArg(argc, args);
    const CSprite* source = SpriteArg(argc, args, 1);
    if (destination == nullptr) return Report("Trying to merge to non-existing sprite.");
    if (source == nullptr) return Report("Trying to merge from non-existing sprite.");
    if (RefuseKinds(*destination, *source, "sprite_merge")) return;
    destination->Merge(*source);
}

// ---- saving ----

// (spr, subimg, fname)
void F_SpriteSave(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    const char* name = nullptr;
    const CSprite* s = SavedSprite(argc, args, 2, "sprite_save", &name);
    if (s == nullptr) return;
    const CBitmap32* frame = s->GetFrameBitmap(Near(argc, args, 1));
    // A sub-image without pixels is only logged, where a bad sprite, name or kind raises a runtime
    // error in SavedSprite.
    if (frame == nullptr) {
        DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    // The size comes from the frame, not from the sprite's width and height, so that it matches
    // the pixel rows being read.
    Resource_SavePNG(name, frame->GetPixels(), frame->GetWidth(), frame->GetHeight());
}

// (spr, fname): every frame side by side on opaque black.
void F_SpriteSaveStrip(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    const char* name = nullptr;
    const CSprite* s = SavedSprite(argc, args, 1, "sprite_save_strip", &name);
    // SavedSprite has already reported its own failures; a sprite with no frames or no area is
    // left unsaved without a message.
    if (s == nullptr || s->frameCount <= 0 || s->width <= 0 || s->height <= 0) return;
    // Widened before multiplying, since the product of two int values could overflow before the
    // limit below is tested.
    const size_t stripWidth = size_t(s->width) * size_t(s->frameCount);
    // The limit is 536870911 pixels of four bytes. A strip of 16384 by 32768 has 536870912 and is
    // turned away. As the height is at least 1, passing also means that the strip width fits the
    // int it is cast to when saving.
    if (stripWidth * size_t(s->height) > size_t(INT32_MAX) / 4) return;  // more than one block can hold
    std::vector<uint32_t> strip(stripWidth * size_t(s->height), 0xFF000000u);
    for (int f = 0; f < s->frameCount; ++f) {
        const CBitmap32* frame = s->GetFrameBitmap(f);
        // One missing frame gives up the whole strip; nothing has been written yet, because saving
        // comes after the loop.
        if (frame == nullptr) return;
        // A frame larger than the sprite is cut so that it cannot run into its neighbour's cell or
        // past the buffer; a smaller one leaves black at its right and bottom.
        const int w = std::min(frame->GetWidth(), s->width), h = std::min(frame->GetHeight(), s->height);
        // Source rows advance by the frame's own width, target rows by the strip's. With a sprite
        // 32 wide and 4 frames the strip is 128 wide, so row 2 of frame 3 starts at 2 * 128 + 3 *
        // 32 = 352.
        for (int y = 0; y < h; ++y)
            std::copy_n(frame->GetPixels() + size_t(y) * size_t(frame->GetWidth()), size_t(w),
                        strip.begin() + ptrdiff_t(size_t(y) * stripWidth + size_t(f) * size_t(s->width)));
    }
    Resource_SavePNG(name, strip.data(), int(stripWidth), s->height);
}
