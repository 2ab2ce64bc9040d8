// The input of one pass of the game: the keyboard and mouse copies, the key
// map, the recording or playback file, the pointer records, the gamepads and
// the virtual buttons.
//
// The pass owns one CInputState: Input_BeginPass makes it fresh when a pass
// starts and Input_EndPass frees it when the pass ends, so a second pass
// (a restart, the pass after a game change) starts from a clean state. The
// window's message hooks and the builtins take no context, so they reach it
// through Input(); a call outside a pass (a test, a message between passes)
// gets a fresh state rather than none.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "world/input/Gamepad_Class.h"
#include "world/input/IO_Main.h"
#include "world/input/Virtual_Buttons.h"

// Input that WF_TEST_INPUT (tests only) delivers before a given step.
struct STestInput {
    int64_t step;
    std::string what;
};

// The gamepad records and whether the platform has pads at all.
struct SGamepadSet {
    std::vector<std::unique_ptr<CGamepadDevice>> pads;
    bool supported = false;
    bool warned = false;  // the missing-support line was written
};

// The virtual-button table (see IO_InitVirtualButtons).
struct SVirtualButtonSet {
    std::vector<SVirtualButton> buttons;
    bool created = false;
    uint32_t previousMask = 0;
    std::string texture;
};

class CInputState {
public:
    CInputState();
    ~CInputState();
    CInputState(const CInputState&) = delete;
    CInputState& operator=(const CInputState&) = delete;

    SInputState current{};
    SInputState pending{};
    int typingLength = 0;
    int keyBefore = 0;  // the key held before the pending one
    bool firstLatch = true;
    int32_t keyMap[IO_KEY_COUNT];
    int64_t steps = 0;
    std::string stringOut;  // IO_GetKeyboardString's text

    FILE* recordFile = nullptr;
    bool recording = false;
    bool playingBack = false;
    std::vector<STestInput> testInput;

    SPointerRecord pointerRecords[IO_POINTER_RECORDS]{};
    SGamepadSet gamepads;
    SVirtualButtonSet virtualButtons;
};

// The current pass's input.
CInputState& Input();
// A fresh input state for a pass that starts; the previous one is freed.
void Input_BeginPass();
// Frees the pass's input state (closing a recording file left open).
void Input_EndPass();
