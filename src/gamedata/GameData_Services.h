// The seams between the game-data loader and the subsystems whose chunks,
// resets, prepare steps and start-up calls it drives. A subsystem registers
// its own reader or hook here when it starts; a slot left empty means that
// subsystem is not part of the build yet and its step does nothing.
#pragma once

#include <cstdint>

#include "foundation/Service.h"
#include "gamedata/GameData_View.h"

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
// The reader of a chunk id, null when it has none (the chunk fuzz target).
GameDataChunkReader GameData_GetChunkReader(uint32_t id);
void GameData_SetReset(EGameDataReset slot, void (*reset)());
void GameData_SetPrepare(EGameDataPrepare step, bool (*prepare)());

// A prepare step: its line on the debug console, the message shown when it
// fails, and the registered step (null: nothing to do).
struct SGameDataPrepareStep {
    const char* line;
    const char* failure;
    bool (*run)();
};
const SGameDataPrepareStep& GameData_GetPrepare(EGameDataPrepare step);

// Calls into the subsystems above the game data (the builtin registration,
// the world, the debugger link and physics): each owner installs its
// implementation in g_GameDataServices at start-up; the null implementation,
// for a subsystem that is not there, does nothing.
class IGameDataServices {
public:
    virtual ~IGameDataServices() = default;
    // World and run loop.
    virtual void InitWFLFunctions() {}
    // This game was started by another game (`zrg_player_run`).
    virtual bool PlayerMode() { return false; }
    virtual void Room_SetInstanceIdCounter(int32_t id) {}
    virtual void Room_SetTileIdCounter(int32_t id) {}
    virtual void Room_LoadOrder(const int32_t* rooms, uint32_t count) {}
    virtual void SetOrientationLock(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped) {}
    // Debugger link and physics.
    virtual void SetDebugOverlay(int state) {}
    virtual void Physics_InstallAssertHandler() {}
};
extern TService<IGameDataServices> g_GameDataServices;
