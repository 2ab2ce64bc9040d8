// The window builtins of the "Graphic.." group over the window services of
// the graphics layer.
#include "builtins/draw/Function_Window.h"

#include <vector>

#include "builtins/draw/Graphics_RealArray.h"
#include "graphics/Window_Calls.h"
#include "graphics/Window_Mapping.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

#define WF_BUILTIN(name) void F_##name(SValue* result, CGameInstance*, CGameInstance*, int argc, SValue* args)

namespace {

int Near(int argc, const SValue* args, int i) { return Arg_Round(argc, args, i); }
void Answer(SValue* result, double value) { SValue_SetReal(result, value); }

}  // namespace

WF_BUILTIN(WindowSetFullscreen) { GR_Window_SetFullscreen(Arg_Real(argc, args, 0) >= 0.5); }
WF_BUILTIN(WindowGetFullscreen) { Answer(result, GR_Window_GetFullscreen() ? 1 : 0); }

WF_BUILTIN(WindowSetCaption) {
    if (!Arg_IsString(argc, args, 0)) {
        Code_ReportRuntimeError("Illegal argument type, expected a string", false);
        return;
    }
    GR_Window_SetCaption(Arg_Text(argc, args, 0));
}
WF_BUILTIN(WindowGetCaption) {
    const char* caption = GR_Window_GetCaption();
    SValue_SetString(result, caption != nullptr ? caption : "");
}

WF_BUILTIN(WindowSetCursor) { GR_Window_SetCursor(Near(argc, args, 0)); }
WF_BUILTIN(WindowGetCursor) { Answer(result, GR_Window_GetCursor()); }
WF_BUILTIN(WindowSetColour) { GR_Window_SetColour(uint32_t(Near(argc, args, 0))); }
WF_BUILTIN(WindowGetColour) { Answer(result, GR_Window_GetColour()); }

WF_BUILTIN(WindowSetMinWidth) { GR_Window_SetMinWidth(Arg_Trunc(argc, args, 0)); }
WF_BUILTIN(WindowSetMaxWidth) { GR_Window_SetMaxWidth(Arg_Trunc(argc, args, 0)); }
WF_BUILTIN(WindowSetMinHeight) { GR_Window_SetMinHeight(Arg_Trunc(argc, args, 0)); }
WF_BUILTIN(WindowSetMaxHeight) { GR_Window_SetMaxHeight(Arg_Trunc(argc, args, 0)); }

WF_BUILTIN(WindowSetPosition) { GR_Window_SetPosition(Near(argc, args, 0), Near(argc, args, 1)); }
WF_BUILTIN(WindowSetSize) { GR_Window_SetSize(Near(argc, args, 0), Near(argc, args, 1)); }
WF_BUILTIN(WindowSetRectangle) {
    GR_Window_SetRectangle(Near(argc, args, 0), Near(argc, args, 1), Near(argc, args, 2), Near(argc, args, 3));
}
WF_BUILTIN(WindowCenter) { GR_Window_Center(); }
WF_BUILTIN(WindowGetX) { Answer(result, GR_Window_GetX()); }
WF_BUILTIN(WindowGetY) { Answer(result, GR_Window_GetY()); }
WF_BUILTIN(WindowGetWidth) { Answer(result, GR_Window_GetClientWidth()); }
WF_BUILTIN(WindowGetHeight) { Answer(result, GR_Window_GetClientHeight()); }

// One row of 8 reals per display.
WF_BUILTIN(WindowGetVisibleRects) {
    const std::vector<double> values = GR_Window_GetVisibleRects(Arg_Real(argc, args, 0), Arg_Real(argc, args, 1),
                                                                 Arg_Real(argc, args, 2), Arg_Real(argc, args, 3));
    Graphics_MakeRealArray(result, values.data(), int(values.size()));
}

WF_BUILTIN(WindowMouseGetX) { Answer(result, GR_Window_RawMouseX()); }
WF_BUILTIN(WindowMouseGetY) { Answer(result, GR_Window_RawMouseY()); }
WF_BUILTIN(WindowMouseSet) { GR_Window_SetMousePosition(Near(argc, args, 0), Near(argc, args, 1)); }
WF_BUILTIN(WindowViewMouseGetX) { Answer(result, GR_Window_ViewMouseX(Near(argc, args, 0))); }
WF_BUILTIN(WindowViewMouseGetY) { Answer(result, GR_Window_ViewMouseY(Near(argc, args, 0))); }
WF_BUILTIN(WindowViewsMouseGetX) { Answer(result, GR_Window_GetMouseX(0)); }
WF_BUILTIN(WindowViewsMouseGetY) { Answer(result, GR_Window_GetMouseY(0)); }

// The window settings this platform keeps fixed.
WF_BUILTIN(WindowAnswerOne) { Answer(result, 1); }
WF_BUILTIN(WindowAnswerZero) { Answer(result, 0); }
WF_BUILTIN(WindowNoEffect) {}
