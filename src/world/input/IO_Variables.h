// The input half of what the builtin variables read (mouse_x, keyboard_key,
// keyboard_string, ...): the step's input state. Installed at start-up;
// a later implementation of the rest of IVariableServices derives from it.
#pragma once

#include "world/variables/Variable_BuiltIn.h"

class CInputVariableServices : public IVariableServices {
public:
    float MouseX() override;
    float MouseY() override;
    int MouseButton() override;
    void SetMouseButton(int button) override;
    int MouseLastButton() override;
    void SetMouseLastButton(int button) override;
    int KeyboardKey() override;
    void SetKeyboardKey(int key) override;
    int KeyboardLastKey() override;
    void SetKeyboardLastKey(int key) override;
    std::string KeyboardLastChar() override;
    void SetKeyboardLastChar(char c) override;
    std::string KeyboardString() override;
    void SetKeyboardString(const std::string& utf8) override;
    double FpsReal() override;
    void RegisterOSVariables() override;
    // Not input, but read through the same service until the rest moves here.
    double IapData() override;
};

IVariableServices* IO_VariableServices();
