// The keyboard and mouse state of the step: the pending copy the window
// hooks write, the latch into the current copy, and recording and playback.
#include "world/input/IO_Main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Console.h"
#include "foundation/Run_CommandLine.h"
#include "foundation/UTF8.h"
#include "platform/os/OS_Files.h"
#include "platform/window/Window_Events.h"
#include "world/input/Gamepad_Class.h"
#include "world/input/IO_Record.h"
#include "world/input/Input_State.h"
#include "world/input/Virtual_Buttons.h"

namespace {

// Collects keyboard, mouse and touch input between steps and presents a steady state for each
// step. The hooks write mainly into a pending copy; IO_Update clears the current copy's one-step
// flags, latches the pending copy into it, then updates the gamepads and virtual buttons and
// records a frame if asked. During playback the current copy is filled from the file instead and
// the live path is skipped. Queries read the current copy, so a change meant to outlast the next
// latch has to reach the pending copy as well. IO_Init must come before the first update, since it
// resets both copies and opens the record file.
void LoadTestInput() {
    CInputState& in = Input();
    in.testInput.clear();
    const char* text = std::getenv("WF_TEST_INPUT");
    if (text == nullptr) return;
    std::istringstream items(text);
    std::string item;
    // Items are separated by white space and have the form step:event, so "5:kd65 6:ku65" presses
    // key 65 in step 5 and releases it in step 6. An item without a colon is skipped.
    while (items >> item) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos) continue;
        in.testInput.push_back({std::atoll(item.substr(0, colon).c_str()), item.substr(colon + 1)});
    }
}

// Feeds the events of this step through the same hooks the window uses, so the key map and the
// pending copy apply to them too. It has to run before Latch for them to count in the same step.
void ApplyTestInput(int64_t step) {
    for (const STestInput& test : Input().testInput) {
        if (test.step != step) continue;
        const std::string& w = test.what;
        const int n = std::atoi(w.c_str() + 1);
        // The two-letter forms are tested before the single letters, because "md1" would otherwise
        // be taken for a move. "m100,50" moves the mouse to 100, 50.
        if (w.rfind("kd", 0) == 0)
            IO_OnKeyDown(std::atoi(w.c_str() + 2), false);
        else if (w.rfind("ku", 0) == 0)
            IO_OnKeyUp(std::atoi(w.c_str() + 2));
        else if (w.rfind("md", 0) == 0)
            IO_OnMouseDown(std::atoi(w.c_str() + 2), 0, 0);
        else if (w.rfind("mu", 0) == 0)
            IO_OnMouseUp(std::atoi(w.c_str() + 2), 0, 0);
        else if (w == "wu")
            IO_OnWheelUp();
        else if (w == "wd")
            IO_OnWheelDown();
        else if (w[0] == 'c')
            IO_OnChar(n);
        else if (w[0] == 'm')
            IO_OnMouseMove(n, std::atoi(w.c_str() + w.find(',') + 1));
    }
}

bool ValidKey(int key) { return key >= 0 && key < IO_KEY_COUNT; }
bool ValidDevice(int device) { return device >= 0 && device < IO_DEVICE_COUNT; }
// Buttons count from 1 and the flag arrays from 0, hence the button - 1 at each access; 0 stands
// for no button.
bool ValidButton(int button) { return button >= 1 && button <= 3; }

// The key after the key map; -1 when it falls outside the key tables.
int Translate(int virtualKey) {
    if (!ValidKey(virtualKey)) return -1;
    const int key = Input().keyMap[virtualKey];
    // Checked a second time because IO_SetKeyMap stores any value, and the result indexes the key
    // tables.
    return ValidKey(key) ? key : -1;
}

// The typing position is kept outside this state, so whoever clears the pending string has to
// reset typingLength as well, as IO_Clear does.
void ClearKeyboard(SInputState& s) {
    s.string[0] = 0;
    s.lastchar = 0;
    s.lastkey = 0;
    s.key = 0;
    std::memset(s.held, 0, sizeof s.held);
    std::memset(s.pressed, 0, sizeof s.pressed);
    std::memset(s.released, 0, sizeof s.released);
}

// Leaves the mouse position alone; only buttons and wheel are reset.
void ClearMouseDevice0(SInputState& s) {
    s.button[0] = 0;
    s.lastbutton[0] = 0;
    s.wheelup[0] = 0;
    s.wheeldown[0] = 0;
    std::memset(s.mheld[0], 0, 3);
    std::memset(s.mpressed[0], 0, 3);
    std::memset(s.mreleased[0], 0, 3);
}

// Copies at most IO_STRING_LENGTH units and then writes the terminator, so the target needs room
// for one more than that.
void CopyString(uint16_t* to, const uint16_t* from) {
    int i = 0;
    for (; i < IO_STRING_LENGTH && from[i] != 0; ++i) to[i] = from[i];
    to[i] = 0;
}

void OpenRecordFile() {
    CInputState& in = Input();
    const SCommandLine& cl = CommandLineOption();
    in.recording = false;
    in.playingBack = false;
    // When both options are given, playback wins: the flags below follow cl.playback alone.
    if ((!cl.record && !cl.playback) || cl.recordFile.empty()) return;
    // Regular files only: a pipe or a device would block the start or never end.
    in.recordFile = OS_OpenRegularStream(cl.recordFile, !cl.playback);
    if (in.recordFile == nullptr) {
        DebugConsole->Output("Unable to open the input %s file %s\n", cl.playback ? "playback" : "recording",
                             cl.recordFile.c_str());
        return;
    }
    // Has to come before the first read or write on the stream. Without a buffer each frame goes
    // to the file as it is written.
    std::setvbuf(in.recordFile, nullptr, _IONBF, 0);
    in.playingBack = cl.playback;
    in.recording = !cl.playback;
}

// May be called with no file open, and again after closing, because the pointer is cleared.
// Resetting the flags sends the following steps back to live input.
void CloseRecordFile() {
    CInputState& in = Input();
    if (in.recordFile != nullptr) std::fclose(in.recordFile);
    in.recordFile = nullptr;
    in.recording = false;
    in.playingBack = false;
}

// One frame of the playback file into the current state. A short or
// damaged frame ends playback with a line on the console.
void PlaybackStep() {
    CInputState& in = Input();
    if (in.recordFile == nullptr) return;
    uint8_t frame[IO_RECORD_FRAME_SIZE];
    const size_t got = std::fread(frame, 1, sizeof frame, in.recordFile);
    // The file stays open and playingBack stays set, so live input remains shut out in the steps
    // after the last frame.
    if (got == 0) return;  // the end of the file: the state stays as cleared
    IO_RecordDecode(frame, got, &in.current);
    if (got < sizeof frame) {
        DebugConsole->Output("Input playback ended: the recording is cut short\n");
        CloseRecordFile();
    }
}

void RecordStep() {
    CInputState& in = Input();
    if (in.recordFile == nullptr) return;
    uint8_t frame[IO_RECORD_FRAME_SIZE];
    IO_RecordEncode(in.current, frame);
    // Playback reads frames of a fixed size, so after a partial write nothing more is appended and
    // recording ends.
    if (std::fwrite(frame, 1, sizeof frame, in.recordFile) != sizeof frame) {
        DebugConsole->Output("Input recording stopped: the file could not be written\n");
        CloseRecordFile();
        return;
    }
    std::fflush(in.recordFile);
}

// Moves the pending state into the current one. Held flags and last values are copied and stay
// pending, while press, release and wheel flags are handed over once and then cleared.
void Latch() {
    CInputState& in = Input();
    // On the first latch after IO_Init the pending keys, buttons, wheel and string are replaced by
    // the current ones, so what the hooks wrote to them before is dropped. The mouse position is
    // not part of this and carries over.
    if (in.firstLatch) {
        in.pending.lastchar = in.current.lastchar;
        CopyString(in.pending.string, in.current.string);
        in.pending.lastkey = in.current.lastkey;
        in.pending.key = in.current.key;
        std::memcpy(in.pending.held, in.current.held, sizeof in.pending.held);
        std::memcpy(in.pending.pressed, in.current.pressed, sizeof in.pending.pressed);
        std::memcpy(in.pending.released, in.current.released, sizeof in.pending.released);
        in.pending.button[0] = in.current.button[0];
        in.pending.lastbutton[0] = in.current.lastbutton[0];
        std::memcpy(in.pending.mheld[0], in.current.mheld[0], 3);
        std::memcpy(in.pending.mpressed[0], in.current.mpressed[0], 3);
        std::memcpy(in.pending.mreleased[0], in.current.mreleased[0], 3);
        in.pending.wheelup[0] = in.current.wheelup[0];
        in.pending.wheeldown[0] = in.current.wheeldown[0];
        in.firstLatch = false;
    }
    Window_GetCursorScreenPosition(&in.current.cursor[0], &in.current.cursor[1]);
    // Record 0 follows the mouse position of the latch, replacing the coordinates a button event
    // stored in it.
    in.current.mousex[0] = in.current.recordedMousex = in.pending.mousex[0];
    in.current.mousey[0] = in.current.recordedMousey = in.pending.mousey[0];
    in.pointerRecords[0].x = in.pending.mousex[0];
    in.pointerRecords[0].y = in.pending.mousey[0];
    in.pointerRecords[0].word4 = 0;
    in.current.lastchar = in.pending.lastchar;
    CopyString(in.current.string, in.pending.string);
    in.current.key = in.pending.key;
    in.current.lastkey = in.pending.lastkey;
    // Held is a plain copy of the pending flags, so a held flag set only in the current copy lasts
    // until here.
    std::memcpy(in.current.held, in.pending.held, sizeof in.current.held);
    // Stores on every key (what a key already had stays) so that the loop
    // runs many keys at a time.
    for (int k = 0; k < IO_KEY_COUNT; ++k) {
        // A key that goes down and up between two latches shows as pressed and released in the
        // same step, with held at 0.
        in.current.pressed[k] = in.pending.pressed[k] != 0 ? uint8_t(1) : in.current.pressed[k];
        in.current.released[k] = in.pending.released[k] != 0 ? uint8_t(1) : in.current.released[k];
    }
    in.current.lastbutton[0] = in.pending.lastbutton[0];
    in.current.button[0] = in.pending.button[0];
    std::memcpy(in.current.mheld[0], in.pending.mheld[0], 3);
    in.current.wheelup[0] = in.pending.wheelup[0];
    in.current.wheeldown[0] = in.pending.wheeldown[0];
    for (int b = 0; b < 3; ++b) {
        if (in.pending.mpressed[0][b] != 0) in.current.mpressed[0][b] = 1;
        if (in.pending.mreleased[0][b] != 0) in.current.mreleased[0][b] = 1;
    }
    // Cleared once handed over, or one key press would be reported again in every following step.
    std::memset(in.pending.pressed, 0, sizeof in.pending.pressed);
    std::memset(in.pending.released, 0, sizeof in.pending.released);
    in.pending.wheelup[0] = in.pending.wheeldown[0] = 0;
    std::memset(in.pending.mpressed[0], 0, 3);
    std::memset(in.pending.mreleased[0], 0, 3);
}

}  // namespace

CInputState::CInputState() {
    // Each key maps to itself until IO_SetKeyMap changes it.
    for (int k = 0; k < IO_KEY_COUNT; ++k) keyMap[k] = k;
}

CInputState::~CInputState() {
    if (recordFile != nullptr) std::fclose(recordFile);
}

SPointerRecord* IO_PointerRecords() { return Input().pointerRecords; }

// The reference stays bound to the live current state, so its contents change with the next
// IO_Update.
const SInputState& IO_State() { return Input().current; }
bool IO_IsPlayingBack() { return Input().playingBack; }

void IO_Init() {
    CInputState& in = Input();
    std::memset(in.pointerRecords, 0, sizeof in.pointerRecords);
    in.current = SInputState{};
    in.pending = SInputState{};
    in.firstLatch = true;
    in.keyBefore = 0;
    in.steps = 0;
    IO_Clear();
    IO_ResetKeyMap();
    // A file left from an earlier start is closed first, because OpenRecordFile overwrites the
    // pointer.
    CloseRecordFile();
    OpenRecordFile();
    LoadTestInput();
    IO_InitVirtualButtons();
    Window_StartTextInput();
}

// Runs once a step. The one-step flags are cleared for all devices before either source fills
// them, so that they last a single step.
void IO_Update() {
    CInputState& in = Input();
    ++in.steps;
    std::memset(in.current.released, 0, sizeof in.current.released);
    std::memset(in.current.pressed, 0, sizeof in.current.pressed);
    std::memset(in.current.wheelup, 0, sizeof in.current.wheelup);
    std::memset(in.current.wheeldown, 0, sizeof in.current.wheeldown);
    std::memset(in.current.mpressed, 0, sizeof in.current.mpressed);
    std::memset(in.current.mreleased, 0, sizeof in.current.mreleased);
    // Playback skips the latch, the gamepads and the virtual buttons. Events arriving meanwhile
    // gather in the pending copy.
    if (in.playingBack) {
        PlaybackStep();
        return;
    }
    ApplyTestInput(in.steps);
    Latch();
    GamePad_Update();
    IO_VirtualButtonsUpdate(in.pointerRecords, IO_POINTER_RECORDS);
    // Comes last so that the frame holds the state after the latch and the virtual button update.
    if (in.recording) RecordStep();
}

void IO_Shutdown() {
    GamePad_Quit();
    CloseRecordFile();
    IO_FreeVirtualButtons();
}

void IO_CloseRecording() { CloseRecordFile(); }

// ---------------------------------------------------------------- hooks

void IO_OnKeyDown(int virtualKey, bool repeat) {
    CInputState& in = Input();
    const int key = Translate(virtualKey);
    if (key < 0) return;
    // Remembers the key that was down before this one, for IO_OnKeyUp to return to. The comparison
    // keeps a repeat of the same key from overwriting it.
    if (in.pending.key != key) in.keyBefore = in.pending.key;
    in.pending.lastkey = key;
    in.pending.key = key;
    // A repeat, or a second down without an up between, does not count as a new press.
    if (in.pending.held[key] == 0 && !repeat) in.pending.pressed[key] = 1;
    in.pending.held[key] = 1;
}

void IO_OnKeyUp(int virtualKey) {
    CInputState& in = Input();
    const int key = Translate(virtualKey);
    if (key < 0) return;
    if (in.pending.key == key) {
        const int before = in.keyBefore;
        // Falls back to the earlier key if it is still held: with 65 held, pressing and releasing
        // 66 makes 65 the current key again. Only one earlier key is remembered, so otherwise the
        // result is 0.
        in.pending.key = (before != key && ValidKey(before) && in.pending.held[before] != 0) ? before : 0;
        in.keyBefore = 0;
    }
    in.pending.held[key] = 0;
    in.pending.released[key] = 1;
}

void IO_OnChar(int character) {
    CInputState& in = Input();
    const auto c = uint16_t(character);
    in.pending.lastchar = int16_t(c);
    // A full string starts again, so that it ends up holding the character
    // now typed alone.
    if (in.typingLength >= IO_STRING_LENGTH - 1) {
        in.pending.string[0] = 0;
        in.typingLength = 0;
    }
    if (c == 8) {
        // Backspace removes the last unit by moving the terminator back; on an empty string it
        // does nothing.
        if (in.typingLength > 0) in.pending.string[--in.typingLength] = 0;
        return;
    }
    // Other control characters reach lastchar but not the string.
    if (c < 32) return;
    in.pending.string[in.typingLength++] = c;
    in.pending.string[in.typingLength] = 0;
}

void IO_OnMouseDown(int button, int x, int y) {
    CInputState& in = Input();
    if (!ValidButton(button)) return;
    in.pending.button[0] = button;
    in.pending.lastbutton[0] = button;
    if (in.pending.mheld[0][button - 1] == 0) in.pending.mpressed[0][button - 1] = 1;
    in.pending.mheld[0][button - 1] = 1;
    // The left button alone drives pointer record 0. It is written directly, not through the
    // pending copy.
    if (button == 1) {
        in.pointerRecords[0].state = 0x80000003u;
        in.pointerRecords[0].x = x;
        in.pointerRecords[0].y = y;
        in.pointerRecords[0].word4 = 0;
    }
}

void IO_OnMouseUp(int button, int x, int y) {
    CInputState& in = Input();
    if (!ValidButton(button)) return;
    in.pending.button[0] = 0;
    in.pending.mheld[0][button - 1] = 0;
    // Drops a press not yet latched, so a down and up between two latches shows as a release only,
    // unlike a key.
    in.pending.mpressed[0][button - 1] = 0;
    in.pending.mreleased[0][button - 1] = 1;
    if (button == 1) {
        in.pointerRecords[0].state = 0;
        in.pointerRecords[0].x = x;
        in.pointerRecords[0].y = y;
        in.pointerRecords[0].word4 = 0;
    }
}

void IO_OnMouseMove(int x, int y) {
    CInputState& in = Input();
    in.pending.mousex[0] = x;
    in.pending.mousey[0] = y;
}

void IO_OnTouch(int finger, bool down, int x, int y) {
    if (finger < 0 || finger >= IO_POINTER_RECORDS - 1) return;
    // Fingers start at record 1 because record 0 belongs to the mouse; finger 0 uses record 1.
    SPointerRecord& r = Input().pointerRecords[finger + 1];
    r.state = down ? 0x80000003u : 0;
    r.x = x;
    r.y = y;
}

void IO_OnWheelUp() { Input().pending.wheelup[0] = 1; }
void IO_OnWheelDown() { Input().pending.wheeldown[0] = 1; }

// Reads the pending copy, so a key shows here before the next latch makes it current.
int IO_PendingLastKey() { return Input().pending.lastkey; }
int IO_PendingLastButton() { return Input().pending.lastbutton[0]; }

// ---------------------------------------------------------------- keyboard

bool IO_KeyDown(int key) { return ValidKey(key) && Input().current.held[key] != 0; }
bool IO_KeyPressed(int key) { return ValidKey(key) && Input().current.pressed[key] != 0; }
bool IO_KeyReleased(int key) { return ValidKey(key) && Input().current.released[key] != 0; }

void IO_ClearKey(int key) {
    CInputState& in = Input();
    if (!ValidKey(key)) return;
    // Both copies are cleared, as a held flag left pending would come back with the next latch.
    for (SInputState* s : {&in.current, &in.pending}) s->held[key] = s->pressed[key] = s->released[key] = 0;
}

// Sets flags and never clears them: false leaves a flag as it was. Key 0 is refused. Only the
// current copy changes, so the flags do not outlast the next update by themselves.
void IO_SetKeyFlags(int key, bool pressed, bool held, bool released) {
    CInputState& in = Input();
    if (key < 1 || key >= IO_KEY_COUNT) return;
    if (pressed) in.current.pressed[key] = 1;
    if (held) in.current.held[key] = 1;
    if (released) in.current.released[key] = 1;
}

void IO_SetMouseButtonFlags(int button, bool pressed, bool held, bool released) {
    CInputState& in = Input();
    if (!ValidButton(button)) return;
    if (pressed) in.current.mpressed[0][button - 1] = 1;
    if (held) in.current.mheld[0][button - 1] = 1;
    if (released) in.current.mreleased[0][button - 1] = 1;
}

int IO_GetKeyMap(int key) { return ValidKey(key) ? Input().keyMap[key] : key; }
// Affects later hook calls only; keys already held keep the number they were stored under.
void IO_SetKeyMap(int key, int value) {
    if (ValidKey(key)) Input().keyMap[key] = value;
}
void IO_ResetKeyMap() {
    for (int k = 0; k < IO_KEY_COUNT; ++k) Input().keyMap[k] = k;
}

int IO_GetLastChar() { return Input().current.lastchar; }
void IO_SetLastChar(int byte) {
    CInputState& in = Input();
    // The value is cut to a signed byte, so 200 is stored as -56. Writing both copies keeps the
    // next latch from restoring the old character.
    in.current.lastchar = in.pending.lastchar = int16_t(int8_t(byte));
}

// The result points into one shared buffer and is valid until the next call.
const char* IO_GetKeyboardString() {
    CInputState& in = Input();
    in.stringOut.clear();
    char bytes[4];
    for (int i = 0; i < IO_STRING_LENGTH && in.current.string[i] != 0; ++i) {
        char* p = bytes;
        UTF8_Encode(&p, in.current.string[i]);
        in.stringOut.append(bytes, size_t(p - bytes));
    }
    return in.stringOut.c_str();
}

void IO_SetKeyboardString(const char* text) {
    CInputState& in = Input();
    int n = 0;
    if (text != nullptr) {
        const char* p = text;
        while (n < IO_STRING_LENGTH && *p != '\0') in.current.string[n++] = UTF8_Decode(&p);
    }
    in.current.string[n] = 0;
    // Typing goes on behind the new text, which is why the position and the pending string are set
    // together. Null text gives an empty string.
    in.typingLength = n;
    CopyString(in.pending.string, in.current.string);
}

int IO_GetLastKey() { return Input().current.lastkey; }
void IO_SetLastKey(int value) {
    CInputState& in = Input();
    in.current.lastkey = in.pending.lastkey = value;
    // The next latch therefore reports no current key until another key goes down, though held
    // flags are untouched.
    in.pending.key = 0;
}
int IO_GetKey() { return Input().current.key; }
void IO_SetKey(int value) {
    // Changes the current copy only, so the next latch replaces it with the pending key.
    if (value <= 255) Input().current.key = value;
}

// ---------------------------------------------------------------- mouse

int IO_GetLastButton(int device) { return ValidDevice(device) ? Input().current.lastbutton[device] : 0; }
void IO_SetLastButton(int value, int device) {
    // A value of 0 is refused, so the last button cannot be reset through here.
    if (ValidDevice(device) && ValidButton(value)) Input().current.lastbutton[device] = value;
}
int IO_GetMouseButton(int device) { return ValidDevice(device) ? Input().current.button[device] : 0; }
void IO_SetMouseButton(int value, int device) {
    if (ValidDevice(device) && ValidButton(value)) Input().current.button[device] = value;
}
bool IO_MouseButtonDown(int button, int device) {
    return ValidDevice(device) && ValidButton(button) && Input().current.mheld[device][button - 1] != 0;
}
bool IO_MouseButtonPressed(int button, int device) {
    return ValidDevice(device) && ValidButton(button) && Input().current.mpressed[device][button - 1] != 0;
}
bool IO_MouseButtonReleased(int button, int device) {
    return ValidDevice(device) && ValidButton(button) && Input().current.mreleased[device][button - 1] != 0;
}
bool IO_WheelUp(int device) { return ValidDevice(device) && Input().current.wheelup[device] != 0; }
bool IO_WheelDown(int device) { return ValidDevice(device) && Input().current.wheeldown[device] != 0; }

void IO_ClearMouseButton(int button, int device) {
    CInputState& in = Input();
    if (!ValidDevice(device) || !ValidButton(button)) return;
    in.current.mheld[device][button - 1] = in.current.mpressed[device][button - 1] = 0;
    in.current.mreleased[device][button - 1] = 0;
    // Device 0 is the one the latch refills, so its pending flags must go too or a held button
    // would return.
    if (device == 0)
        in.pending.mheld[0][button - 1] = in.pending.mpressed[0][button - 1] = in.pending.mreleased[0][button - 1] = 0;
}

int IO_MouseX(int device) { return ValidDevice(device) ? Input().current.mousex[device] : 0; }
int IO_MouseY(int device) { return ValidDevice(device) ? Input().current.mousey[device] : 0; }

// Clears both copies so that the next latch cannot bring old input back. Mouse position, key map
// and pointer records keep their values.
void IO_Clear() {
    CInputState& in = Input();
    ClearKeyboard(in.current);
    ClearKeyboard(in.pending);
    in.typingLength = 0;
    ClearMouseDevice0(in.current);
    ClearMouseDevice0(in.pending);
}
