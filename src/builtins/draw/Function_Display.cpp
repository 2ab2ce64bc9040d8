// The display and screen-capture builtins of the "Graphic.." group.
#include "builtins/draw/Function_Display.h"

#include <algorithm>

#include "foundation/MemoryManager.h"
#include "graphics/Bitmap32.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Window_Mapping.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

namespace {

// Modes, cursor positions and capture rectangles are read through this rounding; the display reset
// below truncates its arguments instead.
int Near(int argc, const SValue* args, int i) { return Arg_Round(argc, args, i); }
void Answer(SValue* result, double value) { SValue_SetReal(result, value); }

// A mode change answers whether the system took it; the device is reset
// either way.
void AnswerModeChange(SValue* result, bool accepted) {
    Answer(result, accepted ? 1 : 0);
    GR_D3D_Reset();
}

// Saves (x, y, width, height) of the screen, clipped to the back buffer, as
// a PNG file.
void SaveScreen(int argc, const SValue* args, int x, int y, int width, int height) {
    // A first argument that is not a string becomes an empty name, so it ends in the same report
    // as an empty string; a null text is caught there too.
    const char* name = Arg_IsString(argc, args, 0) ? Arg_Text(argc, args, 0) : "";
    if (name == nullptr || name[0] == '\0') {
        Code_ReportRuntimeError("Trying to save screen to empty image file name.", false);
        return;
    }
    const int bufferWidth = GR_GraphicsDevice().screenWidth, bufferHeight = GR_GraphicsDevice().screenHeight;
    // The size must shrink before the origin is zeroed: x = -20 with width 100 becomes x = 0 with
    // width 80, which keeps the right edge in place.
    if (x < 0) width += x, x = 0;
    if (y < 0) height += y, y = 0;
    // On an 800 pixel wide buffer, x = 700 with width 200 is cut to 100. An x of 900 gives a
    // negative width, and the test below then returns without a file or a report.
    width = std::min(width, bufferWidth - x);
    height = std::min(height, bufferHeight - y);
    if (width < 1 || height < 1) return;
    // Width and height go in by address, so the steps below use whatever size the read leaves in
    // them.
    uint32_t* pixels = GR_D3D_ReadScreenPixels(bufferWidth, bufferHeight, x, y, &width, &height);
    if (pixels == nullptr) return;
    // PNG stores red first and carries alpha, so both are put right in the pixels before they are
    // written.
    Graphics_SwapRedBlue(pixels, width, height);
    Graphics_FillAlpha(pixels, width, height);
    write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), width, height);
    // The pixel block belongs to this function once the read succeeds, so it is released here
    // after the file is written.
    MEM_FREE(pixels);
}

}  // namespace

WF_BUILTIN(F_DisplayGetWidth) { Answer(result, GR_D3D_GetDisplayWidth()); }
WF_BUILTIN(F_DisplayGetHeight) { Answer(result, GR_D3D_GetDisplayHeight()); }
WF_BUILTIN(F_DisplayGetColourDepth) { Answer(result, GR_D3D_GetDisplayColourDepth()); }
WF_BUILTIN(F_DisplayGetFrequency) { Answer(result, GR_D3D_GetDisplayFrequency()); }
// A constant answer; the device is not asked.
WF_BUILTIN(F_DisplayGetOrientation) { Answer(result, 0); }

WF_BUILTIN(F_DisplaySetSize) {
    AnswerModeChange(result, GR_D3D_SetDisplaySize(Near(argc, args, 0), Near(argc, args, 1)));
}
WF_BUILTIN(F_DisplaySetColourDepth) { AnswerModeChange(result, GR_D3D_SetDisplayColourDepth(Near(argc, args, 0))); }
WF_BUILTIN(F_DisplaySetFrequency) { AnswerModeChange(result, GR_D3D_SetDisplayFrequency(Near(argc, args, 0))); }
// (width, height, frequency, bits)
WF_BUILTIN(F_DisplaySetAll) {
    AnswerModeChange(result, GR_D3D_SetDisplayMode(Near(argc, args, 0), Near(argc, args, 1), Near(argc, args, 2),
                                                   Near(argc, args, 3)));
}
WF_BUILTIN(F_DisplayTestAll) {
    Answer(result,
           GR_D3D_TestDisplayMode(Near(argc, args, 0), Near(argc, args, 1), Near(argc, args, 2), Near(argc, args, 3))
               ? 1
               : 0);
}

// (anti-alias level, vertical sync): taken at the reset of the next frame.
WF_BUILTIN(F_DisplayReset) {
    // Just the low byte of the level is kept, so 260 asks for 4.
    GR_D3D_SetMultisample(Arg_Trunc(argc, args, 0) & 0xFF);
    // Truncation comes before the comparison, so 0.9 counts as off, as do zero and negative
    // values.
    GR_D3D_SetVsync(Arg_Trunc(argc, args, 1) > 0);
    g_WindowMapServices->SetDisplayChangeCountdown(1);
}

WF_BUILTIN(F_DisplayMouseGetX) { Answer(result, GR_D3D_GetCursorX()); }
WF_BUILTIN(F_DisplayMouseGetY) { Answer(result, GR_D3D_GetCursorY()); }
WF_BUILTIN(F_DisplayMouseSet) { GR_D3D_SetCursor(Near(argc, args, 0), Near(argc, args, 1)); }

WF_BUILTIN(F_ScreenSave) {
    SaveScreen(argc, args, 0, 0, GR_GraphicsDevice().screenWidth, GR_GraphicsDevice().screenHeight);
}
WF_BUILTIN(F_ScreenSavePart) {
    // The file name stays at argument 0, so the rectangle starts at index 1.
    SaveScreen(argc, args, Near(argc, args, 1), Near(argc, args, 2), Near(argc, args, 3), Near(argc, args, 4));
}
