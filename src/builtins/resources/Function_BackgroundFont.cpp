// The background and font builtins of the "Resource.." group.
#include <memory>
#include <string>

#include "builtins/resources/Function_ResourceImages.h"
#include "foundation/Bitmap.h"
#include "foundation/Console.h"
#include "gamedata/Background_Main.h"
#include "gamedata/Font_Main.h"
#include "gamedata/Resource_Files.h"
#include "gamedata/Sprite_Main.h"
#include "graphics/Bitmap32.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

using A = const SValue*;

namespace {

// Script numbers arrive as reals, so indices, sizes and colours are all rounded here: 2.9999 names
// resource 3, not 2.
int Near(int argc, A args, int i) { return Arg_Round(argc, args, i); }
// Answer and Report return void, which lets the builtins leave in one statement with "return
// Answer(...)" or "return Report(...)". Report does not touch the result: a builtin that must
// answer -1 on an error has to store it beforehand.
void Answer(SValue* result, double value) { SValue_SetReal(result, value); }
void Report(const char* message) { Code_ReportRuntimeError(message, false); }

// Null when the index names no background, so callers test the pointer before using it; i picks
// the argument for routines that take two backgrounds.
CBackground* BackgroundArg(int argc, A args, int i = 0) { return Background_Get(Near(argc, args, i)); }
CFontWF* FontArg(int argc, A args, int i = 0) { return Font_Get(Near(argc, args, i)); }

// Getters: the field of the resource of argument 0, -1 when it is missing.
template <typename Field>
void GetBackground(SValue* result, int argc, A args, Field field) {
    const CBackground* b = BackgroundArg(argc, args);
    // The cast lets one template serve fields of different numeric types. Yes/no fields come in as
    // 1 or 0, which keeps "no" (0) distinct from "missing" (-1).
    Answer(result, b != nullptr ? double(field(*b)) : -1.0);
}
template <typename Field>
void GetFont(SValue* result, int argc, A args, Field field) {
    const CFontWF* f = FontArg(argc, args);
    Answer(result, f != nullptr ? double(field(*f)) : -1.0);
}

// A captured image as a new background; the new index also when nothing was captured.
void CreateFromCapture(SValue* result, TBitmap* captured, bool transparent, bool smooth, bool preload, bool keepAlpha) {
    // Takes ownership of the captured image, which is freed when this function returns. The new
    // background must therefore not depend on that bitmap afterwards.
    std::unique_ptr<TBitmap> bitmap(captured);
    // The index is allotted before the image is looked at, so a failed capture still uses one up
    // and the game gets a background without an image.
    const int index = Background_AddNew();
    if (bitmap) Background_Get(index)->CreateFromBitmap(bitmap.get(), transparent, smooth, preload, keepAlpha);
    Answer(result, index);
}

}  // namespace

// ---- background queries ----

void F_BackgroundExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Answer(result, Background_Exists(Near(argc, args, 0)) ? 1 : 0);
}
void F_BackgroundGetName(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SValue_SetString(result, Background_GetName(Near(argc, args, 0)));
}

// Each use expands to a whole builtin. The expression sees the background under the name b, and
// the lambda captures nothing, so it can use only that background.
#define BACKGROUND_GETTER(routine, expression)                                              \
    WF_BUILTIN(routine) {                                                                   \
        GetBackground(result, argc, args, [](const CBackground& b) { return expression; }); \
    }
BACKGROUND_GETTER(F_BackgroundGetWidth, b.GetWidth())
BACKGROUND_GETTER(F_BackgroundGetHeight, b.GetHeight())
BACKGROUND_GETTER(F_BackgroundGetTransparent, b.GetTransparent() ? 1 : 0)
BACKGROUND_GETTER(F_BackgroundGetSmooth, b.GetSmooth() ? 1 : 0)
BACKGROUND_GETTER(F_BackgroundGetPreload, b.GetPreload() ? 1 : 0)
#undef BACKGROUND_GETTER

void F_BackgroundSetAlphaFromBackground(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    CBackground* b = BackgroundArg(argc, args);
    const CBackground* source = BackgroundArg(argc, args, 1);
    // Both backgrounds must exist; if either is missing, nothing changes and no message is given.
    if (b != nullptr && source != nullptr) b->SetAlphaFromBackground(*source);
}

// ---- backgrounds made at run time ----

// (w, h, colour), or the older (w, h, colour, preload).
void F_BackgroundCreateColour(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // The argument count selects the form: three arguments mean preload is on, and only a fourth
    // can turn it off.
    const bool preload = argc == 4 ? Arg_Flag(argc, args, 3) : true;
    const int index = Background_AddNew();
    Background_Get(index)->CreateColour(Near(argc, args, 0), Near(argc, args, 1), Near(argc, args, 2), preload);
    Answer(result, index);
}

// (w, h, colour1, colour2, kind), or the older form with preload last.
void F_BackgroundCreateGradient(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // Preload is read only when there are exactly six arguments; with five it is on.
    const bool preload = argc == 6 ? Arg_Flag(argc, args, 5) : true;
    const int index = Background_AddNew();
    Background_Get(index)->CreateGradient(Near(argc, args, 0), Near(argc, args, 1), Near(argc, args, 2),
                                          Near(argc, args, 3), Near(argc, args, 4), preload);
    Answer(result, index);
}

// (x, y, w, h, removeback, smooth), or the older (x, y, w, h, transparent,
// smooth, preload); any other count leaves the new background empty.
void F_BackgroundCreateFromScreen(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // The count is checked before capturing, because it decides what the later arguments mean and
    // no image is needed for an unknown form.
    if (argc != 6 && argc != 7) return Answer(result, Background_AddNew());
    // The null first argument means that no surface is named; F_BackgroundCreateFromSurface passes
    // the address of its surface index instead. The returned bitmap belongs to this routine until
    // CreateFromCapture takes it over.
    TBitmap* bitmap =
        Resource_Capture(nullptr, Near(argc, args, 0), Near(argc, args, 1), Near(argc, args, 2), Near(argc, args, 3));
    const bool transparent = Arg_Flag(argc, args, 4), smooth = Arg_Flag(argc, args, 5);
    // In the six-argument form the image's alpha is kept exactly when the background is not
    // removed: removeback 1 gives transparent true and keepAlpha false, removeback 0 gives the
    // reverse. The older form below never keeps alpha, whatever its transparent flag says.
    if (argc == 6) return CreateFromCapture(result, bitmap, transparent, smooth, false, !transparent);
    CreateFromCapture(result, bitmap, transparent, smooth, Arg_Flag(argc, args, 6), false);
}

// (surface, x, y, w, h, removeback, smooth), or the older form with preload last.
void F_BackgroundCreateFromSurface(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // Held in a local because the capture routine takes the surface by address.
    const int surface = Near(argc, args, 0);
    TBitmap* bitmap =
        Resource_Capture(&surface, Near(argc, args, 1), Near(argc, args, 2), Near(argc, args, 3), Near(argc, args, 4));
    const bool transparent = Arg_Flag(argc, args, 5), smooth = Arg_Flag(argc, args, 6);
    // Preload defaults to off here, unlike in the colour and gradient routines. Both forms derive
    // keepAlpha from removeback, so the older one differs from the newer only in preload.
    const bool preload = argc == 8 ? Arg_Flag(argc, args, 7) : false;
    CreateFromCapture(result, bitmap, transparent, smooth, preload, !transparent);
}

// (fname, removeback, smooth), or the older (fname, transparent, smooth, preload).
void F_BackgroundAdd(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SValue_SetReal(result, -1);
    const char* name = Resource_Name(argc, args, 0);
    const bool preload = argc == 4 ? Arg_Flag(argc, args, 3) : true;
    // Web addresses go to a loader of their own, so this test has to come before the name is used
    // as a file name. Both routes get the same flags and supply the index that is answered.
    if (Resource_IsWebAddress(name))
        return Answer(result, Resource_AddWebBackground(name, Arg_FlagAtLeast(argc, args, 1),
                                                        Arg_FlagAtLeast(argc, args, 2), preload));
    Answer(result, Background_Add(name, Arg_FlagAtLeast(argc, args, 1), Arg_FlagAtLeast(argc, args, 2), preload));
}

// (bg, fname, removeback, smooth), or the older (bg, fname, transparent, smooth, preload).
void F_BackgroundReplace(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const int index = Near(argc, args, 0);
    // Checked before either loading route is chosen, so a bad index never starts a load. The
    // result is left as it was, not set to 0.
    if (!Background_Exists(index)) return Report("Trying to replace non-existing background.");
    const char* name = Resource_Name(argc, args, 1);
    // The background index comes first here, so every later argument sits one place further along
    // than in F_BackgroundAdd, and preload is the fifth.
    const bool preload = argc == 5 ? Arg_Flag(argc, args, 4) : true;
    if (Resource_IsWebAddress(name))
        return Answer(result, Resource_ReplaceWebBackground(index, name, Arg_FlagAtLeast(argc, args, 2),
                                                            Arg_FlagAtLeast(argc, args, 3), preload)
                                  ? 1
                                  : 0);
    const bool done =
        Background_Replace(index, name, Arg_FlagAtLeast(argc, args, 2), Arg_FlagAtLeast(argc, args, 3), preload);
    Answer(result, done ? 1 : 0);
}

void F_BackgroundDelete(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const int index = Near(argc, args, 0);
    // A missing background leaves the result untouched; 0 is answered only when Background_Delete
    // itself fails.
    if (!Background_Exists(index)) return Report("Trying to delete non-existing background.");
    Answer(result, Background_Delete(index) ? 1 : 0);
}

void F_BackgroundDuplicate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // Stored first so that the error exit below answers -1.
    SValue_SetReal(result, -1);
    const int index = Near(argc, args, 0);
    if (!Background_Exists(index)) return Report("Trying to duplicate non-existing background.");
    Answer(result, Background_Duplicate(index));
}

// (destination, source)
void F_BackgroundAssign(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // There is no separate existence test: a false return from Background_Assign is the only sign
    // of failure, and one message covers every cause.
    if (!Background_Assign(Near(argc, args, 0), Near(argc, args, 1))) Report("Error assigning a background.");
}

// (bg, fname)
void F_BackgroundSave(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    const CBackground* b = BackgroundArg(argc, args);
    const char* name = Resource_Name(argc, args, 1);
    // The background is tested before the name, so when both are bad only the missing background
    // is reported.
    if (b == nullptr) return Report("Trying to save non-existing background bitmap.");
    if (name == nullptr || *name == '\0') return Report("Trying to save background bitmap to empty image file name.");
    const CBitmap32* bitmap = b->GetBitmap();
    // A background can exist without usable pixels. That is only noted on the console, not raised
    // as a runtime error, and no file is written.
    if (bitmap == nullptr || !bitmap->IsValid()) {
        DebugConsole->Output("background_save() failed - no bitmap data available\n");
        return;
    }
    Resource_SavePNG(name, bitmap->GetPixels(), bitmap->GetWidth(), bitmap->GetHeight());
}

// ---- font queries ----

void F_FontExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    Answer(result, Font_Exists(Near(argc, args, 0)) ? 1 : 0);
}
void F_FontGetName(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SValue_SetString(result, Font_GetName(Near(argc, args, 0)));
}
void F_FontGetFontName(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // Reads the name held by the font object itself, whereas F_FontGetName looks one up by index.
    // GetFont cannot serve here because it turns its value into a number, so a missing font gives
    // an empty text instead of -1.
    const CFontWF* f = FontArg(argc, args);
    SValue_SetString(result, f != nullptr ? f->GetName() : "");
}

// The counterpart of BACKGROUND_GETTER, with the font visible to the expression as f.
#define FONT_GETTER(routine, expression)                                          \
    WF_BUILTIN(routine) {                                                         \
        GetFont(result, argc, args, [](const CFontWF& f) { return expression; }); \
    }
FONT_GETTER(F_FontGetSize, f.GetSize())
FONT_GETTER(F_FontGetBold, f.GetBold() ? 1 : 0)
FONT_GETTER(F_FontGetItalic, f.GetItalic() ? 1 : 0)
FONT_GETTER(F_FontGetFirst, f.GetFirst())
FONT_GETTER(F_FontGetLast, f.GetLast())
#undef FONT_GETTER

// ---- fonts made at run time ----

// (name, size, bold, italic, first, last)
void F_FontAdd(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // Nothing is checked beforehand; the answer is whatever Font_Add returns. For ("Arial", 12, 1,
    // 0, 32, 127) it is asked for size 12, bold, not italic, with the range 32 to 127.
    Answer(result, Font_Add(Resource_Name(argc, args, 0), Near(argc, args, 1), Arg_FlagAtLeast(argc, args, 2),
                            Arg_FlagAtLeast(argc, args, 3), Near(argc, args, 4), Near(argc, args, 5)));
}

// (spr, first, prop, sep)
void F_FontAddSprite(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // Preset so that a missing sprite answers -1 after the message.
    SValue_SetReal(result, -1);
    if (!Sprite_Exists(Near(argc, args, 0))) return Report("Trying to create font from non-existing sprite.");
    Answer(result, Font_AddSprite(Near(argc, args, 0), Near(argc, args, 1), Arg_FlagAtLeast(argc, args, 2),
                                  Near(argc, args, 3)));
}

// (spr, string_map, prop, sep)
void F_FontAddSpriteExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SValue_SetReal(result, -1);
    if (!Sprite_Exists(Near(argc, args, 0))) return Report("Trying to create font from non-existing sprite.");
    // Differs from F_FontAddSprite only in the second argument, which is passed on as text instead
    // of being rounded to a number.
    Answer(result, Font_AddSpriteExt(Near(argc, args, 0), Arg_Text(argc, args, 1), Arg_FlagAtLeast(argc, args, 2),
                                     Near(argc, args, 3)));
}

// (font, name, size, bold, italic, first, last)
void F_FontReplace(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // A missing font ends the call with the result untouched, so the 1 below is stored only for a
    // font that passed this test.
    if (!Font_Exists(Near(argc, args, 0))) return Report("Trying to replace non-existing font.");
    Font_Replace(Near(argc, args, 0), Resource_Name(argc, args, 1), Near(argc, args, 2), Arg_FlagAtLeast(argc, args, 3),
                 Arg_FlagAtLeast(argc, args, 4), Near(argc, args, 5), Near(argc, args, 6));
    Answer(result, 1);
}

namespace {
// The checks of the sprite-font replacers; true when both exist.
bool SpriteFontTargets(int argc, A args) {
    // The font is checked first and each failure returns at once, so a call with both indices bad
    // gives one message, about the font.
    if (!Font_Exists(Near(argc, args, 0))) {
        Report("Trying to replace non-existing font.");
        return false;
    }
    if (!Sprite_Exists(Near(argc, args, 1))) {
        Report("Trying to replace font from non-existing sprite.");
        return false;
    }
    return true;
}
}  // namespace

// (font, spr, first, prop, sep)
void F_FontReplaceSprite(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // The helper has already reported the problem, so a second message here would repeat it. The
    // result stays as it was.
    if (!SpriteFontTargets(argc, args)) return;
    Font_ReplaceSprite(Near(argc, args, 0), Near(argc, args, 1), Near(argc, args, 2), Arg_FlagAtLeast(argc, args, 3),
                       Near(argc, args, 4));
    Answer(result, 1);
}

// (font, spr, string_map, prop, sep)
void F_FontReplaceSpriteExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (!SpriteFontTargets(argc, args)) return;
    // The font index comes first, which puts the sprite, map, prop and sep one place later than in
    // F_FontAddSpriteExt.
    Font_ReplaceSpriteExt(Near(argc, args, 0), Near(argc, args, 1), Arg_Text(argc, args, 2),
                          Arg_FlagAtLeast(argc, args, 3), Near(argc, args, 4));
    Answer(result, 1);
}

void F_FontDelete(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // Rounded once, so the index that is tested is the one that is deleted.
    const int index = Near(argc, args, 0);
    if (!Font_Exists(index)) return Report("Trying to delete non-existing font.");
    Answer(result, Font_Delete(index) ? 1 : 0);
}
