// The gamepad records and their polling over the platform's pads.
#include "world/input/Gamepad_Class.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ds/DS_Pools.h"
#include "foundation/Console.h"
#include "gamedata/GameData_File.h"
#include "platform/input/Pad_Devices.h"
#include "world/async/Async_Requests.h"
#include "world/input/Input_State.h"

namespace {

// Turns platform pad readings into button and axis values that can be compared with the reading
// before. GamePad_Init has to run first, as it starts the platform side and creates the records
// both polls walk. A pad becomes connected in GamePad_PollConnections, while GamePad_Update reads
// the connected pads, hands their scaled values to Take and sends the stored vibration out. Either
// poll can lose a pad, which clears its values and queues an event. The value queries work from
// the stored arrays and never reach the platform.
SGamepadSet& Pads() { return Input().gamepads; }

// When either condition fails, both polls return at once and leave the records as they are.
bool PollingAllowed() { return Pads().supported && (GameData().header.featureMask & 4u) != 0; }

const char* DescriptionOf(int kind) {
    switch (kind) {
        case 1: return "Xbox 360 Controller (XInput STANDARD GAMEPAD)";
        case 2: return "Xbox 360 Controller (XInput WHEEL)";
        case 3: return "Xbox 360 Controller (XInput ARCADE STICK)";
        case 4: return "Xbox 360 Controller (XInput FLIGHT STICK)";
        case 5: return "Xbox 360 Controller (XInput DANCE PAD)";
        case 6: return "Xbox 360 Controller (XInput GUITAR)";
        case 8: return "Xbox 360 Controller (XInput DRUM KIT)";
        // Null makes the connection poll keep the record's present description, which Lose has
        // emptied if the pad was lost before.
        default: return nullptr;
    }
}

int IndexOf(const CGamepadDevice* pad) {
    SGamepadSet& set = Pads();
    for (size_t i = 0; i < set.pads.size(); ++i)
        if (set.pads[i].get() == pad) return int(i);
    return -1;
}

void Lose(CGamepadDevice& pad) {
    pad.SetDescription("");
    pad.SetConnected(false);
}

}  // namespace

// Larger counts are cut to the array sizes, because Take copies that many floats into the fixed
// arrays.
CGamepadDevice::CGamepadDevice(int buttons, int axes)
    : m_buttonCount(buttons < GAMEPAD_BUTTONS ? buttons : GAMEPAD_BUTTONS),
      m_axisCount(axes < GAMEPAD_AXES ? axes : GAMEPAD_AXES) {}

float CGamepadDevice::Reading(int index, bool previous) const {
    const float* buttons = previous ? m_previousButtons : m_buttons;
    const float* axes = previous ? m_previousAxes : m_axes;
    if (index < 0) return 0.0f;
    if ((index & GAMEPAD_CROSS) == 0) return index < m_buttonCount ? buttons[index] : 0.0f;
    // The low 12 bits name the axis: 0x3001 is axis 1 in its negative direction, so with a
    // deadzone of 0.2 a value of -0.7 reads as 0.7.
    const int axis = index & 0xfff;
    if (axis >= m_axisCount) return 0.0f;
    const float v = axes[axis];
    if ((index & GAMEPAD_NEGATIVE) != 0) return v < -m_deadzone ? std::fabs(v) : 0.0f;
    return v > -m_deadzone ? v : 0.0f;
}

// A plain index past the buttons is refused here, since Reading gives 0 for it and that would
// count as down at a threshold of 0.
bool CGamepadDevice::ButtonDown(int index) const {
    if (index < 0 || ((index & GAMEPAD_CROSS) == 0 && index >= m_buttonCount)) return false;
    return Reading(index, false) >= m_threshold;
}

// A press is a crossing between two readings: at threshold 0.5, 0.3 followed by 0.6 is pressed,
// and 0.6 followed by 0.3 is released.
bool CGamepadDevice::ButtonPressed(int index) const {
    if (index < 0 || ((index & GAMEPAD_CROSS) == 0 && index >= m_buttonCount)) return false;
    return Reading(index, false) >= m_threshold && Reading(index, true) < m_threshold;
}

bool CGamepadDevice::ButtonReleased(int index) const {
    if (index < 0 || ((index & GAMEPAD_CROSS) == 0 && index >= m_buttonCount)) return false;
    return Reading(index, false) < m_threshold && Reading(index, true) >= m_threshold;
}

float CGamepadDevice::ButtonValue(int index) const { return Reading(index, false); }

float CGamepadDevice::AxisValue(int index) const {
    if (index < 0) return 0.0f;
    if ((index & GAMEPAD_CROSS) != 0) {
        const int button = index & 0xfff;
        return button < m_buttonCount ? m_buttons[button] : 0.0f;
    }
    const bool flip = (index & GAMEPAD_FLIP) != 0;
    // Any other flag left in the index makes it larger than the axis count, so it reads as 0.
    const int axis = index & ~GAMEPAD_FLIP;
    if (axis >= m_axisCount) return 0.0f;
    float v = m_axes[axis];
    if (m_deadzone > 0.0f) {
        const float magnitude = std::fabs(v);
        // Rescales what lies beyond the deadzone so that values start at 0 at its edge: with a
        // deadzone of 0.2, -0.6 becomes -(0.4 / 0.8) = -0.5.
        v = magnitude < m_deadzone ? 0.0f : std::copysign((magnitude - m_deadzone) / (1.0f - m_deadzone), v);
    }
    return flip ? -v : v;
}

void CGamepadDevice::SetVibration(float left, float right) {
    auto clamp = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    m_vibrationLeft = clamp(left);
    m_vibrationRight = clamp(right);
}

void CGamepadDevice::SetConnected(bool state) {
    // The event is queued on a change only, so setting the same state again stays silent.
    if (state != m_connected) {
        const SDSPair pairs[] = {
            {"event_type", 0, state ? "gamepad discovered" : "gamepad lost"},
            {"pad_index", double(IndexOf(this)), nullptr},
        };
        Async_QueueMapEvent(DS_CreateMapFromPairArray(2, pairs), ASYNC_EVENT_SYSTEM);
    }
    m_connected = state;
    // The previous values are cleared too, so at a positive threshold a button held when the pad
    // was lost does not report a release afterwards.
    if (!state) {
        std::memset(m_buttons, 0, sizeof m_buttons);
        std::memset(m_previousButtons, 0, sizeof m_previousButtons);
        std::memset(m_axes, 0, sizeof m_axes);
        std::memset(m_previousAxes, 0, sizeof m_previousAxes);
    }
}

void CGamepadDevice::SetDescription(const char* text) {
    if (text == nullptr) text = "";
    if (m_description != text) m_description.assign(text, strnlen(text, 511));
}

void CGamepadDevice::Take(const float* buttons, const float* axes) {
    // The old values must be saved before the new ones are copied in, or both arrays would hold
    // the same reading and no press or release would show.
    std::memcpy(m_previousButtons, m_buttons, sizeof m_buttons);
    std::memcpy(m_previousAxes, m_axes, sizeof m_axes);
    std::memcpy(m_buttons, buttons, sizeof(float) * size_t(m_buttonCount));
    std::memcpy(m_axes, axes, sizeof(float) * size_t(m_axisCount));
}

void GamePad_Init() {
    SGamepadSet& set = Pads();
    set.supported = Pad_Start();
    // Destroys the old records, so pointers obtained from GamePad_Get do not outlive this call or
    // GamePad_Quit.
    set.pads.clear();
    for (int i = 0; i < GAMEPAD_SLOTS; ++i) set.pads.push_back(std::make_unique<CGamepadDevice>(16, 4));
    // Comes after the loop so that each record is in the set when its discovery event looks up its
    // slot number.
    GamePad_PollConnections();
}

void GamePad_Quit() {
    Pads().pads.clear();
    Pad_CloseAll();
}

bool GamePad_IsSupported() { return Pads().supported; }

void GamePad_WarnUnsupported() {
    SGamepadSet& set = Pads();
    if (set.supported || set.warned) return;
    set.warned = true;
    DebugConsole->Output("!!!!! xinput1_3.dll not found. Gamepad support disabled\n");
}

int GamePad_Count() { return int(Pads().pads.size()); }

CGamepadDevice* GamePad_Get(int index) {
    SGamepadSet& set = Pads();
    return index >= 0 && index < int(set.pads.size()) ? set.pads[size_t(index)].get() : nullptr;
}

// Codes below 0x8000, the cross forms among them, pass through unchanged. 0x8001 gives button 12
// and 0x8007 gives 10, the left trigger's place; a code past 0x8010 gives 0.
int GamePad_ButtonIndex(int code) {
    static constexpr int kButtons[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    if (code < 0x8000) return code;
    return code >= 0x8001 && code <= 0x8010 ? kButtons[code - 0x8001] : 0;
}

int GamePad_AxisIndex(int code) {
    if (code < 0x8000) return code;
    switch (code) {
        case 0x8011: return 0;
        // The flip flag makes AxisValue negate the result: a stored 0.5 on axis 1 is returned as
        // -0.5 when no deadzone is set.
        case 0x8012: return 1 | GAMEPAD_FLIP;
        case 0x8013: return 2;
        case 0x8014: return 3 | GAMEPAD_FLIP;
        default: return 0;
    }
}

void GamePad_PollConnections() {
    SGamepadSet& set = Pads();
    if (!PollingAllowed()) return;
    Pad_OpenNew();
    for (int i = 0; i < int(set.pads.size()) && i < PAD_SLOTS; ++i) {
        CGamepadDevice& pad = *set.pads[size_t(i)];
        SPadReading reading;
        if (!Pad_Read(i, &reading)) {
            if (pad.Connected()) Lose(pad);
            continue;
        }
        if (pad.Connected()) continue;
        pad.SetConnected(true);
        if (const char* description = DescriptionOf(Pad_Kind(i))) pad.SetDescription(description);
    }
}

void GamePad_Update() {
    SGamepadSet& set = Pads();
    if (!PollingAllowed()) return;
    for (int i = 0; i < int(set.pads.size()) && i < PAD_SLOTS; ++i) {
        CGamepadDevice& pad = *set.pads[size_t(i)];
        if (!pad.Connected()) continue;
        SPadReading r;
        if (!Pad_Read(i, &r)) {
            Lose(pad);
            continue;
        }
        float buttons[GAMEPAD_BUTTONS];
        for (int b = 0; b < GAMEPAD_BUTTONS; ++b) buttons[b] = (r.buttons >> b) & 1u ? 1.0f : 0.0f;
        // The triggers replace whatever bits 10 and 11 gave. A raw 128 becomes 0.5, just enough to
        // count as down at the default threshold.
        buttons[10] = float(r.leftTrigger) / 256.0f;
        buttons[11] = float(r.rightTrigger) / 256.0f;
        float axes[GAMEPAD_AXES];
        for (int a = 0; a < GAMEPAD_AXES; ++a) axes[a] = float(r.thumbs[a]) / 32768.0f;
        pad.Take(buttons, axes);
        // Sent at each update of a connected pad. SetVibration keeps the strengths within 0 to 1,
        // so the product fits 16 bits: 0.5 gives 32767.
        Pad_Rumble(i, uint16_t(pad.m_vibrationLeft * 65535.0f), uint16_t(pad.m_vibrationRight * 65535.0f));
    }
}
