// The keyboard and mouse state of the step: the pending copy the window
// hooks write, the latch into the current copy, and recording and playback.
#include "world/input/IO_Main.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Console.h"
#include "foundation/Run_CommandLine.h"
#include "foundation/UTF8.h"
#include "platform/os/OS_Files.h"
#include "platform/window/Window_Events.h"
#include "world/input/Gamepad_Class.h"
#include "world/input/IO_Record.h"
#include "world/input/Virtual_Buttons.h"

namespace {

SInputState g_current;
SInputState g_pending;
int g_typingLength = 0;
int g_keyBefore = 0;       // the key held before the pending one
bool g_firstLatch = true;
int32_t g_keyMap[IO_KEY_COUNT];
int64_t g_steps = 0;
std::string g_stringOut;   // IO_GetKeyboardString's buffer

FILE* g_recordFile = nullptr;
bool g_recording = false;
bool g_playingBack = false;

// WF_TEST_INPUT (tests only): input that arrives before given steps, as
// "step:what" items separated by spaces: kd<key>, ku<key> (virtual keys),
// c<character>, md<button>, mu<button>, m<x>,<y>, wu, wd.
struct STestInput {
    int64_t step;
    std::string what;
};
std::vector<STestInput> g_testInput;

void LoadTestInput() {
    g_testInput.clear();
    const char* text = std::getenv("WF_TEST_INPUT");
    if (text == nullptr) return;
    std::istringstream items(text);
    std::string item;
    while (items >> item) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos) continue;
        g_testInput.push_back({std::atoll(item.substr(0, colon).c_str()), item.substr(colon + 1)});
    }
}

void ApplyTestInput(int64_t step) {
    for (const STestInput& in : g_testInput) {
        if (in.step != step) continue;
        const std::string& w = in.what;
        const int n = std::atoi(w.c_str() + 1);
        if (w.rfind("kd", 0) == 0) IO_OnKeyDown(std::atoi(w.c_str() + 2), false);
        else if (w.rfind("ku", 0) == 0) IO_OnKeyUp(std::atoi(w.c_str() + 2));
        else if (w.rfind("md", 0) == 0) IO_OnMouseDown(std::atoi(w.c_str() + 2), 0, 0);
        else if (w.rfind("mu", 0) == 0) IO_OnMouseUp(std::atoi(w.c_str() + 2), 0, 0);
        else if (w == "wu") IO_OnWheelUp();
        else if (w == "wd") IO_OnWheelDown();
        else if (w[0] == 'c') IO_OnChar(n);
        else if (w[0] == 'm') IO_OnMouseMove(n, std::atoi(w.c_str() + w.find(',') + 1));
    }
}

bool ValidKey(int key) { return key >= 0 && key < IO_KEY_COUNT; }
bool ValidDevice(int device) { return device >= 0 && device < IO_DEVICE_COUNT; }
bool ValidButton(int button) { return button >= 1 && button <= 3; }

// The key after the key map; -1 when it falls outside the key tables.
int Translate(int virtualKey) {
    if (!ValidKey(virtualKey)) return -1;
    const int key = g_keyMap[virtualKey];
    return ValidKey(key) ? key : -1;
}

void ClearKeyboard(SInputState& s) {
    s.string[0] = 0;
    s.lastchar = 0;
    s.lastkey = 0;
    s.key = 0;
    std::memset(s.held, 0, sizeof s.held);
    std::memset(s.pressed, 0, sizeof s.pressed);
    std::memset(s.released, 0, sizeof s.released);
}

void ClearMouseDevice0(SInputState& s) {
    s.button[0] = 0;
    s.lastbutton[0] = 0;
    s.wheelup[0] = 0;
    s.wheeldown[0] = 0;
    std::memset(s.mheld[0], 0, 3);
    std::memset(s.mpressed[0], 0, 3);
    std::memset(s.mreleased[0], 0, 3);
}

void CopyString(uint16_t* to, const uint16_t* from) {
    int i = 0;
    for (; i < IO_STRING_LENGTH && from[i] != 0; ++i) to[i] = from[i];
    to[i] = 0;
}

void OpenRecordFile() {
    const SCommandLine& cl = CommandLineOption();
    g_recording = false;
    g_playingBack = false;
    if ((!cl.record && !cl.playback) || cl.recordFile.empty()) return;
    // Regular files only: a pipe or a device would block the start or never end.
    g_recordFile = OS_OpenRegularStream(cl.recordFile, !cl.playback);
    if (g_recordFile == nullptr) {
        DebugConsole->Output("Unable to open the input %s file %s\n", cl.playback ? "playback" : "recording",
                             cl.recordFile.c_str());
        return;
    }
    std::setvbuf(g_recordFile, nullptr, _IONBF, 0);
    g_playingBack = cl.playback;
    g_recording = !cl.playback;
}

void CloseRecordFile() {
    if (g_recordFile != nullptr) std::fclose(g_recordFile);
    g_recordFile = nullptr;
    g_recording = false;
    g_playingBack = false;
}

// One frame of the playback file into the current state. A short or
// damaged frame ends playback with a line on the console.
void PlaybackStep() {
    if (g_recordFile == nullptr) return;
    uint8_t frame[IO_RECORD_FRAME_SIZE];
    const size_t got = std::fread(frame, 1, sizeof frame, g_recordFile);
    if (got == 0) return;  // the end of the file: the state stays as cleared
    IO_RecordDecode(frame, got, &g_current);
    if (got < sizeof frame) {
        DebugConsole->Output("Input playback ended: the recording is cut short\n");
        CloseRecordFile();
    }
}

void RecordStep() {
    if (g_recordFile == nullptr) return;
    uint8_t frame[IO_RECORD_FRAME_SIZE];
    IO_RecordEncode(g_current, frame);
    if (std::fwrite(frame, 1, sizeof frame, g_recordFile) != sizeof frame) {
        DebugConsole->Output("Input recording stopped: the file could not be written\n");
        CloseRecordFile();
        return;
    }
    std::fflush(g_recordFile);
}

void Latch() {
    if (g_firstLatch) {
        g_pending.lastchar = g_current.lastchar;
        CopyString(g_pending.string, g_current.string);
        g_pending.lastkey = g_current.lastkey;
        g_pending.key = g_current.key;
        std::memcpy(g_pending.held, g_current.held, sizeof g_pending.held);
        std::memcpy(g_pending.pressed, g_current.pressed, sizeof g_pending.pressed);
        std::memcpy(g_pending.released, g_current.released, sizeof g_pending.released);
        g_pending.button[0] = g_current.button[0];
        g_pending.lastbutton[0] = g_current.lastbutton[0];
        std::memcpy(g_pending.mheld[0], g_current.mheld[0], 3);
        std::memcpy(g_pending.mpressed[0], g_current.mpressed[0], 3);
        std::memcpy(g_pending.mreleased[0], g_current.mreleased[0], 3);
        g_pending.wheelup[0] = g_current.wheelup[0];
        g_pending.wheeldown[0] = g_current.wheeldown[0];
        g_firstLatch = false;
    }
    Window_GetCursorScreenPosition(&g_current.cursor[0], &g_current.cursor[1]);
    g_current.mousex[0] = g_current.recordedMousex = g_pending.mousex[0];
    g_current.mousey[0] = g_current.recordedMousey = g_pending.mousey[0];
    g_IO_PointerRecords[0].x = g_pending.mousex[0];
    g_IO_PointerRecords[0].y = g_pending.mousey[0];
    g_IO_PointerRecords[0].word4 = 0;
    g_current.lastchar = g_pending.lastchar;
    CopyString(g_current.string, g_pending.string);
    g_current.key = g_pending.key;
    g_current.lastkey = g_pending.lastkey;
    std::memcpy(g_current.held, g_pending.held, sizeof g_current.held);
    for (int k = 0; k < IO_KEY_COUNT; ++k) {
        if (g_pending.pressed[k] != 0) g_current.pressed[k] = 1;
        if (g_pending.released[k] != 0) g_current.released[k] = 1;
    }
    g_current.lastbutton[0] = g_pending.lastbutton[0];
    g_current.button[0] = g_pending.button[0];
    std::memcpy(g_current.mheld[0], g_pending.mheld[0], 3);
    g_current.wheelup[0] = g_pending.wheelup[0];
    g_current.wheeldown[0] = g_pending.wheeldown[0];
    for (int b = 0; b < 3; ++b) {
        if (g_pending.mpressed[0][b] != 0) g_current.mpressed[0][b] = 1;
        if (g_pending.mreleased[0][b] != 0) g_current.mreleased[0][b] = 1;
    }
    std::memset(g_pending.pressed, 0, sizeof g_pending.pressed);
    std::memset(g_pending.released, 0, sizeof g_pending.released);
    g_pending.wheelup[0] = g_pending.wheeldown[0] = 0;
    std::memset(g_pending.mpressed[0], 0, 3);
    std::memset(g_pending.mreleased[0], 0, 3);
}

}  // namespace

SPointerRecord g_IO_PointerRecords[IO_POINTER_RECORDS];

const SInputState& IO_State() { return g_current; }
bool IO_IsPlayingBack() { return g_playingBack; }

void IO_Init() {
    std::memset(g_IO_PointerRecords, 0, sizeof g_IO_PointerRecords);
    g_current = SInputState{};
    g_pending = SInputState{};
    g_firstLatch = true;
    g_keyBefore = 0;
    g_steps = 0;
    IO_Clear();
    IO_ResetKeyMap();
    CloseRecordFile();
    OpenRecordFile();
    LoadTestInput();
    IO_InitVirtualButtons();
    Window_StartTextInput();
}

void IO_Update() {
    ++g_steps;
    std::memset(g_current.released, 0, sizeof g_current.released);
    std::memset(g_current.pressed, 0, sizeof g_current.pressed);
    std::memset(g_current.wheelup, 0, sizeof g_current.wheelup);
    std::memset(g_current.wheeldown, 0, sizeof g_current.wheeldown);
    std::memset(g_current.mpressed, 0, sizeof g_current.mpressed);
    std::memset(g_current.mreleased, 0, sizeof g_current.mreleased);
    if (g_playingBack) {
        PlaybackStep();
        return;
    }
    ApplyTestInput(g_steps);
    Latch();
    GamePad_Update();
    SPointerRecord snapshot[IO_POINTER_RECORDS];
    std::memcpy(snapshot, g_IO_PointerRecords, sizeof snapshot);
    IO_VirtualButtonsUpdate(snapshot, IO_POINTER_RECORDS);
    if (g_recording) RecordStep();
}

void IO_Shutdown() {
    GamePad_Quit();
    CloseRecordFile();
    IO_FreeVirtualButtons();
}

void IO_CloseRecording() { CloseRecordFile(); }

// ---------------------------------------------------------------- hooks

void IO_OnKeyDown(int virtualKey, bool repeat) {
    const int key = Translate(virtualKey);
    if (key < 0) return;
    if (g_pending.key != key) g_keyBefore = g_pending.key;
    g_pending.lastkey = key;
    g_pending.key = key;
    if (g_pending.held[key] == 0 && !repeat) g_pending.pressed[key] = 1;
    g_pending.held[key] = 1;
}

void IO_OnKeyUp(int virtualKey) {
    const int key = Translate(virtualKey);
    if (key < 0) return;
    if (g_pending.key == key) {
        const int before = g_keyBefore;
        g_pending.key = (before != key && ValidKey(before) && g_pending.held[before] != 0) ? before : 0;
        g_keyBefore = 0;
    }
    g_pending.held[key] = 0;
    g_pending.released[key] = 1;
}

void IO_OnChar(int character) {
    const auto c = uint16_t(character);
    g_pending.lastchar = int16_t(c);
    // A full string starts again, so that it ends up holding the character
    // now typed alone.
    if (g_typingLength >= IO_STRING_LENGTH - 1) {
        g_pending.string[0] = 0;
        g_typingLength = 0;
    }
    if (c == 8) {
        if (g_typingLength > 0) g_pending.string[--g_typingLength] = 0;
        return;
    }
    if (c < 32) return;
    g_pending.string[g_typingLength++] = c;
    g_pending.string[g_typingLength] = 0;
}

void IO_OnMouseDown(int button, int x, int y) {
    if (!ValidButton(button)) return;
    g_pending.button[0] = button;
    g_pending.lastbutton[0] = button;
    if (g_pending.mheld[0][button - 1] == 0) g_pending.mpressed[0][button - 1] = 1;
    g_pending.mheld[0][button - 1] = 1;
    if (button == 1) {
        g_IO_PointerRecords[0].state = 0x80000003u;
        g_IO_PointerRecords[0].x = x;
        g_IO_PointerRecords[0].y = y;
        g_IO_PointerRecords[0].word4 = 0;
    }
}

void IO_OnMouseUp(int button, int x, int y) {
    if (!ValidButton(button)) return;
    g_pending.button[0] = 0;
    g_pending.mheld[0][button - 1] = 0;
    g_pending.mpressed[0][button - 1] = 0;
    g_pending.mreleased[0][button - 1] = 1;
    if (button == 1) {
        g_IO_PointerRecords[0].state = 0;
        g_IO_PointerRecords[0].x = x;
        g_IO_PointerRecords[0].y = y;
        g_IO_PointerRecords[0].word4 = 0;
    }
}

void IO_OnMouseMove(int x, int y) {
    g_pending.mousex[0] = x;
    g_pending.mousey[0] = y;
}

void IO_OnTouch(int finger, bool down, int x, int y) {
    if (finger < 0 || finger >= IO_POINTER_RECORDS - 1) return;
    SPointerRecord& r = g_IO_PointerRecords[finger + 1];
    r.state = down ? 0x80000003u : 0;
    r.x = x;
    r.y = y;
}

void IO_OnWheelUp() { g_pending.wheelup[0] = 1; }
void IO_OnWheelDown() { g_pending.wheeldown[0] = 1; }

int IO_PendingLastKey() { return g_pending.lastkey; }
int IO_PendingLastButton() { return g_pending.lastbutton[0]; }

// ---------------------------------------------------------------- keyboard

bool IO_KeyDown(int key) { return ValidKey(key) && g_current.held[key] != 0; }
bool IO_KeyPressed(int key) { return ValidKey(key) && g_current.pressed[key] != 0; }
bool IO_KeyReleased(int key) { return ValidKey(key) && g_current.released[key] != 0; }

void IO_ClearKey(int key) {
    if (!ValidKey(key)) return;
    for (SInputState* s : {&g_current, &g_pending}) s->held[key] = s->pressed[key] = s->released[key] = 0;
}

void IO_SetKeyFlags(int key, bool pressed, bool held, bool released) {
    if (key < 1 || key >= IO_KEY_COUNT) return;
    if (pressed) g_current.pressed[key] = 1;
    if (held) g_current.held[key] = 1;
    if (released) g_current.released[key] = 1;
}

void IO_SetMouseButtonFlags(int button, bool pressed, bool held, bool released) {
    if (!ValidButton(button)) return;
    if (pressed) g_current.mpressed[0][button - 1] = 1;
    if (held) g_current.mheld[0][button - 1] = 1;
    if (released) g_current.mreleased[0][button - 1] = 1;
}

int IO_GetKeyMap(int key) { return ValidKey(key) ? g_keyMap[key] : key; }
void IO_SetKeyMap(int key, int value) {
    if (ValidKey(key)) g_keyMap[key] = value;
}
void IO_ResetKeyMap() {
    for (int k = 0; k < IO_KEY_COUNT; ++k) g_keyMap[k] = k;
}

int IO_GetLastChar() { return g_current.lastchar; }
void IO_SetLastChar(int byte) { g_current.lastchar = g_pending.lastchar = int16_t(int8_t(byte)); }

const char* IO_GetKeyboardString() {
    g_stringOut.clear();
    char bytes[4];
    for (int i = 0; i < IO_STRING_LENGTH && g_current.string[i] != 0; ++i) {
        char* p = bytes;
        UTF8_Encode(&p, g_current.string[i]);
        g_stringOut.append(bytes, size_t(p - bytes));
    }
    return g_stringOut.c_str();
}

void IO_SetKeyboardString(const char* text) {
    int n = 0;
    if (text != nullptr) {
        const char* p = text;
        while (n < IO_STRING_LENGTH && *p != '\0') g_current.string[n++] = UTF8_Decode(&p);
    }
    g_current.string[n] = 0;
    g_typingLength = n;
    CopyString(g_pending.string, g_current.string);
}

int IO_GetLastKey() { return g_current.lastkey; }
void IO_SetLastKey(int value) {
    g_current.lastkey = g_pending.lastkey = value;
    g_pending.key = 0;
}
int IO_GetKey() { return g_current.key; }
void IO_SetKey(int value) {
    if (value <= 255) g_current.key = value;
}

// ---------------------------------------------------------------- mouse

int IO_GetLastButton(int device) { return ValidDevice(device) ? g_current.lastbutton[device] : 0; }
void IO_SetLastButton(int value, int device) {
    if (ValidDevice(device) && ValidButton(value)) g_current.lastbutton[device] = value;
}
int IO_GetMouseButton(int device) { return ValidDevice(device) ? g_current.button[device] : 0; }
void IO_SetMouseButton(int value, int device) {
    if (ValidDevice(device) && ValidButton(value)) g_current.button[device] = value;
}
bool IO_MouseButtonDown(int button, int device) {
    return ValidDevice(device) && ValidButton(button) && g_current.mheld[device][button - 1] != 0;
}
bool IO_MouseButtonPressed(int button, int device) {
    return ValidDevice(device) && ValidButton(button) && g_current.mpressed[device][button - 1] != 0;
}
bool IO_MouseButtonReleased(int button, int device) {
    return ValidDevice(device) && ValidButton(button) && g_current.mreleased[device][button - 1] != 0;
}
bool IO_WheelUp(int device) { return ValidDevice(device) && g_current.wheelup[device] != 0; }
bool IO_WheelDown(int device) { return ValidDevice(device) && g_current.wheeldown[device] != 0; }

void IO_ClearMouseButton(int button, int device) {
    if (!ValidDevice(device) || !ValidButton(button)) return;
    g_current.mheld[device][button - 1] = g_current.mpressed[device][button - 1] = 0;
    g_current.mreleased[device][button - 1] = 0;
    if (device == 0)
        g_pending.mheld[0][button - 1] = g_pending.mpressed[0][button - 1] = g_pending.mreleased[0][button - 1] = 0;
}

int IO_MouseX(int device) { return ValidDevice(device) ? g_current.mousex[device] : 0; }
int IO_MouseY(int device) { return ValidDevice(device) ? g_current.mousey[device] : 0; }

void IO_Clear() {
    ClearKeyboard(g_current);
    ClearKeyboard(g_pending);
    g_typingLength = 0;
    ClearMouseDevice0(g_current);
    ClearMouseDevice0(g_pending);
}
