// The gamepads: four pad records with analog button and axis values, polled
// once a step from the input update, connected and lost as the system
// reports them (each change an asynchronous system event for game code).
#pragma once

#include <cstdint>
#include <string>

enum : int { GAMEPAD_BUTTONS = 16, GAMEPAD_AXES = 4, GAMEPAD_SLOTS = 4 };

// Index flags: 0x1000 reads an axis as a button (0x2000 its negative
// direction) or a button's value as an axis; 0x8000 flips an axis's sign.
enum : int { GAMEPAD_CROSS = 0x1000, GAMEPAD_NEGATIVE = 0x2000, GAMEPAD_FLIP = 0x8000 };

class CGamepadDevice {
public:
    CGamepadDevice(int buttons, int axes);

    int ButtonCount() const { return m_connected ? m_buttonCount : 0; }
    int AxisCount() const { return m_connected ? m_axisCount : 0; }
    bool ButtonDown(int index) const;
    bool ButtonPressed(int index) const;
    bool ButtonReleased(int index) const;
    float ButtonValue(int index) const;
    float AxisValue(int index) const;
    void SetVibration(float left, float right);
    void SetConnected(bool state);
    void SetDescription(const char* text);
    void SetColour(int colour) {}
    bool Connected() const { return m_connected; }
    const std::string& Description() const { return m_description; }
    // A new reading: the current values become the previous ones.
    void Take(const float* buttons, const float* axes);

    float m_threshold = 0.5f;
    float m_deadzone = 0.0f;
    float m_vibrationLeft = 0.0f, m_vibrationRight = 0.0f;

private:
    // The value of an index read as a button (an axis direction for the
    // cross form), from the current or the previous arrays.
    float Reading(int index, bool previous) const;

    bool m_connected = false;
    int m_buttonCount, m_axisCount;
    float m_buttons[GAMEPAD_BUTTONS] = {}, m_previousButtons[GAMEPAD_BUTTONS] = {};
    float m_axes[GAMEPAD_AXES] = {}, m_previousAxes[GAMEPAD_AXES] = {};
    std::string m_description;
};

void GamePad_Init();
void GamePad_Quit();
bool GamePad_IsSupported();
void GamePad_WarnUnsupported();
int GamePad_Count();
// The pad of a slot; null outside the table.
CGamepadDevice* GamePad_Get(int index);
int GamePad_ButtonIndex(int code);
int GamePad_AxisIndex(int code);
void GamePad_PollConnections();
void GamePad_Update();
