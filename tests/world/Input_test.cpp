// Keyboard and mouse input end to end inside the process: SDL events pushed
// into SDL's queue go through the main window's message handling into the
// pending state, and each step's update latches them; recording and
// playback files; gamepads over SDL's virtual joysticks.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "foundation/Run_CommandLine.h"
#include "graphics/Device_Services.h"
#include "graphics/Window_Mapping.h"
#include "platform/input/Pad_Devices.h"
#include "platform/window/Window_Main.h"
#include "world/World_TestSupport.h"
#include "world/async/Async_Requests.h"
#include "world/input/Gamepad_Class.h"
#include "world/input/IO_Main.h"
#include "world/input/IO_Record.h"
#include "world/input/IO_Variables.h"
#include "world/rooms/Room_Draw.h"
#include "world/run/Main_Entry.h"
#include "world/run/Run_InputStages.h"

namespace {

using namespace wftest;

// A clean input state on a running video system; everything back at the end.
class Input : public ::testing::Test {
protected:
    // The command line is saved before a test can edit it, and put back in the destructor. The
    // queue is emptied so that events left by an earlier test cannot reach this test's first step.
    Input() : m_commandLine(CommandLineOption()) {
        Video_Start();
        // Pumping first brings whatever the platform has waiting into SDL's queue, so the flush on
        // the next line removes that too.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        IO_Init();
        IO_Update();  // the first latch, which takes the current state as the pending one
    }
    ~Input() override {
        IO_CloseRecording();
        // Goes back before IO_Init, which reads the playback settings from it; the other way
        // round, the reset would start the test's playback again.
        CommandLineOption() = m_commandLine;
        IO_Init();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Video_Stop();
    }

    // Drains the queue through the window's message handling, then runs the
    // step's input update.
    static void Step() {
        // Messages only change the pending state, so they must be handled before the update that
        // latches it. In the opposite order each input would show up one step late.
        Main_PumpMessages();
        IO_Update();
    }

    // SDL_PushEvent copies the event into the queue and returns 1 only when it was added. A failed
    // ASSERT here returns from Push alone, so the test is marked failed but runs on.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // Scancode and keycode are passed separately because the translation to key codes uses either
    // one, depending on the key. A caller can pair them as a foreign layout or Num Lock would.
    static void Key(SDL_Scancode scancode, SDL_Keycode keycode, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = keycode;
        Push(e);
    }
    // The event holds a fixed array of UTF-8 bytes; SDL_strlcpy cuts longer text to fit and keeps
    // the terminator.
    static void Text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        Push(e);
    }
    // A caller that gives no position sends 10, 20, wherever the last Move went, so tests that
    // check the position pass it here as well.
    static void Button(Uint8 button, bool down, int x = 10, int y = 20) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    static void Move(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
    }
    // A positive y is a turn up and a negative one a turn down, as in SDL's own wheel events.
    static void Wheel(int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        Push(e);
    }

private:
    SCommandLine m_commandLine;
};

// What game code can see of the keys of a step.
struct SKeyView {
    // The three flags are independent: a key tapped between two steps is pressed and released
    // without being held.
    bool held, pressed, released;
};
SKeyView KeyView(int key) { return {IO_KeyDown(key), IO_KeyPressed(key), IO_KeyReleased(key)}; }
bool operator==(const SKeyView& a, const SKeyView& b) {
    return a.held == b.held && a.pressed == b.pressed && a.released == b.released;
}

TEST_F(Input, KeysArePressedHeldAndReleasedStepByStep) {
    Key(SDL_SCANCODE_A, SDLK_a, true);
    Step();
    // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
    EXPECT_TRUE((KeyView('A') == SKeyView{true, true, false}));
    EXPECT_EQ(IO_GetKey(), 'A');
    EXPECT_EQ(IO_GetLastKey(), 'A');
    // An auto-repeat does not press again.
    Key(SDL_SCANCODE_A, SDLK_a, true, true);
    Step();
    EXPECT_TRUE((KeyView('A') == SKeyView{true, false, false}));
    // Holding A, then B, then letting B go returns to A; letting A go gives 0.
    Key(SDL_SCANCODE_B, SDLK_b, true);
    Step();
    EXPECT_EQ(IO_GetKey(), 'B');
    Key(SDL_SCANCODE_B, SDLK_b, false);
    Step();
    // B's release hands the current key back to A, which is still down, although no new event for
    // A arrived.
    EXPECT_EQ(IO_GetKey(), 'A');
    EXPECT_TRUE(IO_KeyReleased('B'));
    Key(SDL_SCANCODE_A, SDLK_a, false);
    Step();
    EXPECT_EQ(IO_GetKey(), 0);
    // Down and up between two steps: pressed and released, not held.
    Key(SDL_SCANCODE_SPACE, SDLK_SPACE, true);
    // Both events are queued before the one Step, so a single latch has to keep both edges.
    // Keeping just the final up state would lose the tap.
    Key(SDL_SCANCODE_SPACE, SDLK_SPACE, false);
    Step();
    EXPECT_TRUE((KeyView(32) == SKeyView{false, true, true}));
    Step();
    // The edges last one step; with no new events the next latch clears them.
    EXPECT_TRUE((KeyView(32) == SKeyView{false, false, false}));
}

TEST_F(Input, VirtualKeyCodesFollowLayoutForLettersAndPositionForTheRest) {
    // Each modifier holds two codes, the one shared by both sides and the one for its own side:
    // left shift gives 16 and 0xa0, right shift 16 and 0xa1. The other keys give one code.
    struct SCase {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        std::vector<int> held;  // codes held afterwards
    } cases[] = {
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, {16, 0xa0}},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, {16, 0xa1}},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, {17, 0xa2}},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, {17, 0xa3}},
        {SDL_SCANCODE_LALT, SDLK_LALT, {18, 0xa4}},
        {SDL_SCANCODE_RALT, SDLK_RALT, {18, 0xa5}},
        {SDL_SCANCODE_Q, SDLK_a, {'A'}},      // a French keyboard's A key
        {SDL_SCANCODE_KP_1, SDLK_END, {97}},  // keypad 1 with Num Lock off
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, {110}},
        {SDL_SCANCODE_SEMICOLON, SDLK_m, {'M'}},
        {SDL_SCANCODE_F4, SDLK_F4, {115}},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, {37}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        IO_Clear();
        Key(c.scancode, c.keycode, true);
        Step();
        int heldCount = 0;
        // Counting every held code catches extra ones that the list does not name. Keypad 1
        // arrives with the End keycode, for example, and must hold 97 and nothing else.
        for (int k = 0; k < 256; ++k) heldCount += IO_KeyDown(k);
        EXPECT_EQ(heldCount, int(c.held.size()));
        for (int k : c.held) EXPECT_TRUE(IO_KeyPressed(k)) << k;
        Key(c.scancode, c.keycode, false);
        Step();
        for (int k : c.held) EXPECT_TRUE(IO_KeyReleased(k)) << k;
        for (int k = 0; k < 256; ++k) EXPECT_FALSE(IO_KeyDown(k)) << k;
    }
}

TEST_F(Input, KeyMapTranslatesAndIgnoresCodesOutsideTheTables) {
    // The translation happens as the key event comes in, so the physical A is stored as B and
    // leaves no trace under its own code.
    IO_SetKeyMap('A', 'B');
    Key(SDL_SCANCODE_A, SDLK_a, true);
    Step();
    EXPECT_TRUE(IO_KeyDown('B'));
    EXPECT_FALSE(IO_KeyDown('A'));
    // The release goes through the same map and lets B go, which is why the current key is 0 after
    // the next step.
    Key(SDL_SCANCODE_A, SDLK_a, false);
    IO_SetKeyMap('C', 300);
    IO_SetKeyMap('D', -5);
    Key(SDL_SCANCODE_C, SDLK_c, true);
    Key(SDL_SCANCODE_D, SDLK_d, true);
    Step();
    EXPECT_EQ(IO_GetKey(), 0);
    // C and D map to 300 and -5, outside the 256 codes, so their presses are dropped whole: even
    // the last key still names B from the step before.
    EXPECT_EQ(IO_GetLastKey(), 'B');
    Key(SDL_SCANCODE_C, SDLK_c, false);
    Key(SDL_SCANCODE_D, SDLK_d, false);
    Step();
    // B's release belonged to the previous step, so by now no code may show a release, and the
    // releases of C and D are dropped like their presses.
    for (int k = 0; k < 256; ++k) EXPECT_FALSE(IO_KeyReleased(k) || IO_KeyDown(k)) << k;
    // A code outside the table has no entry and comes back as itself.
    EXPECT_EQ(IO_GetKeyMap(300), 300);
    IO_ResetKeyMap();
    EXPECT_EQ(IO_GetKeyMap('C'), 'C');
}

TEST_F(Input, TypedTextBuildsTheKeyboardString) {
    // The two escaped bytes are one character in UTF-8. The events then apply in queue order: the
    // text is added, backspace takes off the final "o", and tab adds nothing.
    Text("h\xC3\xA9llo");
    Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
    Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, false);
    Key(SDL_SCANCODE_TAB, SDLK_TAB, true);  // not added, but the last character
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9ll");
    EXPECT_EQ(IO_GetLastChar(), 9);
    // Backspace on an empty string changes nothing.
    IO_SetKeyboardString("");
    Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    // A full string starts again with the character typed last.
    IO_SetKeyboardString(std::string(1023, 'x').c_str());
    Text("y");
    Step();
    // The 1023 characters set above already count as full for typing, so "y" is not appended but
    // starts the string anew.
    EXPECT_STREQ(IO_GetKeyboardString(), "y");
    // Setting it keeps the first 1024 characters.
    IO_SetKeyboardString(std::string(2000, 'z').c_str());
    // Set directly, the string may hold 1024 characters, one more than the length at which typing
    // starts it afresh.
    EXPECT_EQ(std::string(IO_GetKeyboardString()).size(), 1024u);
}

TEST_F(Input, MouseButtonsWheelAndPosition) {
    Move(40, 50);
    Button(SDL_BUTTON_LEFT, true, 40, 50);
    Button(SDL_BUTTON_MIDDLE, true, 40, 50);
    Wheel(1);
    Step();
    EXPECT_TRUE(IO_MouseButtonDown(1, 0));
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
    // SDL numbers the middle button 2 and the right one 3, while the game's codes have them the
    // other way round. The middle press therefore reads as button 3, and button 2 must stay up.
    EXPECT_TRUE(IO_MouseButtonPressed(3, 0));
    EXPECT_FALSE(IO_MouseButtonDown(2, 0));
    // With two buttons down the current one is the button pressed last, here the middle.
    EXPECT_EQ(IO_GetMouseButton(0), 3);
    EXPECT_TRUE(IO_WheelUp(0));
    EXPECT_FALSE(IO_WheelDown(0));
    EXPECT_EQ(IO_MouseX(0), 40);
    EXPECT_EQ(IO_MouseY(0), 50);
    EXPECT_EQ(IO_PointerRecords()[0].state, 0x80000003u);
    Button(SDL_BUTTON_LEFT, false);
    Button(SDL_BUTTON_MIDDLE, false);
    Wheel(-2);
    Step();
    EXPECT_TRUE(IO_MouseButtonReleased(1, 0));
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    // The wheel flags last one step: the turn up from the step before is gone, and the turn of -2
    // sets a plain flag for down.
    EXPECT_FALSE(IO_WheelUp(0));
    EXPECT_TRUE(IO_WheelDown(0));
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    // The current button falls to 0 once both are released, but the last button keeps its value.
    EXPECT_EQ(IO_GetLastButton(0), 3);
    // Devices and buttons outside the ranges read 0 and are not written.
    IO_SetMouseButton(2, 10);
    // The call above names device 10 and this one button 4 on device 0. Neither may be stored, so
    // both devices still read 0 below. Button numbers start at 1, so asking for button 0 gives
    // false.
    IO_SetMouseButton(4, 0);
    EXPECT_EQ(IO_GetMouseButton(10), 0);
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_FALSE(IO_MouseButtonDown(0, 0));
}

// One line per step of everything a recording carries.
std::string StateLine() {
    const SInputState& s = IO_State();
    std::string line = std::to_string(s.key) + "/" + std::to_string(s.lastkey) + "/" + std::to_string(s.lastchar) +
                       "/" + IO_GetKeyboardString() + "/";
    // Only keys with a flag set are written, as the code and then the held, pressed and released
    // digits: "161:110" is key 161 held and pressed but not released.
    for (int k = 0; k < 256; ++k)
        if (s.held[k] || s.pressed[k] || s.released[k])
            line += std::to_string(k) + ":" + char('0' + s.held[k]) + char('0' + s.pressed[k]) +
                    char('0' + s.released[k]) + " ";
    // One digit per button adds 1 for held, 2 for pressed and 4 for released, so a fresh press
    // reads 3 and a plain release 4. The sum is at most 7 and stays a single digit.
    for (int b = 0; b < 3; ++b) line += char('0' + s.mheld[0][b] + 2 * s.mpressed[0][b] + 4 * s.mreleased[0][b]);
    line += std::to_string(s.wheelup[0]) + std::to_string(s.wheeldown[0]) + "@" + std::to_string(s.recordedMousex) +
            "," + std::to_string(s.recordedMousey);
    return line;
}

TEST_F(Input, PlaybackOfARecordingGivesTheSameSteps) {
    TempDir dir;
    const std::string file = dir.File("input.rec");
    SCommandLine& cl = CommandLineOption();
    cl.record = true;
    cl.recordFile = file;
    // Recording starts here, so the command line has to be filled in first. The IO_Update that
    // follows already writes a frame, before the six steps of the loop.
    IO_Init();
    IO_Update();
    std::vector<std::string> recorded;
    for (int step = 0; step < 6; ++step) {
        if (step == 1) {
            Key(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, true);
            Text("Q");
            Move(7, 9);
        }
        if (step == 2) {
            Button(SDL_BUTTON_RIGHT, true);
            Wheel(-1);
        }
        if (step == 3) {
            Key(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false);
            Button(SDL_BUTTON_RIGHT, false);
        }
        Step();
        recorded.push_back(StateLine());
    }
    // The file must be closed before its size is taken, so that every frame has reached it.
    IO_CloseRecording();
    // Makes sure the recording holds real input: right shift is code 161. Without this, two runs
    // of empty steps would also compare equal.
    EXPECT_NE(recorded[1].find("161:110"), std::string::npos) << recorded[1];
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    // Six steps and the update made right after IO_Init give 7 frames. Opening at the end makes
    // tellg the file's size.
    ASSERT_EQ(int(in.tellg()), 7 * IO_RECORD_FRAME_SIZE);

    cl.record = false;
    cl.playback = true;
    IO_Init();
    Key(SDL_SCANCODE_Z, SDLK_z, true);  // live input is not read during playback
    // Uses up the frame written by that first update, so that the six steps below line up with the
    // six recorded lines.
    Step();
    std::vector<std::string> played;
    for (int step = 0; step < 6; ++step) {
        Step();
        played.push_back(StateLine());
    }
    EXPECT_EQ(played, recorded);
    // Past the end: nothing pressed any more, held keys stay.
    Step();
    for (int k = 0; k < 256; ++k) EXPECT_FALSE(IO_KeyPressed(k));
}

TEST_F(Input, ACutShortOrDamagedRecordingEndsPlaybackCleanly) {
    TempDir dir;
    const std::string file = dir.File("cut.rec");
    // One full frame holding an unterminated string and key 65 held, then a
    // frame cut inside the held keys.
    SInputState s{};
    // Every unit is filled, leaving no terminator, so reading the string back has to stop at its
    // capacity by itself; the test expects 1024 characters.
    for (uint16_t& unit : s.string) unit = 'x';
    s.held[65] = 1;
    s.key = 65;
    const size_t cut = 2100;
    std::vector<uint8_t> bytes(IO_RECORD_FRAME_SIZE + cut);
    IO_RecordEncode(s, bytes.data());
    // A different key in the second frame shows which frame a step has read.
    s.key = 66;
    // The encoder writes a whole frame, but only 2100 bytes are left in the buffer for the second
    // one. It is encoded here in full and then copied up to the cut.
    std::vector<uint8_t> second(IO_RECORD_FRAME_SIZE);
    IO_RecordEncode(s, second.data());
    std::copy(second.begin(), second.begin() + cut, bytes.begin() + IO_RECORD_FRAME_SIZE);
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    SCommandLine& cl = CommandLineOption();
    cl.playback = true;
    cl.recordFile = file;
    IO_Init();
    ASSERT_TRUE(IO_IsPlayingBack());
    Step();
    EXPECT_EQ(std::string(IO_GetKeyboardString()).size(), 1024u);
    EXPECT_TRUE(IO_KeyDown(65));
    Step();
    EXPECT_EQ(IO_GetKey(), 66);  // the fields the half frame covers
    // Playback stops in the very step that meets the cut, yet the fields read before it still
    // count for that step.
    EXPECT_FALSE(IO_IsPlayingBack());
    Step();
    // With playback over and no live events, the latched key simply stays as it was.
    EXPECT_EQ(IO_GetKey(), 66);

    // A file that cannot be opened: the run goes on without playback.
    cl.recordFile = dir.File("missing/none.rec");
    IO_Init();
    EXPECT_FALSE(IO_IsPlayingBack());
}

// ---------------------------------------------------------------- gamepads

// A virtual game controller plugged in for the guard's lifetime.
class VirtualPad {
public:
    // A constructor cannot use ASSERT, so failure is left in m_joystick: attaching gives -1 on an
    // error, opening that index gives null, and Ok() reports both. Tests must check Ok() before
    // using the pad.
    VirtualPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test Pad";
        m_device = SDL_JoystickAttachVirtualEx(&desc);
        m_joystick = SDL_JoystickOpen(m_device);
    }
    ~VirtualPad() { Unplug(); }
    bool Ok() const { return m_joystick != nullptr; }
    // SDL applies the values set on a virtual joystick at its next joystick update, so a test sees
    // them only after something has run one.
    void Axis(SDL_GameControllerAxis axis, Sint16 value) { SDL_JoystickSetVirtualAxis(m_joystick, axis, value); }
    void Button(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0);
    }
    void Unplug() {
        // Makes a second call do nothing, so a test may unplug the pad itself and the destructor
        // can still run afterwards.
        if (m_joystick == nullptr) return;
        SDL_JoystickClose(m_joystick);
        SDL_JoystickDetachVirtual(m_device);
        m_joystick = nullptr;
    }

private:
    // A device index, which is what opening and detaching take, not the joystick's instance id.
    int m_device = -1;
    SDL_Joystick* m_joystick = nullptr;
};

// The gamepad system events queued so far: "event_type pad_index" each.
std::vector<std::string> PadEvents() {
    std::vector<std::string> events;
    for (HTTP_REQ_CONTEXT* r = Async_RequestListHead(); r != nullptr; r = r->m_pNext) {
        int32_t map = -1;
        if (r->m_pProcess == nullptr || r->m_pProcess(r, r->m_pUserData, &map) != ASYNC_EVENT_SYSTEM) continue;
        CDS_Map* m = DS_GetMap(map);
        if (m == nullptr) continue;
        SValue key{};
        key.kind = VALUE_STRING;
        key.str = const_cast<char*>("event_type");
        // A missing entry gives "?" here and -99 below, so the comparison fails with a readable
        // line instead of reading through null.
        std::string line = m->Find(&key) != nullptr ? m->Find(&key)->value.str : "?";
        key.str = const_cast<char*>("pad_index");
        line += " " + std::to_string(m->Find(&key) != nullptr ? int(m->Find(&key)->value.real) : -99);
        // The list starts with the newest record, so inserting at the front returns the events in
        // the order they were queued.
        events.insert(events.begin(), line);
    }
    return events;
}

class Gamepads : public Input {
protected:
    // The base constructor has already started video and input. Emptying the queue first means
    // PadEvents sees only what this test causes.
    Gamepads() {
        Async_FreeRequests();
        GamePad_Init();
    }
    ~Gamepads() override {
        // Runs before the base destructor, so the gamepads are shut down while SDL's video system
        // is still up.
        GamePad_Quit();
        Async_FreeRequests();
    }
};

TEST_F(Gamepads, DiscoveredAndLostThroughTheAsyncQueue) {
    ASSERT_TRUE(GamePad_IsSupported());
    EXPECT_EQ(GamePad_Count(), 4);
    EXPECT_FALSE(GamePad_Get(0)->Connected());
    // The count is the number of slots, not of pads plugged in: it is 4 with nothing connected,
    // and slots 0 to 3 are valid.
    EXPECT_EQ(GamePad_Get(4), nullptr);
    VirtualPad pad;
    ASSERT_TRUE(pad.Ok()) << SDL_GetError();
    // Found only by the connection poll that a device change brings.
    IO_Update();
    EXPECT_FALSE(GamePad_Get(0)->Connected());
    // Unlike the bare update above, Step also handles the queued messages, and the device change
    // among them brings on the poll.
    Step();
    ASSERT_TRUE(GamePad_Get(0)->Connected());
    // The slot gives this text and not "Test Pad", the name the device itself carries.
    EXPECT_EQ(GamePad_Get(0)->Description(), "Xbox 360 Controller (XInput STANDARD GAMEPAD)");
    EXPECT_EQ(GamePad_Get(0)->ButtonCount(), 16);
    pad.Unplug();
    Step();
    EXPECT_FALSE(GamePad_Get(0)->Connected());
    EXPECT_EQ(GamePad_Get(0)->Description(), "");
    EXPECT_EQ(GamePad_Get(0)->ButtonCount(), 0);
    const std::vector<std::string> expected = {"gamepad discovered 0", "gamepad lost 0"};
    EXPECT_EQ(PadEvents(), expected);
}

TEST_F(Gamepads, ButtonsTriggersAxesAndDeadZone) {
    VirtualPad pad;
    ASSERT_TRUE(pad.Ok()) << SDL_GetError();
    // Polls directly, so this test does not depend on a device event being handled first.
    GamePad_PollConnections();
    CGamepadDevice& p = *GamePad_Get(0);
    ASSERT_TRUE(p.Connected());
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    // A virtual pad's trigger axes run from -32768 (released) to 32767; the
    // controller halves them into 0 to 32767.
    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 130);  // 16449: the byte 128
    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);   // 16384: the byte 127
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);      // fully down
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 19661);     // about 0.6
    IO_Update();
    const int face1 = GamePad_ButtonIndex(0x8001);
    EXPECT_EQ(face1, 12);
    EXPECT_TRUE(p.ButtonDown(face1));
    EXPECT_TRUE(p.ButtonPressed(face1));
    // The byte 128 reads as 0.5, which is 128 / 256; dividing by 255 would give about 0.502 and
    // fail.
    EXPECT_FLOAT_EQ(p.ButtonValue(GamePad_ButtonIndex(0x8007)), 0.5f);
    EXPECT_TRUE(p.ButtonDown(GamePad_ButtonIndex(0x8007)));
    // The right trigger's byte 127 does not count as down while 128 on the left does, so the two
    // values sit on either side of the threshold.
    EXPECT_FALSE(p.ButtonDown(GamePad_ButtonIndex(0x8008)));
    EXPECT_NEAR(p.AxisValue(GamePad_AxisIndex(0x8012)), 1.0f, 1e-4);  // gp_axislv, negated
    EXPECT_NEAR(p.AxisValue(GamePad_AxisIndex(0x8013)), 0.6f, 1e-3);
    p.m_deadzone = 0.2f;
    // Past the dead zone the rest of the range is stretched back to 0 to 1: (0.6 - 0.2) / (1 -
    // 0.2) = 0.5.
    EXPECT_NEAR(p.AxisValue(GamePad_AxisIndex(0x8013)), 0.5f, 1e-3);
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 3277);  // about 0.1
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    IO_Update();
    // A value of 0.1 lies inside the dead zone of 0.2 and reads as exactly 0.
    EXPECT_EQ(p.AxisValue(GamePad_AxisIndex(0x8013)), 0.0f);
    EXPECT_TRUE(p.ButtonReleased(face1));
    EXPECT_FALSE(p.ButtonDown(face1));
    // Unknown codes map to index 0; raw indices pass; out of range reads 0.
    EXPECT_EQ(GamePad_ButtonIndex(32800), 0);
    EXPECT_EQ(GamePad_AxisIndex(0x8011), 0);
    EXPECT_EQ(GamePad_AxisIndex(7), 7);
    EXPECT_EQ(p.AxisValue(7), 0.0f);
    EXPECT_FALSE(p.ButtonDown(-1));
    EXPECT_EQ(p.ButtonValue(99), 0.0f);
    p.SetVibration(2.0f, -1.0f);
    // Strengths are limited to the range 0 to 1, so 2 is stored as 1 and -1 as 0.
    EXPECT_EQ(p.m_vibrationLeft, 1.0f);
    EXPECT_EQ(p.m_vibrationRight, 0.0f);
}

}  // namespace

namespace {

TEST_F(Input, BuiltinVariablesReadAndWriteTheStepsState) {
    // The pointer reaches mouse_x through the window mappings (no room: as it is).
    TServiceGuard<IWindowMapServices> map{g_WindowMapServices, nullptr};
    TServiceGuard<IDeviceServices> device{g_DeviceServices, nullptr};
    Room_DrawInstall();
    Move(3, 4);
    Text("\xC3\xA9");
    Key(SDL_SCANCODE_K, SDLK_k, true);
    Step();
    EXPECT_EQ(IO_RoomMouseX(), 3.0f);
    EXPECT_EQ(IO_RoomMouseY(), 4.0f);
    EXPECT_EQ(IO_GetKey(), 'K');
    EXPECT_EQ(IO_LastCharText(), "\xC3\xA9");
    EXPECT_STREQ(IO_GetKeyboardString(), "\xC3\xA9");
    IO_SetKeyboardString("abc");
    IO_SetKey(7);  // until the next latch only
    IO_SetLastChar('z');
    EXPECT_STREQ(IO_GetKeyboardString(), "abc");
    EXPECT_EQ(IO_GetKey(), 7);
    EXPECT_EQ(IO_LastCharText(), "z");
    Step();
    // K is still down in the pending state, so the latch writes it over the 7 set by hand. The
    // string set by hand survives the same latch.
    EXPECT_EQ(IO_GetKey(), 'K');
    EXPECT_STREQ(IO_GetKeyboardString(), "abc");
}

}  // namespace

namespace {

TEST_F(Gamepads, JoysticksAreReadRawAndDetectedOnDeviceChanges) {
    VirtualPad pad;
    ASSERT_TRUE(pad.Ok()) << SDL_GetError();
    Joystick_RequestDetect();
    Joystick_Detect();
    // The mask looks at the first two slots only, one bit each: the pad is in slot 0 and slot 1 is
    // empty.
    EXPECT_EQ(Joystick_PresenceFlags() & 3u, 1u);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
    pad.Button(SDL_CONTROLLER_BUTTON_X, true);  // the joystick's button 3
    SJoystickReading r;
    ASSERT_TRUE(Joystick_Read(0, &r));
    EXPECT_EQ(r.axes[0], 0u);
    // Raw axes are shifted to start at 0: -32768 reads as 0 and 32767 as 65535. Nothing is negated
    // and no dead zone applies.
    EXPECT_EQ(r.axes[1], 65535u);
    EXPECT_EQ(r.buttons, 1u << SDL_CONTROLLER_BUTTON_X);
    EXPECT_EQ(r.name, "Test Pad");
    EXPECT_FALSE(Joystick_Read(1, &r));
    pad.Unplug();
    // No detection is requested here: the unplugging must be enough for the next detect to notice
    // the change.
    Joystick_Detect();
    EXPECT_EQ(Joystick_PresenceFlags() & 3u, 0u);
    Joystick_RequestDetect();  // as at start-up
}

}  // namespace
