// The input of one pass of the game: the keyboard and mouse copies, the key
// map, the recording or playback file, the pointer records, the gamepads and
// the virtual buttons.
//
// It belongs to the pass (World_PassState.h), reached through Input().
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "world/input/Gamepad_Class.h"
#include "world/input/IO_Main.h"
#include "world/input/Virtual_Buttons.h"
#include "world/services/World_PassState.h"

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
