// The builtin variables: the instance group (x, speed, alarm, ...) and the
// global group (room, score, view_xview, argument0, ...), registered in a
// fixed order so that a variable's id is its position in the table, and
// what they read of the parts of the system above the world.
#pragma once

#include <string>

#include "foundation/Service.h"

class CGameInstance;
struct SValue;

// Clears the table and registers the instance group, then the global group
// (whose last step registers the operating-system variables through
// g_VariableServices). Run by every pass's pre-initialisation.
void Variable_BuiltIn_Init();
void Variable_BuiltIn_InitInstance();
void Variable_BuiltIn_InitGlobal();

// Prints the working folder of the game file once per process (the
// `working_directory` text itself is kept by the save-area layer).
void Variable_InitWorkingDirectory(const char* gamePath);

// What the variables read of the input, the date settings, the operating
// system's variables and the physics bodies, which live above the world.
// The null implementation has zero-valued input, local time, no operating-
// system variables and no physics bodies (so every physics variable fails).
class IVariableServices {
public:
    virtual ~IVariableServices() = default;
    // Input (keyboard and mouse of device 0). Setters get values already
    // checked by the variable (button 1..3, key below 256, at most 1024
    // characters of text).
    virtual float MouseX() { return 0; }
    virtual float MouseY() { return 0; }
    virtual int MouseButton() { return 0; }
    virtual void SetMouseButton(int button) {}
    virtual int MouseLastButton() { return 0; }
    virtual void SetMouseLastButton(int button) {}
    virtual int KeyboardKey() { return 0; }
    virtual void SetKeyboardKey(int key) {}
    virtual int KeyboardLastKey() { return 0; }
    virtual void SetKeyboardLastKey(int key) {}
    virtual std::string KeyboardLastChar() { return std::string(); }
    virtual void SetKeyboardLastChar(char c) {}
    virtual std::string KeyboardString() { return std::string(); }
    virtual void SetKeyboardString(const std::string& utf8) {}
    // The id the in-app purchase layer gives its events (iap_data).
    virtual double IapData() { return -1; }
    // The measured frame rate of the last frame (fps_real).
    virtual double FpsReal() { return 0; }
    // Registers os_type, os_device, os_version, os_browser, browser_width
    // and browser_height (the last step of the global group).
    virtual void RegisterOSVariables() {}
};
extern TService<IVariableServices> g_VariableServices;
