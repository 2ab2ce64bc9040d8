// The run state: the globals of the game being run (the running flag, the
// pending room change, the current room and the run-time room table, score,
// lives, health and their captions, the frame timing and the rest), their
// defaults and their release between passes.
#pragma once

#include <cstdint>
#include <vector>

#include "script/World_Access.h"
#include "world/instances/World_Instances.h"

class IBuffer;

// Room-change codes of New_Room; 0 and above go to that room.
enum : int32_t {
    ROOM_CHANGE_NONE = -1,
    ROOM_CHANGE_END_GAME = -100,
    ROOM_CHANGE_RESTART = -200,
    ROOM_CHANGE_LOAD = -300,
    ROOM_CHANGE_QUIT = -400,
};

// The pending room change is New_Room (world/instances/World_Instances.h): set by
// builtins, fatal errors and the debugger link; the step checks it after
// every stage and the frame acts on it.

// The application surface's state.
struct SApplicationSurface {
    uint32_t id = 0xfeeedead;  // none yet
    int width = -1, height = -1;
    bool draw = true;
    int pendingWidth = -1, pendingHeight = -1;
};

struct SRunState {
    bool running = false;
    bool debuggerPaused = false;
    int32_t currentRoomIndex = 0;            // the current room is Run_Room (world/instances/World_Instances.h)
    std::vector<CGameRoom*> rooms;           // run-time copies by room index; null until entered
    SInstanceArray carry;                    // persistent instances on their way to the next room
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100;
    bool showScore = true, showLives = false, showHealth = false;
    bool captionChanged = false;
    char* captionScore = nullptr;  // MemoryManager blocks
    char* captionLives = nullptr;
    char* captionHealth = nullptr;
    int32_t cursorSprite = -1;
    int32_t transitionKind = 0;
    int32_t viewCurrent = 0;
    int32_t gameId = 0;
    int32_t stepCounter = 0;
    bool drawEvents = true;
    SApplicationSurface appSurface;
    int64_t deltaTime = 0;
    int64_t lastStepTime = 0;
    int64_t targetTime = 0;
    int64_t secondStart = 0;
    int32_t frameCounter = 0;
    int32_t fps = 0;
    double fpsReal = 0;              // 1000000 over the last frame's working time in microseconds
    int32_t resizeCountdown = 0;
    char* loadName = nullptr;        // the game file that code -300 loads
    int32_t queuedLoadBuffer = -1;   // the buffer id of a saved game waiting for the next step
    int32_t tempLoadBuffer = -1;     // the buffer id of a file being loaded (deleted after the load)
    const IBuffer* tempLoadBufferData = nullptr;  // that buffer
    bool frameSync = true;           // the debugger link can switch the frame wait off
    bool framePresented = false;     // the last frame's end presented it
    // An instance was marked for removal (or came back from deactivation)
    // since the step last freed the marked ones: the step walks the room's
    // list for them only then.
    bool removalsPending = true;
};
extern SRunState g_Run;

// The defaults of a new pass (captions "Score: '", "Lives: ", "Health: ").
void Run_InitGlobals();
// Frees the captions, the load name and the pass's strings; resets the game
// id and the application surface.
void Run_FreeGlobals();

// Lives and health: on the step from above 0 to 0 or less the other event
// no-more-lives (no-more-health) runs for every instance.
void Run_SetLives(int32_t lives);
void Run_SetHealth(double health);
// A caption text becomes an own copy of the text (none for null).
void Run_SetCaption(char** caption, const char* text);

// The room speed of the current room (a speed of 0 or less is set to 1 in
// the room first); 60 without a room.
int Run_RoomSpeed();
