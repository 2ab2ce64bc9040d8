// The game being run: one object holding the state of a pass of the game
// (the room, object, event-list and instance tables, the run state, the
// current room and the pending room change, the current event, the instance
// change lists, the id and pass counters, the asynchronous requests and the
// payload of the event being delivered, the OS pause report, the input
// stages' readings, the main window's state and the pass's game change). The
// main pass makes one at its start and destroys it at its end, so every pass
// starts clean; code that runs outside a pass (tests, tools) works on a
// standby game. Code reaches the game being run through Game().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/Instance_IdTable.h"
#include "script/World_Access.h"
#include "world/instances/World_Instance.h"
#include "world/objects/Object_EventLists.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Draw.h"
#include "world/rooms/Room_Main.h"
#include "world/run/MainWindow_Messages.h"
#include "world/run/Main_Splash.h"
#include "world/run/Run_Stages.h"

class HTTP_REQ_CONTEXT;
struct SHttpBodyAccount;
class IBuffer;
struct PlatformWindow;

// Room-change codes of the game's newRoom; 0 and above go to that room.
enum : int32_t {
    ROOM_CHANGE_NONE = -1,
    ROOM_CHANGE_END_GAME = -100,
    ROOM_CHANGE_RESTART = -200,
    ROOM_CHANGE_LOAD = -300,
    ROOM_CHANGE_QUIT = -400,
};

// The application surface's state.
struct SApplicationSurface {
    uint32_t id = 0xfeeedead;  // none yet
    int width = -1, height = -1;
    bool draw = true;
    int pendingWidth = -1, pendingHeight = -1;
};

// What the step's last walks over the current room's active list found, so
// that the next may pass over the list: the room in which no active instance
// moves by the world (speeds zero or minus zero, no rare block), and the
// room whose drawn instances (visible, not marked, active) are the few held,
// last to first. A finding holds only for the room it names and only until
// a write that may change it: every such write forgets it
// (Instance_MotionChanged, Instance_DrawnChanged, World_Instance.h), and so
// does every change of a room's lists and of the current room.
struct SWalkHints {
    static constexpr int kDrawnHeld = 32;
    const CGameRoom* still = nullptr;
    const CGameRoom* drawn = nullptr;
    uint64_t drawnChanges = 0;  // the drawn finding was forgotten this often
    int drawnCount = 0;
    CGameInstance* drawnHeld[kDrawnHeld] = {};
};

// The run's numbers and flags (reset by Run_InitGlobals).
struct SRunState {
    bool running = false;
    bool debuggerPaused = false;
    int32_t currentRoomIndex = 0;   // the current room itself is CGame::room
    std::vector<CGameRoom*> rooms;  // run-time copies by room index; null until entered
    SInstanceArray carry;           // persistent instances on their way to the next room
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
    double fpsReal = 0;  // 1000000 over the last frame's working time in microseconds
    int32_t resizeCountdown = 0;
    char* loadName = nullptr;                     // the game file that code -300 loads
    int32_t queuedLoadBuffer = -1;                // the buffer id of a saved game waiting for the next step
    int32_t tempLoadBuffer = -1;                  // the buffer id of a file being loaded (deleted after the load)
    const IBuffer* tempLoadBufferData = nullptr;  // that buffer
    bool frameSync = true;                        // the debugger link can switch the frame wait off
    bool framePresented = false;                  // the last frame's end presented it
    // An instance was marked for removal (or came back from deactivation)
    // since the step last freed the marked ones: the step walks the room's
    // list for them only then.
    bool removalsPending = true;
    SWalkHints walks;
    // The entries of the current room's active list that the walks over its
    // active instances (the selection all) and to a position (instance_id)
    // looked at, for tests that count work.
    uint64_t allVisits = 0;
    // The members the activation and depth updates looked at: the walks of
    // the room's lists for instances that switch or move, the steps to each
    // moved instance's place by depth, and the entries of an instance array
    // compared with one added to it once or walked to tally it; for tests
    // that count work.
    uint64_t placeVisits = 0;
};

// The current event (SEventGlobals) is declared with the world as the engine
// sees it (script/World_Access.h).

// What an asynchronous event carries to game code: the ds_map that
// `async_load` names and the in-app purchase map that `iap_data` names
// (-1: none).
struct SAsyncPayload {
    int32_t asyncLoad = -1;
    int32_t iapData = -1;
};

// The game's asynchronous requests: the request list (newest first), the id
// the next request takes, the stage's pass count, the HTTP records alive
// with the most that may wait or run at once, the largest response body
// a new HTTP job keeps (0: the standard limits), and the account of what all
// HTTP bodies hold together (shared with the jobs, which may outlive the game).
struct SAsyncRequests {
    HTTP_REQ_CONTEXT* head = nullptr;
    int32_t nextId = 0;
    uint64_t pass = 0;
    int32_t httpPending = 0;
    int32_t httpPendingLimit = 0;
    size_t httpBodyLimit = 0;
    std::shared_ptr<SHttpBodyAccount> httpBodies;
};

class CGame {
public:
    // A pass's game: whether an earlier pass ran in this process, and whether
    // this pass runs a game that another game started.
    explicit CGame(bool firstPass = true, bool playerMode = false);
    // Frees what the game still holds (captions, load name, change lists).
    ~CGame();
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    // The room speed every subsystem works with: the current room's (a speed
    // of 0 or less is set to 1 in the room first); without a room 60.
    int RoomSpeed();

    // The game's tables: the room definitions, the object types, the
    // per-event object lists and the instances by id.
    SRoomTable roomTable;
    SObjectTable objectTable;
    SEventLists eventLists;
    CInstanceIdTable instanceIds;

    // The stages of the game's steps.
    CWorldStages stages;

    // The pass's main window (null before it is made or when none could be),
    // its message state, the splash of start-up and what room drawing keeps.
    PlatformWindow* window = nullptr;
    SMainWindowState mainWindow;
    SSplashState splash;
    SRoomDrawState roomDraw;

    SRunState run;
    // The room being run; null before the first room.
    CGameRoom* room = nullptr;
    // The pending room change: -1 none, -100 end the game, -200 restart it,
    // -300 load a game, -400 quit; 0 and above go to that room. 0 until the
    // first room is entered. Code asks for one through Game_SetRoomChange.
    int32_t newRoom = 0;

    // The event being performed and the performer calls running now.
    SEventGlobals event;
    int32_t eventDepth = 0;
    // The event-pass counter: every stage pass takes its value as the pass
    // stamp and then increments it; a new instance takes its current value as
    // its stamp, so a pass skips the instances created while it runs.
    uint64_t eventPassCounter = 0;
    // The relative flag of the drag-and-drop action running now
    // (argument_relative); off in every event's code.
    bool actionRelative = false;
    // The library initialisation code: texts run once when the game starts.
    std::vector<std::string> libraryInitCode;
    bool hasLibraryInitCode = false;

    // Instances whose object changed during a stage (instance_change),
    // instances whose depth changed, and instances whose activation changed;
    // applied after each stage of a step. The activation change is pending
    // while its list is not empty.
    SInstanceArray objectChanges;
    SInstanceArray depthChanges;
    SInstanceArray activationChanges;
    // The three, for what must leave them all (an instance that goes).
    std::array<SInstanceArray*, 3> PendingChanges() { return {&objectChanges, &depthChanges, &activationChanges}; }
    // The largest instance id given so far; a new instance takes the next one.
    // Set from the game header when the data file is read.
    int32_t lastInstanceId = 100000;

    // The asynchronous requests, and the payload of the asynchronous event
    // being delivered (none outside one).
    SAsyncRequests async;
    SAsyncPayload asyncPayload;

    // The OS pause report: a request raised when the window lost the focus,
    // and the step that reports it.
    bool pauseRequest = false;
    bool pausedThisStep = false;

    // The mouse in the room, read at the start of the mouse stage, and the
    // joysticks' presence and the detection request.
    int mouseX = 0, mouseY = 0;
    unsigned joystickFlags = 1u << 16;

    // The pass: whether it is the process's first, and whether its game was
    // started by another game and hands back to it.
    bool firstPass = true;
    bool playerMode = false;
    // The game another game asked to run next (zrg_player_run) and the save
    // area it gave that game.
    std::string requestedGame;
    std::string requestedSaveFolder;
};

// The game being run: the main pass's game during a pass, the standby game
// outside one. Never null.
extern CGame* g_Game;
inline CGame& Game() { return *g_Game; }
// Makes the game the one being run, and the engine's view of the world
// (its instance-id table) that game's.
void Game_SetCurrent(CGame* game);
// Asks for a room change (CGame::newRoom, one of its codes): event passes in
// progress look at the room again before their next instance.
void Game_SetRoomChange(int32_t code);

// Makes a game the one being run for the scope's lifetime (the main pass;
// tests that run a game of their own).
class CGameScope {
public:
    explicit CGameScope(CGame& game) : m_previous(g_Game) { Game_SetCurrent(&game); }
    ~CGameScope() { Game_SetCurrent(m_previous); }
    CGameScope(const CGameScope&) = delete;
    CGameScope& operator=(const CGameScope&) = delete;

private:
    CGame* m_previous;
};
