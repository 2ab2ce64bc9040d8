// The keyboard, mouse and joystick stages of the step.
#include "world/run/Run_InputStages.h"

#include <cstdint>
#include <vector>

#include "graphics/Window_Mapping.h"
#include "platform/input/Pad_Devices.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/events/Event_Visit.h"
#include "world/input/IO_Main.h"
#include "world/instances/Collision_Tests.h"
#include "world/instances/Instance_Table.h"
#include "world/instances/World_Instance.h"
#include "world/objects/Object_EventLists.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"
#include "world/run/Game.h"

namespace {

// Turns the step's keyboard, mouse and joystick state into events on the instances listed for
// them. Each stage polls its device, maps what it finds to a subtype number and hands that to the
// listed-event runner; mouse events either go to every listed instance or only to those under the
// pointer. HandleMouse stores the pointer position in the game first, because the hit test reads
// it from there. Joystick presence lives in the game's flag word, which also carries the request
// for a new detection.
enum : unsigned { JOYSTICK_DETECT_DUE = 1u << 16 };

void RunListed(int type, int subtype) { Event_RunListedWhere(type, subtype, SEveryInstance{}); }

// Over the mouse the mouse stage read into the game.
bool MouseOver(CGameInstance* instance) {
    const SCollisionPose pose = Collision_PoseOf(*instance);
    return Collision_Point(pose, float(Game().mouseX), float(Game().mouseY), true);
}

void Run_MouseEvent(int subtype) { Event_RunListedWhere(EVENT_MOUSE, subtype, MouseOver); }
void Run_GlobalMouseEvent(int subtype) { RunListed(EVENT_MOUSE, subtype); }

// Works in two passes: the first updates the state of each instance listed for either subtype, the
// second runs the events, so an event that moves an instance cannot alter another's result in this
// step.
void Run_MouseEnterLeaveEvents() {
    const uint64_t stamp = Event_NewPassStamp();
    for (int subtype : {10, 11}) {
        Event_VisitListed(EVENT_MOUSE, subtype, stamp, [&](CGameInstance* instance) {
            if (instance->i_stamp >= stamp) return;  // updated already (in both lists)
            // A second update would compare the new state with itself and lose the change: 13
            // would become 1.
            instance->i_stamp = stamp;
            const uint32_t now = MouseOver(instance) ? 1u : 2u;
            // The low two bits hold 1 for over or 2 for not over, the next two the bits that
            // differ from last time. Going from 2 to 1 gives 1 + 4 * 3 = 13, which passes the
            // enter test (13 & 5 = 5); staying over gives 1, which passes neither.
            instance->i_mousestate = now + 4u * (now ^ (instance->i_mousestate & 3u));
        });
    }
    Event_RunListedWhere(EVENT_MOUSE, 10, [](CGameInstance* i) { return (i->i_mousestate & 5u) == 5u; });
    Event_RunListedWhere(EVENT_MOUSE, 11, [](CGameInstance* i) { return (i->i_mousestate & 10u) == 10u; });
}

// One joystick's direction and button subtypes.
void JoystickEvents(int joystick, int firstDirection, int firstButton) {
    SJoystickReading r;
    if (!Joystick_Read(joystick, &r)) return;
    // Values from 20000 to 44000 count as centred. The axes are tested separately, so a diagonal
    // runs two direction events.
    if (r.axes[0] < 20000) Run_GlobalMouseEvent(firstDirection);
    if (r.axes[0] > 44000) Run_GlobalMouseEvent(firstDirection + 1);
    if (r.axes[1] < 20000) Run_GlobalMouseEvent(firstDirection + 2);
    if (r.axes[1] > 44000) Run_GlobalMouseEvent(firstDirection + 3);
    for (int n = 1; n <= 8; ++n)
        if ((r.buttons >> (n - 1)) & 1u) Run_GlobalMouseEvent(firstButton + n);
}

// True when some key from 8 up is held, pressed or released this step. The
// key scan runs game code only from some key's events, so with none of them
// active it would raise nothing and change nothing.
bool AnyKeyActive() {
    const SInputState& s = IO_State();
    uint8_t any = 0;
    for (int k = 8; k < IO_KEY_COUNT; ++k) any |= s.held[k] | s.pressed[k] | s.released[k];
    return any != 0;
}

}  // namespace

void Run_KeyboardEvents() {
    bool anyHeld = false, anyPressed = false, anyReleased = false;
    for (int k = AnyKeyActive() ? 8 : IO_KEY_COUNT; k < IO_KEY_COUNT; ++k) {
        const bool pressed = IO_KeyPressed(k);
        // A press counts as held too, so a key tapped and let go within one step still gets its
        // keyboard event.
        if (IO_KeyDown(k) || pressed) {
            anyHeld = true;
            RunListed(EVENT_KEYBOARD, k);
            if (pressed) {
                anyPressed = true;
                RunListed(EVENT_KEYPRESS, k);
            }
        }
        if (IO_KeyReleased(k)) {
            anyReleased = true;
            RunListed(EVENT_KEYRELEASE, k);
        }
    }
    // Subtype 1 stands for some key and 0 for none; these run even when the scan was skipped.
    RunListed(EVENT_KEYBOARD, anyHeld ? 1 : 0);
    RunListed(EVENT_KEYPRESS, anyPressed ? 1 : 0);
    RunListed(EVENT_KEYRELEASE, anyReleased ? 1 : 0);
}

void HandleMouse() {
    int x = 0, y = 0;
    GR_Window_GetMouse(&x, &y, 0);  // both at once: the mapping runs once
    Game().mouseX = x;
    Game().mouseY = y;
    bool any = false;
    for (int b = 1; b <= 3; ++b) {
        if (IO_MouseButtonDown(b, 0) || IO_MouseButtonPressed(b, 0)) {
            any = true;
            Run_MouseEvent(b - 1);
            Run_GlobalMouseEvent(49 + b);
        }
    }
    if (!any) Run_MouseEvent(3);
    for (int b = 1; b <= 3; ++b) {
        if (!IO_MouseButtonPressed(b, 0)) continue;
        // Button 2 gives subtype 5 under the pointer and 54 globally, while 12 runs once for each
        // button pressed.
        Run_MouseEvent(3 + b);
        Run_GlobalMouseEvent(12);
        Run_GlobalMouseEvent(52 + b);
    }
    for (int b = 1; b <= 3; ++b) {
        if (!IO_MouseButtonReleased(b, 0)) continue;
        Run_MouseEvent(6 + b);
        Run_GlobalMouseEvent(13);
        Run_GlobalMouseEvent(55 + b);
    }
    Run_MouseEnterLeaveEvents();
    if (IO_WheelUp(0)) Run_GlobalMouseEvent(60);
    if (IO_WheelDown(0)) Run_GlobalMouseEvent(61);
}

void Joystick_Detect() {
    SJoystickReading r;
    // Clears only the presence bits, so neither joystick counts as present if the start fails.
    Game().joystickFlags &= ~3u;
    if (!Pad_Start()) return;
    for (int j = 0; j < 2; ++j)
        if (Joystick_Read(j, &r)) Game().joystickFlags |= 1u << j;
}

void Joystick_RequestDetect() { Game().joystickFlags |= JOYSTICK_DETECT_DUE; }
unsigned Joystick_PresenceFlags() { return Game().joystickFlags; }

void Run_JoystickEvents() {
    if ((Game().joystickFlags & JOYSTICK_DETECT_DUE) != 0) {
        Game().joystickFlags &= ~JOYSTICK_DETECT_DUE;
        Joystick_Detect();
    }
    if ((Game().joystickFlags & 3u) == 0) return;
    if ((Game().joystickFlags & 1u) != 0) JoystickEvents(0, 16, 20);
    if ((Game().joystickFlags & 2u) != 0) JoystickEvents(1, 31, 35);
}
