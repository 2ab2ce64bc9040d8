// The main window's message handling.
#include "world/run/MainWindow_Messages.h"

#include "gamedata/Options.h"
#include "platform/window/Window_Events.h"
#include "platform/window/Window_Main.h"
#include "world/input/Gamepad_Class.h"
#include "world/input/IO_Main.h"
#include "world/run/Main_Entry.h"
#include "world/run/OS_Pause.h"
#include "world/run/Run_InputStages.h"
#include "world/run/Run_State.h"

namespace {

// Turns each window event into calls on the IO input state or into changes to the current game's
// window and run fields. MainWindow_Message picks the handler by the event's kind, and the key
// handlers report Shift, Ctrl and Alt twice, under the plain and the sided code. Presses and
// releases share captureCount, which keeps the mouse captured from the first button down to the
// last one up.
enum : int { KEY_ENTER = 13, KEY_SHIFT = 16, KEY_CTRL = 17, KEY_ALT = 18, KEY_F4 = 115 };

// The sided code of Shift, Ctrl or Alt (0xa0 to 0xa5); 0 for other keys.
int SidedKey(int key, bool right) {
    switch (key) {
        case KEY_SHIFT: return right ? 0xa1 : 0xa0;
        case KEY_CTRL: return right ? 0xa3 : 0xa2;
        case KEY_ALT: return right ? 0xa5 : 0xa4;
        default: return 0;
    }
}

// Characters the system types with keys rather than as text.
int KeyCharacter(int key) {
    switch (key) {
        case 8:
        case 9:
        case 13:
        case 27: return key;
        default: return 0;
    }
}

void KeyDown(const SWindowEvent& e) {
    // Returns before the input state hears of the key, so this Enter press neither counts as a key
    // nor types character 13. A held Alt+Enter switches the mode once, as repeats fail the test.
    if (e.key == KEY_ENTER && e.alt && !e.repeat && Options().FullScreenKey()) {
        PlatformWindow* window = Main_Window();
        Window_SetFullscreen(window, !Window_IsFullscreen(window));
        return;
    }
    // Does not return: the input state still records the F4 press.
    if (e.key == KEY_F4 && e.alt && Main_PlayerMode()) Game_SetRoomChange(ROOM_CHANGE_END_GAME);
    IO_OnKeyDown(e.key, e.repeat);
    // Right Shift, for example, goes down as 16 and then as 0xa1. KeyUp must release the same
    // pair, or one code would stay held.
    if (const int sided = SidedKey(e.key, e.right)) IO_OnKeyDown(sided, e.repeat);
    // Backspace, Tab, Enter and Escape get their characters here because the text event drops
    // values below 32.
    if (const int c = KeyCharacter(e.key)) IO_OnChar(c);
}

void KeyUp(const SWindowEvent& e) {
    IO_OnKeyUp(e.key);
    if (const int sided = SidedKey(e.key, e.right)) IO_OnKeyUp(sided);
}

void MouseDown(const SWindowEvent& e) {
    if (Game().mainWindow.captureCount++ == 0) Window_CaptureMouse(true);
    IO_OnMouseDown(e.value, e.x, e.y);
}

void MouseUp(const SWindowEvent& e) {
    // With two buttons held, the releases take the count from 2 to 1 and then to 0, and only the
    // second ends the capture. A release without a press would leave -1; setting 0 lets the next
    // press capture again.
    if (Game().mainWindow.captureCount-- <= 1) {
        Game().mainWindow.captureCount = 0;
        Window_CaptureMouse(false);
    }
    IO_OnMouseUp(e.value, e.x, e.y);
}

void Resized(const SWindowEvent& e) {
    if (Window_IsFullscreen(Main_Window())) return;
    Game().mainWindow.resized = true;
    Game().mainWindow.pendingWidth = e.width > 0 ? e.width : -1;
    Game().mainWindow.pendingHeight = e.width > 0 ? e.height : -1;
    // Every further resize event sets the countdown back to 10.
    Game().run.resizeCountdown = 10;
}

}  // namespace

void MainWindow_Reset() { Game().mainWindow = SMainWindowState{}; }

void MainWindow_Message(const SWindowEvent& e) {
    switch (e.kind) {
        case WINDOW_EVENT_KEY_DOWN: KeyDown(e); break;
        case WINDOW_EVENT_KEY_UP: KeyUp(e); break;
        case WINDOW_EVENT_TEXT:
            // Characters outside the 16-bit range are not kept.
            if (e.value >= 32 && e.value <= 0xffff && e.value != 127) IO_OnChar(e.value);
            break;
        case WINDOW_EVENT_MOUSE_MOVE: IO_OnMouseMove(e.x, e.y); break;
        case WINDOW_EVENT_MOUSE_DOWN: MouseDown(e); break;
        case WINDOW_EVENT_MOUSE_UP: MouseUp(e); break;
        case WINDOW_EVENT_WHEEL:
            if (e.value > 0) IO_OnWheelUp();
            if (e.value < 0) IO_OnWheelDown();
            break;
        case WINDOW_EVENT_TOUCH_DOWN:
        case WINDOW_EVENT_TOUCH_MOVE: IO_OnTouch(e.value, true, e.x, e.y); break;
        case WINDOW_EVENT_TOUCH_UP: IO_OnTouch(e.value, false, e.x, e.y); break;
        case WINDOW_EVENT_FOCUS:
            Game().mainWindow.active = e.value != 0;
            if (e.value == 0) OS_SetPaused();  // the next step reports the pause
            break;
        case WINDOW_EVENT_RESIZED: Resized(e); break;
        case WINDOW_EVENT_DEVICES:
            Joystick_RequestDetect();
            GamePad_PollConnections();
            break;
        default: break;
    }
}
