// The seams between the game-data loader and the subsystems whose chunks,
// resets, prepare steps and start-up calls it drives. A subsystem registers
// its own reader or hook here when it starts; a slot left empty means that
// subsystem is not part of the build yet and its step does nothing.
#pragma once

#include <cstdint>

#include "gamedata/GameData_View.h"

class IniFile;

// A main-pass chunk reader: the payload lies inside the file (checked); any
// further read goes through the view. False (with a failure recorded in the
// view) fails the load.
using GameDataChunkReader = bool (*)(CDataView& view, const SChunk& chunk);

// The resets run, in this order, at the start of the main pass.
enum EGameDataReset {
    RESET_SOUNDS,
    RESET_SPRITES,
    RESET_BACKGROUNDS,
    RESET_PATHS,
    RESET_SCRIPTS,
    RESET_FONTS,
    RESET_TIMELINES,
    RESET_OBJECTS,
    RESET_ROOMS,
    RESET_OPTIONS,
    RESET_COUNT
};

// The prepare steps, in the order `Runner_PrepareResources` runs them.
enum EGameDataPrepare {
    PREPARE_EXTENSIONS,
    PREPARE_CONSTANTS,
    PREPARE_SCRIPTS,
    PREPARE_TIMELINES,
    PREPARE_OBJECTS,
    PREPARE_ROOMS,
    PREPARE_SOUNDS,
    PREPARE_COUNT
};

void GameData_SetChunkReader(uint32_t id, GameDataChunkReader reader);
GameDataChunkReader GameData_GetChunkReader(uint32_t id);
void GameData_SetReset(EGameDataReset slot, void (*reset)());
void GameData_SetPrepare(EGameDataPrepare step, bool (*prepare)());

// Calls into the world, graphics, audio and debugger subsystems. Each is
// optional: null means the owning subsystem is not there to call.
struct SGameDataServices {
    // World and run loop.
    void (*InitWFLFunctions)() = nullptr;
    void (*Room_SetInstanceIdCounter)(int32_t id) = nullptr;
    void (*Room_SetTileIdCounter)(int32_t id) = nullptr;
    void (*Room_LoadOrder)(const int32_t* rooms, uint32_t count) = nullptr;
    void (*IO_LoadVirtualButtons)(IniFile* ini) = nullptr;
    void (*Variable_InitWorkingDirectory)(const char* gamePath) = nullptr;
    void (*SetOrientationLock)(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped) = nullptr;
    // Graphics.
    void (*GR_D3D_SetDisplayMode)(int depth, int width, int height, int frequency) = nullptr;
    bool (*GR_D3D_Init)(int width, int height, uint32_t infoFlags) = nullptr;
    void (*GR_Window_SetColour)(uint32_t bgr) = nullptr;
    void (*Background_InitTextures)() = nullptr;
    void (*Sprite_InitTextures)() = nullptr;
    void (*Font_InitTextures)() = nullptr;
    // Audio.
    bool (*Sound_InitHardware)() = nullptr;
    void (*Audio_PrepareSounds)() = nullptr;
    // Debugger link and physics.
    void (*SetDebugOverlay)(int state) = nullptr;
    void (*Physics_InstallAssertHandler)() = nullptr;
};
SGameDataServices& GameData_Services();
