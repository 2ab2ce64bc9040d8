// Text builtins of the "Graphic.." group: font and alignment, measuring and
// the draw_text family. A text argument that is not a string is drawn as
// its text form.
#include <cmath>
#include <string>

#include "builtins/draw/Function_Draw.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Text_Draw.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "value/SValue_Walk.h"

namespace {

using A = const SValue*;

float S(int argc, A args, int i) { return Draw_ArgS(argc, args, i); }
// Narrowing comes before the floor, so 2.99999999 becomes 3 in single precision and stays 3.
// Negatives go down: -0.5 gives -1, not 0.
int Floor(int argc, A args, int i) { return Real_Trunc32(std::floor(double(S(argc, args, i)))); }
uint32_t Colour(int argc, A args, int i) { return uint32_t(Arg_Round(argc, args, i)); }

// The text of argument i: a string as it is, any other value its text form.
class CTextArg {
public:
    // Three outcomes: a string is borrowed from the argument, another value is written out into a
    // block this object owns, and an argument beyond argc leaves the text empty.
    CTextArg(int argc, A args, int i) {
        if (Arg_IsString(argc, args, i)) {
            m_text = Arg_Text(argc, args, i);
        } else if (i < argc) {
            char* cursor = nullptr;
            size_t capacity = 0;
            CWalkBudget budget;
            // The block is passed by address, so m_block can hold memory even when the walk fails.
            // The failure path must therefore free it, and then clear it so that the destructor
            // does not free it a second time.
            if (!SValue_AppendText(&cursor, &m_block, &capacity, &args[i], &budget)) {
                budget.Refuse();  // nothing is drawn
                MemoryManager::Free(m_block);
                m_block = nullptr;
            }
            // Also reached after a failure, where the cleared block yields an empty string, so Get
            // never returns null on this path.
            m_text = m_block != nullptr ? m_block : "";
        }
    }
    // Only the text form is freed. A borrowed string leaves m_block null and stays with the
    // argument it came from.
    ~CTextArg() {
        if (m_block != nullptr) MemoryManager::Free(m_block);
    }
    // A copy would hold the same block, and both destructors would free it.
    CTextArg(const CTextArg&) = delete;
    CTextArg& operator=(const CTextArg&) = delete;
    // Valid only while this object lives, which is why the builtins keep it in a named local until
    // the drawing or measuring call has returned.
    const char* Get() const { return m_text; }

private:
    // What readers see: the argument's own string, the owned block or the empty literal.
    const char* m_text = "";
    char* m_block = nullptr;
};

// A measure of a string argument that must be a string; -1 when reported.
template <typename Measure>
void MeasureChecked(SValue* result, int argc, A args, const char* message, Measure measure) {
    // The type is tested before the text is fetched, and the result is still set on failure, so a
    // script can tell -1 apart from a measured size.
    if (!Arg_IsString(argc, args, 0)) {
        Code_ReportRuntimeError(message, false);
        SValue_SetReal(result, -1.0);
        return;
    }
    SValue_SetReal(result, measure(Arg_Text(argc, args, 0)));
}

}  // namespace

// Font and alignment numbers are floored rather than rounded: 1.9 selects 1, and -1 is passed on
// unchanged.
void F_DrawSetFont(SValue*, CInstance*, CInstance*, int argc, SValue* args) { GR_Text_SetFont(Floor(argc, args, 0)); }
void F_DrawSetHAlign(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Text_SetHAlign(Floor(argc, args, 0));
}
void F_DrawSetVAlign(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Text_SetVAlign(Floor(argc, args, 0));
}

// The two -1 values fill the places that the _ext form reads from arguments 1 and 2.
void F_StringWidth(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    MeasureChecked(result, argc, args, "string_width: parameter is not a string!",
                   [](const char* t) { return GR_Text_Width(t, -1, -1); });
}
void F_StringHeight(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    MeasureChecked(result, argc, args, "string_height: parameter is not a string!",
                   [](const char* t) { return GR_Text_Height(t, -1, -1); });
}
// The _ext forms measure the text form of any value.
void F_StringWidthExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    CTextArg text(argc, args, 0);
    SValue_SetReal(result, GR_Text_Width(text.Get(), Draw_ArgNearestS(argc, args, 1), Draw_ArgNearestS(argc, args, 2)));
}
void F_StringHeightExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    CTextArg text(argc, args, 0);
    SValue_SetReal(result,
                   GR_Text_Height(text.Get(), Draw_ArgNearestS(argc, args, 1), Draw_ArgNearestS(argc, args, 2)));
}

// The position is arguments 0 and 1, but the text is built first, from argument 2. If its text
// form fails, the call still goes ahead with an empty string.
void F_DrawText(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    CTextArg text(argc, args, 2);
    GR_Text_Draw(S(argc, args, 0), S(argc, args, 1), text.Get(), -1, -1);
}
void F_DrawTextExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    CTextArg text(argc, args, 2);
    GR_Text_Draw(S(argc, args, 0), S(argc, args, 1), text.Get(), Draw_ArgNearestS(argc, args, 3),
                 Draw_ArgNearestS(argc, args, 4));
}
// Arguments 3 to 5 are the transform; the two layout values stay at -1.
void F_DrawTextTransformed(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    CTextArg text(argc, args, 2);
    GR_Text_DrawTransformed(S(argc, args, 0), S(argc, args, 1), text.Get(), -1, -1, S(argc, args, 3), S(argc, args, 4),
                            S(argc, args, 5));
}
// The layout values take arguments 3 and 4 and push the transform to 5 to 7. The colour forms
// below shift in the same way.
void F_DrawTextExtTransformed(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    CTextArg text(argc, args, 2);
    GR_Text_DrawTransformed(S(argc, args, 0), S(argc, args, 1), text.Get(), Draw_ArgNearestS(argc, args, 3),
                            Draw_ArgNearestS(argc, args, 4), S(argc, args, 5), S(argc, args, 6), S(argc, args, 7));
}
// Four colours in arguments 3 to 6, then the alpha in 7, so the alpha is explicit here.
void F_DrawTextColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    CTextArg text(argc, args, 2);
    GR_Text_DrawColour(S(argc, args, 0), S(argc, args, 1), text.Get(), -1, -1, Colour(argc, args, 3),
                       Colour(argc, args, 4), Colour(argc, args, 5), Colour(argc, args, 6), S(argc, args, 7));
}
void F_DrawTextTransformedColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    CTextArg text(argc, args, 2);
    GR_Text_DrawTransformedColour(S(argc, args, 0), S(argc, args, 1), text.Get(), -1, -1, S(argc, args, 3),
                                  S(argc, args, 4), S(argc, args, 5), Colour(argc, args, 6), Colour(argc, args, 7),
                                  Colour(argc, args, 8), Colour(argc, args, 9), S(argc, args, 10));
}
void F_DrawTextExtColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    CTextArg text(argc, args, 2);
    GR_Text_DrawColour(S(argc, args, 0), S(argc, args, 1), text.Get(), Draw_ArgNearestS(argc, args, 3),
                       Draw_ArgNearestS(argc, args, 4), Colour(argc, args, 5), Colour(argc, args, 6),
                       Colour(argc, args, 7), Colour(argc, args, 8), S(argc, args, 9));
}
// The longest form, reading up to argument 12: layout at 3 and 4, transform at 5 to 7, colours at
// 8 to 11 and alpha last. Dropping the layout gives the order of F_DrawTextTransformedColour.
void F_DrawTextExtTransformedColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    CTextArg text(argc, args, 2);
    GR_Text_DrawTransformedColour(S(argc, args, 0), S(argc, args, 1), text.Get(), Draw_ArgNearestS(argc, args, 3),
                                  Draw_ArgNearestS(argc, args, 4), S(argc, args, 5), S(argc, args, 6), S(argc, args, 7),
                                  Colour(argc, args, 8), Colour(argc, args, 9), Colour(argc, args, 10),
                                  Colour(argc, args, 11), S(argc, args, 12));
}
