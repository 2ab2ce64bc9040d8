// The builtin variables' view of the input state.
#include "world/input/IO_Variables.h"

#include "foundation/UTF8.h"
#include "graphics/Window_Mapping.h"
#include "world/services/Extension_Stages.h"
#include "world/input/IO_Main.h"
#include "world/run/Run_State.h"
#include "world/variables/Variable_OS.h"

// Pointer 0 in the room, through the window and view mappings.
float CInputVariableServices::MouseX() { return float(GR_Window_GetMouseX(0)); }
float CInputVariableServices::MouseY() { return float(GR_Window_GetMouseY(0)); }
int CInputVariableServices::MouseButton() { return IO_GetMouseButton(0); }
void CInputVariableServices::SetMouseButton(int button) { IO_SetMouseButton(button, 0); }
int CInputVariableServices::MouseLastButton() { return IO_GetLastButton(0); }
void CInputVariableServices::SetMouseLastButton(int button) { IO_SetLastButton(button, 0); }
int CInputVariableServices::KeyboardKey() { return IO_GetKey(); }
void CInputVariableServices::SetKeyboardKey(int key) { IO_SetKey(key); }
int CInputVariableServices::KeyboardLastKey() { return IO_GetLastKey(); }
void CInputVariableServices::SetKeyboardLastKey(int key) { IO_SetLastKey(key); }

std::string CInputVariableServices::KeyboardLastChar() {
    const auto c = uint16_t(IO_GetLastChar());
    if (c == 0) return std::string();
    char bytes[4] = {};
    char* p = bytes;
    UTF8_Encode(&p, c);
    return std::string(bytes, size_t(p - bytes));
}

void CInputVariableServices::SetKeyboardLastChar(char c) { IO_SetLastChar(c); }
std::string CInputVariableServices::KeyboardString() { return IO_GetKeyboardString(); }
void CInputVariableServices::SetKeyboardString(const std::string& utf8) { IO_SetKeyboardString(utf8.c_str()); }
double CInputVariableServices::IapData() { return g_IapData; }

double CInputVariableServices::FpsReal() { return g_Run.fpsReal; }
void CInputVariableServices::RegisterOSVariables() { Variable_RegisterOS(); }

IVariableServices* IO_VariableServices() {
    static CInputVariableServices services;
    return &services;
}
