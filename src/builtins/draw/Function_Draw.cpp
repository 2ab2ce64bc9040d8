// Drawing state, colour and shape builtins of the "Graphic.." group.
#include "builtins/draw/Function_Draw.h"

#include <algorithm>

#include "foundation/Colour.h"
#include "gamedata/Path_Class.h"
#include "gamedata/Path_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Draw_Primitive.h"
#include "graphics/Draw_Shapes.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/Texture_Draw.h"
#include "graphics/Window_Mapping.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Checks.h"
#include "script/Code_Error.h"
#include "world/run/Run_State.h"

// Turns script calls for colours, blend state, 2D shapes, free primitives, pixel reads and a few
// switches into calls on the graphics layer. Arguments are read by index through small converters,
// and the choice of converter decides how fractions and large values behave. Colour and alpha set
// here stay in the graphics layer: the plain shape builtins pass no colour of their own, while the
// coloured variants carry theirs as arguments. A free primitive spans several script calls, a
// begin, its vertices and an end, so those depend on their order. The switches write straight into
// run and drawing state, after checking their argument.
float Draw_ArgS(int argc, const SValue* args, int i) { return float(Arg_Real(argc, args, i)); }
// The value narrows to float before it is rounded. Whole numbers up to 16777216 survive that
// exactly, which covers 24-bit colours up to 0xFFFFFF, but 16777217 already comes out as 16777216.
// Colours with a filled top byte can therefore lose low bits on this route.
int32_t Draw_ArgNearestS(int argc, const SValue* args, int i) { return Real_RoundEven32(Draw_ArgS(argc, args, i)); }

namespace {

using A = const SValue*;

float S(int argc, A args, int i) { return Draw_ArgS(argc, args, i); }
// The rounded integer is reinterpreted as unsigned, which suits colour parameters; the float limit
// of Draw_ArgNearestS applies here as well.
uint32_t NearS(int argc, A args, int i) { return uint32_t(Draw_ArgNearestS(argc, args, i)); }
// Goes straight to Arg_Round and so skips the float step of the two readers above.
int32_t Near(int argc, A args, int i) { return Arg_Round(argc, args, i); }
// Truncating through 64 bits lets a full 32-bit colour through: 4294967295 stays 0xFFFFFFFF, and
// -1 gives the same bits. A direct conversion to a signed 32-bit integer could not hold the first
// of these.
uint32_t Trunc64(int argc, A args, int i) { return uint32_t(Real_Trunc64(Arg_Real(argc, args, i))); }
// The threshold is inclusive: 0.5 is true, while 0.49 and negative values are false.
bool BoolHalf(int argc, A args, int i) { return S(argc, args, i) >= 0.5f; }

// Converts the whole colour and returns one byte of it: 0 for hue, 1 for saturation, 2 for value.
// The array has three bytes, so the index must stay within 0 to 2.
uint8_t HSVByte(int argc, A args, int which) {
    uint8_t hsv[3];
    Colour_GetHSV(hsv, uint32_t(Near(argc, args, 0)));
    return hsv[which];
}

}  // namespace

// ---------------------------------------------------------------------------
// State and colours

void F_DrawSetColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) { GR_SetColour(Trunc64(argc, args, 0)); }
void F_DrawGetColour(SValue* result, CInstance*, CInstance*, int, SValue*) {
    // Masks off the top byte, so a stored 0xFF0000FF answers 255.
    SValue_SetReal(result, double(GR_GetColour() & 0xFFFFFFu));
}
void F_DrawSetAlpha(SValue*, CInstance*, CInstance*, int argc, SValue* args) { GR_SetAlpha(S(argc, args, 0)); }
void F_DrawGetAlpha(SValue* result, CInstance*, CInstance*, int, SValue*) {
    // Alpha is kept on a 0 to 255 scale and divided back here, so the script sees steps of 1/255:
    // a stored 128 answers about 0.502, not 0.5.
    SValue_SetReal(result, double(float(GR_DrawColour().alpha) / 255.0f));
}
void F_MakeColour(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    const uint32_t r = uint32_t(Arg_Trunc(argc, args, 0)), g = uint32_t(Arg_Trunc(argc, args, 1)),
                   b = uint32_t(Arg_Trunc(argc, args, 2));
    // Red lands in the low byte, green in the next and blue above them: (255, 128, 0) gives 128 *
    // 256 + 255 = 33023. The channels are not limited to a byte, so a red of 256 gives the same
    // number as a green of 1.
    SValue_SetReal(result, double(int32_t((b * 256u + g) * 256u + r)));
}
void F_MakeColourHSV(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    uint8_t hsv[3];
    // The three arguments are rounded into one byte trio, which the next call packs into a colour;
    // HSVByte goes the other way.
    Colour_MakeHSV(hsv, Near(argc, args, 0), Near(argc, args, 1), Near(argc, args, 2));
    SValue_SetReal(result, double(Colour_HSVToInt(hsv)));
}
void F_ColourGetRed(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // Undoes the packing of F_MakeColour together with the two readers below: 33023 gives 33023 %
    // 256 = 255 for red, 33023 / 256 = 128 for green and 33023 / 65536 = 0 for blue.
    SValue_SetReal(result, double(Near(argc, args, 0) % 256));
}
void F_ColourGetGreen(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SValue_SetReal(result, double((Near(argc, args, 0) / 256) % 256));
}
void F_ColourGetBlue(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // The last remainder drops anything above bit 23, so a filled top byte does not leak into
    // blue.
    SValue_SetReal(result, double((Near(argc, args, 0) / 65536) % 256));
}
void F_ColourGetHue(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SValue_SetReal(result, HSVByte(argc, args, 0));
}
void F_ColourGetSaturation(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SValue_SetReal(result, HSVByte(argc, args, 1));
}
void F_ColourGetValue(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    SValue_SetReal(result, HSVByte(argc, args, 2));
}
void F_MergeColour(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // The amount is handed over as it comes, with no limit to 0 to 1 applied here.
    SValue_SetReal(result, double(Colour_Merge(NearS(argc, args, 0), NearS(argc, args, 1), S(argc, args, 2))));
}
void F_DrawSetBlendMode(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_SetBlendMode(Draw_ArgNearestS(argc, args, 0));
}
void F_DrawSetBlendModeExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_SetBlendModeExt(Draw_ArgNearestS(argc, args, 0), Draw_ArgNearestS(argc, args, 1));
}
void F_DrawSetColourWriteEnable(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_SetColourWriteEnable(Arg_Flag(argc, args, 0), Arg_Flag(argc, args, 1), Arg_Flag(argc, args, 2),
                            Arg_Flag(argc, args, 3));
}
void F_DrawSetAlphaTest(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_SetAlphaTest(Arg_Flag(argc, args, 0));
}
void F_DrawGetAlphaTest(SValue* result, CInstance*, CInstance*, int, SValue*) {
    SValue_SetReal(result, GR_GetAlphaTest() ? 1.0 : 0.0);
}
void F_DrawSetAlphaTestRef(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_SetAlphaTestRef(Near(argc, args, 0));
}
void F_DrawGetAlphaTestRef(SValue* result, CInstance*, CInstance*, int, SValue*) {
    // Passing through an unsigned type keeps the answer from being negative.
    SValue_SetReal(result, double(uint32_t(GR_GetAlphaTestRef())));
}
void F_DrawSetCirclePrecision(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_SetCirclePrecision(Draw_ArgNearestS(argc, args, 0));
}
void F_DrawClear(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // The top byte is forced to 255 whatever the script passed, so 0x0000FF clears with
    // 0xFF0000FF.
    GR_Clear(NearS(argc, args, 0) | 0xFF000000u);
}
void F_DrawClearAlpha(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // Unlike the plain clear, the top byte is left alone here, because alpha travels as its own
    // float.
    GR_ClearAlpha(NearS(argc, args, 0), S(argc, args, 1));
}

// ---------------------------------------------------------------------------
// Shapes

void F_DrawPoint(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Draw_Point(S(argc, args, 0), S(argc, args, 1));
}
void F_DrawPointColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // The point's colour is truncated, while lines and the other coloured shapes round theirs:
    // 255.7 is 255 here but would be 256 there.
    GR_Draw_PointColour(S(argc, args, 0), S(argc, args, 1), Trunc64(argc, args, 2));
}
void F_DrawLine(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Draw_Line(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3));
}
void F_DrawLineWidth(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Draw_LineWidth(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4));
}
void F_DrawLineColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Draw_LineColour(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), NearS(argc, args, 4),
                       NearS(argc, args, 5));
}
void F_DrawLineWidthColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Draw_LineWidthColour(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4),
                            NearS(argc, args, 5), NearS(argc, args, 6));
}
void F_DrawRectangle(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Draw_Rectangle(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), BoolHalf(argc, args, 4));
}
void F_DrawRectangleColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // Four colours follow the two corners, one argument each from 4 to 7, which pushes the flag to
    // index 8.
    GR_Draw_RectangleColour(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3),
                            NearS(argc, args, 4), NearS(argc, args, 5), NearS(argc, args, 6), NearS(argc, args, 7),
                            BoolHalf(argc, args, 8));
}
void F_DrawRoundRect(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // The corner size is fixed at 10 by 10, so the flag follows the rectangle directly at index 4.
    // The Ext variant takes the two sizes at 4 and 5 and finds its flag at 6.
    GR_Draw_RoundRect(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), 10, 10,
                      BoolHalf(argc, args, 4));
}
void F_DrawRoundRectExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Draw_RoundRect(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4),
                      S(argc, args, 5), BoolHalf(argc, args, 6));
}
void F_DrawRoundRectColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // Same fixed corners as the plain version; the two colours at 4 and 5 move the flag to 6, and
    // the Ext variant shifts all three by two.
    GR_Draw_RoundRectColour(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), 10, 10,
                            NearS(argc, args, 4), NearS(argc, args, 5), BoolHalf(argc, args, 6));
}
void F_DrawRoundRectColourExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Draw_RoundRectColour(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4),
                            S(argc, args, 5), NearS(argc, args, 6), NearS(argc, args, 7), BoolHalf(argc, args, 8));
}
void F_DrawTriangle(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Draw_Triangle(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4),
                     S(argc, args, 5), BoolHalf(argc, args, 6));
}
void F_DrawTriangleColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // Positions come first as three pairs, then one colour for each pair in the same order, then
    // the flag at index 9.
    GR_Draw_TriangleColour(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4),
                           S(argc, args, 5), NearS(argc, args, 6), NearS(argc, args, 7), NearS(argc, args, 8),
                           BoolHalf(argc, args, 9));
}
void F_DrawCircle(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Draw_Circle(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), BoolHalf(argc, args, 3));
}
void F_DrawCircleColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Draw_CircleColour(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), NearS(argc, args, 3),
                         NearS(argc, args, 4), BoolHalf(argc, args, 5));
}
void F_DrawEllipse(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Draw_Ellipse(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), BoolHalf(argc, args, 4));
}
void F_DrawEllipseColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Draw_EllipseColour(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), NearS(argc, args, 4),
                          NearS(argc, args, 5), BoolHalf(argc, args, 6));
}
void F_DrawArrow(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Draw_Arrow(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4));
}
void F_DrawButton(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Draw_Button(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), BoolHalf(argc, args, 4));
}
void F_DrawHealthBar(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // Read ahead of the call because both end colours are used twice: as they are, and to work out
    // the middle one.
    const uint32_t minColour = NearS(argc, args, 6), maxColour = NearS(argc, args, 7);
    // The script gives just the two end colours; the middle one is their merge at 0.5. That is why
    // this call passes one colour more than the script did.
    GR_Draw_HealthBar(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4),
                      NearS(argc, args, 5), minColour, Colour_Merge(minColour, maxColour, 0.5f), maxColour,
                      Draw_ArgNearestS(argc, args, 8), BoolHalf(argc, args, 9), BoolHalf(argc, args, 10));
}

void F_DrawPath(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    const CPath* path = Path_Get(Near(argc, args, 0));
    // An unknown path is reported as a non-fatal error and nothing is drawn; the return also keeps
    // the null pointer from the calls below.
    if (path == nullptr) {
        Code_ReportRuntimeError("Trying to drawn non-existing path.", false);
        return;
    }
    // With the flag set, the path is drawn with zero offsets and the position in arguments 1 and 2
    // is not read at all. Otherwise that position is passed on.
    if (Arg_FlagAtLeast(argc, args, 3))
        path->Draw(0, 0, true);
    else
        path->Draw(S(argc, args, 1), S(argc, args, 2), false);
}

// ---------------------------------------------------------------------------
// Free primitives

void F_DrawPrimitiveBegin(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // The -1 stands for no texture.
    GR_Prim_Begin(Draw_ArgNearestS(argc, args, 0), -1);
}
void F_DrawPrimitiveBeginTexture(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    const int kind = Near(argc, args, 0);
    // The count is tested before the argument is touched, since this reader is not given argc.
    // Without a second argument the texture is -1, as in the untextured begin.
    const int64_t texture = argc > 1 ? int64_t(Arg_GetIntOrPointer(args, 1)) : -1;
    GR_Prim_Begin(kind, texture);
}
void F_DrawVertex(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Prim_Vertex(S(argc, args, 0), S(argc, args, 1));
}
void F_DrawVertexColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // The colour is rounded to an integer, and the value after it stays a float.
    GR_Prim_VertexColour(S(argc, args, 0), S(argc, args, 1), NearS(argc, args, 2), S(argc, args, 3));
}
void F_DrawVertexTexture(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    GR_Prim_VertexTexture(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3));
}
void F_DrawVertexTextureColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // The position takes 0 and 1 and the texture coordinates 2 and 3, so the colour moves from
    // index 2, where F_DrawVertexColour has it, to 4.
    GR_Prim_VertexTextureColour(S(argc, args, 0), S(argc, args, 1), S(argc, args, 2), S(argc, args, 3),
                                NearS(argc, args, 4), S(argc, args, 5));
}
void F_DrawPrimitiveEnd(SValue*, CInstance*, CInstance*, int, SValue*) { GR_Prim_End(); }

// ---------------------------------------------------------------------------
// Switches

void F_DrawEnableDrawEvent(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // The check must come first, because args[0].real is read directly, with no reader to convert
    // another type or notice a missing argument. When it fails, the switch keeps its old setting.
    if (Arg_Check(argc, args, "r")) Game().run.drawEvents = args[0].real >= 0.5;
}
void F_DrawEnableSwfAA(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    if (Arg_Check(argc, args, "r")) g_VectorAntiAlias.on = args[0].real >= 0.5;
}
void F_DrawSetSwfAALevel(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    // The level is held within 0 to 1: 1.5 is stored as 1 and -2 as 0.
    if (Arg_Check(argc, args, "r")) g_VectorAntiAlias.level = std::clamp(float(args[0].real), 0.0f, 1.0f);
}
void F_DrawGetSwfAALevel(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
    // Any argument at all fails this check, and the result is then left unwritten.
    if (!Arg_CheckCount(argc, 0)) return;
    SValue_SetReal(result, double(g_VectorAntiAlias.level));
}
// ---------------------------------------------------------------------------
// Pixel reads: a room position through the view being drawn to a pixel of
// the render target.

void F_DrawGetPixelExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    int x = 0, y = 0;
    // The view being drawn decides the mapping, so the same room position can lead to another
    // pixel when a different view is current.
    GR_Window_RoomToPort(Game().run.viewCurrent, S(argc, args, 0), S(argc, args, 1), &x, &y);
    SValue_SetReal(result, double(GR_GetScreenPixel(x, y)));
}
void F_DrawGetPixel(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args) {
    // The extended read leaves its answer in result as a real, and the next line takes it from
    // there; it has to keep answering that way.
    F_DrawGetPixelExt(result, self, other, argc, args);
    // Keeps the low 24 bits, so 0xFF336699 becomes 0x336699. Going through 64 bits leaves room for
    // the full unsigned 32-bit value before the mask.
    SValue_SetReal(result, double(Real_Trunc64(result->real) & 0xFFFFFF));
}

void F_ShaderEnableCornerId(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    // Written before the check, so the script gets -1 whether or not the argument is accepted.
    SValue_SetReal(result, -1.0);
    // The comparison is strict: exactly 0.5 turns this off, whereas the draw-event and anti-alias
    // switches above count 0.5 as on.
    if (Arg_Check(argc, args, "r", {.prefix = "draw_enable_corner_id: "})) GR_CornerIdEnabled() = args[0].real > 0.5;
}
