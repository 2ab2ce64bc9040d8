// The game's options: the OPTN chunk (old and new layout) with the game's
// constants, the "DEFAULT" keys of `options.ini`, and their defaults.
#pragma once

#include <cstdint>
#include <string>

#include "gamedata/GameData_View.h"

class IniFile;

// Bit numbers of the option word (new layout).
enum EOptionBit {
    OPTION_FULLSCREEN = 0,
    OPTION_NEW_AUDIO = 2,
    OPTION_SHOW_CURSOR = 4,
    OPTION_SET_DISPLAY_MODE = 7,
    OPTION_FULLSCREEN_KEY = 9,
    OPTION_FREEZE_INACTIVE = 15,
    OPTION_ERRORS_FATAL = 21,
    OPTION_UNINITIALISED_ERRORS = 22,
    OPTION_BIT_COUNT = 26
};

struct SOptionValues {
    uint32_t bits = 0;         // bits 0-25 as EOptionBit numbers them
    bool errorDialogs = true;  // cleared by -noerrors
    int32_t number10 = 100;    // stored, no reader
    uint32_t windowColour = 0xFFFFFF;
    int32_t colourDepth = 0;
    int32_t resolution = 0;
    int32_t frequency = 0;
    int32_t number24 = 0;     // stored, no reader
    int32_t number28 = 0;     // stored, no reader
    uint32_t fileOffset = 0;  // a file offset, no reader
    bool flag38 = true;       // stored, no reader
    int versionMajor = 0;
    int versionMinor = 0;
    // The game's constants: parallel arrays (MemoryManager blocks) of texts
    // inside the loaded game file, which lives as long as they do.
    uint32_t constantCount = 0;
    const char** constantNames = nullptr;
    const char** constantValues = nullptr;
    // From options.ini.
    bool debugMode = false;
    bool trace = false;
    bool newDebugger = false;
    std::string debugIP;
    int debugPort = 0;
    bool orientLandscape = true, orientLandscapeFlipped = true, orientPortrait = true, orientPortraitFlipped = true;

    bool Bit(int n) const { return (bits >> n) & 1u; }
    void SetBit(int n, bool on) { bits = on ? (bits | 1u << n) : (bits & ~(1u << n)); }
    bool FullScreen() const { return Bit(OPTION_FULLSCREEN); }
    bool NewAudio() const { return Bit(OPTION_NEW_AUDIO); }
    bool ShowCursor() const { return Bit(OPTION_SHOW_CURSOR); }
    bool SetDisplayMode() const { return Bit(OPTION_SET_DISPLAY_MODE); }
    bool FullScreenKey() const { return Bit(OPTION_FULLSCREEN_KEY); }
    bool FreezeInactive() const { return Bit(OPTION_FREEZE_INACTIVE); }
    bool ErrorsFatal() const { return Bit(OPTION_ERRORS_FATAL); }
    bool UninitialisedErrors() const { return Bit(OPTION_UNINITIALISED_ERRORS); }
};
SOptionValues& Options();

// Every option to its default (the new-audio bit, bits 23-25 and the file
// offset keep their values), error dialogs on, no constants.
void Option_SetDefaults();
// Applies -noerrors and -inawindow over the options.
void Option_ApplyCommandLine();
// Reads an OPTN payload. False for a new layout whose version is not 2
// (nothing changed); false with a recorded failure for a damaged payload.
bool Option_Load(CDataView& view, const SChunk& chunk);
// The main pass's reader: a wrong layout version is ignored, damage fails.
bool Option_LoadChunk(CDataView& view, const SChunk& chunk);
// The "DEFAULT" keys of `options.ini`.
void Option_ReadIni(IniFile* ini);
// Frees the constant arrays.
void Option_FreeConstants();
