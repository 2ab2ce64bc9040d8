// The window builtins of the "Graphic.." group over the window services of
// the graphics layer.
#include "builtins/draw/Function_Window.h"

#include <vector>

#include "builtins/draw/Graphics_RealArray.h"
#include "graphics/Window_Calls.h"
#include "graphics/Window_Mapping.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

namespace {

// Positions, sizes, colours and view numbers are rounded through here. The minimum and maximum
// sizes below are truncated instead.
int Near(int argc, const SValue* args, int i) { return Arg_Round(argc, args, i); }
void Answer(SValue* result, double value) { SValue_SetReal(result, value); }

}  // namespace

WF_BUILTIN(F_WindowSetFullscreen) { GR_Window_SetFullscreen(Arg_FlagAtLeast(argc, args, 0)); }
WF_BUILTIN(F_WindowGetFullscreen) { Answer(result, GR_Window_GetFullscreen() ? 1 : 0); }

WF_BUILTIN(F_WindowSetCaption) {
    // The type is tested before the text is fetched, so a number is refused and not turned into a
    // caption. The window keeps its old caption in that case.
    if (!Arg_IsString(argc, args, 0)) {
        Code_ReportRuntimeError("Illegal argument type, expected a string", false);
        return;
    }
    GR_Window_SetCaption(Arg_Text(argc, args, 0));
}
WF_BUILTIN(F_WindowGetCaption) {
    const char* caption = GR_Window_GetCaption();
    // A null caption is answered as an empty string, so scripts get a string in either case.
    SValue_SetString(result, caption != nullptr ? caption : "");
}

WF_BUILTIN(F_WindowSetCursor) { GR_Window_SetCursor(Near(argc, args, 0)); }
WF_BUILTIN(F_WindowGetCursor) { Answer(result, GR_Window_GetCursor()); }
// Goes through a signed int first, so a negative number wraps to a large unsigned one, -1 becoming
// 0xFFFFFFFF.
WF_BUILTIN(F_WindowSetColour) { GR_Window_SetColour(uint32_t(Near(argc, args, 0))); }
WF_BUILTIN(F_WindowGetColour) { Answer(result, GR_Window_GetColour()); }

// The four limits cut the fraction off: 640.9 is a limit of 640, while F_WindowSetSize would round
// the same number to 641.
WF_BUILTIN(F_WindowSetMinWidth) { GR_Window_SetMinWidth(Arg_Trunc(argc, args, 0)); }
WF_BUILTIN(F_WindowSetMaxWidth) { GR_Window_SetMaxWidth(Arg_Trunc(argc, args, 0)); }
WF_BUILTIN(F_WindowSetMinHeight) { GR_Window_SetMinHeight(Arg_Trunc(argc, args, 0)); }
WF_BUILTIN(F_WindowSetMaxHeight) { GR_Window_SetMaxHeight(Arg_Trunc(argc, args, 0)); }

WF_BUILTIN(F_WindowSetPosition) { GR_Window_SetPosition(Near(argc, args, 0), Near(argc, args, 1)); }
WF_BUILTIN(F_WindowSetSize) { GR_Window_SetSize(Near(argc, args, 0), Near(argc, args, 1)); }
// Passes all four values in one call, in the order of the script's arguments, so position and size
// need not be set one after the other.
WF_BUILTIN(F_WindowSetRectangle) {
    GR_Window_SetRectangle(Near(argc, args, 0), Near(argc, args, 1), Near(argc, args, 2), Near(argc, args, 3));
}
WF_BUILTIN(F_WindowCenter) { GR_Window_Center(); }
WF_BUILTIN(F_WindowGetX) { Answer(result, GR_Window_GetX()); }
WF_BUILTIN(F_WindowGetY) { Answer(result, GR_Window_GetY()); }
// Width and height are those of the client area, which leaves out the window's borders and title
// bar.
WF_BUILTIN(F_WindowGetWidth) { Answer(result, GR_Window_GetClientWidth()); }
WF_BUILTIN(F_WindowGetHeight) { Answer(result, GR_Window_GetClientHeight()); }

// One row of 8 reals per display.
WF_BUILTIN(F_WindowGetVisibleRects) {
    // The four arguments stay unrounded doubles, unlike those of the position and size setters.
    const std::vector<double> values = GR_Window_GetVisibleRects(Arg_Real(argc, args, 0), Arg_Real(argc, args, 1),
                                                                 Arg_Real(argc, args, 2), Arg_Real(argc, args, 3));
    // The rows are laid end to end in one flat array, so its length is a multiple of 8: two
    // displays give 16 values, the second starting at index 8.
    Graphics_MakeRealArray(result, values.data(), int(values.size()));
}

WF_BUILTIN(F_WindowMouseGetX) { Answer(result, GR_Window_RawMouseX()); }
WF_BUILTIN(F_WindowMouseGetY) { Answer(result, GR_Window_RawMouseY()); }
WF_BUILTIN(F_WindowMouseSet) { GR_Window_SetMousePosition(Near(argc, args, 0), Near(argc, args, 1)); }
// Argument 0 is the number handed to the per-view lookup. The "Views" pair below takes no argument
// and passes a fixed 0 to a different call.
WF_BUILTIN(F_WindowViewMouseGetX) { Answer(result, GR_Window_ViewMouseX(Near(argc, args, 0))); }
WF_BUILTIN(F_WindowViewMouseGetY) { Answer(result, GR_Window_ViewMouseY(Near(argc, args, 0))); }
WF_BUILTIN(F_WindowViewsMouseGetX) { Answer(result, GR_Window_GetMouseX(0)); }
WF_BUILTIN(F_WindowViewsMouseGetY) { Answer(result, GR_Window_GetMouseY(0)); }

// The window settings this platform keeps fixed.
WF_BUILTIN(F_WindowAnswerOne) { Answer(result, 1); }
WF_BUILTIN(F_WindowAnswerZero) { Answer(result, 0); }
// Reads no argument and leaves result as it was, so a script may call it with whatever the setting
// would take.
WF_BUILTIN(F_WindowNoEffect) {}
