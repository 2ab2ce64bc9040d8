// The frame and the step on a loaded game: the wait at the room's speed on
// the test clock, the stages in order with the early return on a room
// change, presenting, and the room changes the frame acts on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Object_TestSupport.h"
#include "Resource_TestSupport.h"
#include "ds/DS_Pools.h"
#include "foundation/Profile_Markers.h"
#include "foundation/Timing.h"
#include "gamedata/Options.h"
#include "gamedata/Resource_Lists.h"
#include "gamedata/Text_Draw.h"
#include "graphics/Device_Main.h"
#include "graphics/Draw_Colour.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/Window_Calls.h"
#include "platform/window/Window_Cursor.h"
#include "world/World_TestSupport.h"
#include "world/async/Async_Requests.h"
#include "world/objects/Object_EventLists.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Loop.h"
#include "world/services/Extension_Stages.h"
#include "world/services/Network_Services.h"

namespace {

using namespace wftest;

// obj_probe names the stage of every event it has; obj_walker ends its path
// in the motion stage of the first step and so leaves the room (an event of
// the other stage); obj_block meets obj_probe. Room 0's creation code calls
// `creation()`. `stage(name, true)` adds the current room's index to the
// name; `rearm()` sets self's alarm 0 to 1; `walk()` starts self on pth_line
// at speed 100, relative to where it stands.
const char* kProject = R"({"name": "Loop",
  "sprites": [{"name": "spr_block", "frames": ["b.png"], "bbox_mode": 1}],
  "paths": [{"name": "pth_line", "points": [[0, 0], [50, 0]]}],
  "objects": [
    {"name": "obj_probe", "sprite": "spr_block", "events": [
        {"type": "create", "code": "stage(\"create\", true); rearm();"},
        {"type": "step", "subtype": 1, "code": "stage(\"begin step\");"},
        {"type": "alarm", "subtype": 0, "code": "stage(\"alarms\"); rearm();"},
        {"type": "keyboard", "subtype": 0, "code": "stage(\"keyboard\");"},
        {"type": "mouse", "subtype": 3, "code": "stage(\"mouse\");"},
        {"type": "step", "subtype": 0, "code": "stage(\"step\");"},
        {"type": "other", "subtype": 62, "code": "stage(\"async\");"},
        {"type": "collision", "subtype": "obj_block", "code": "stage(\"collisions\");"},
        {"type": "step", "subtype": 2, "code": "stage(\"end step\");"},
        {"type": "draw", "code": "stage(\"draw\", true);"},
        {"type": "other", "subtype": 2, "code": "stage(\"game start\");"},
        {"type": "other", "subtype": 3, "code": "stage(\"game end\");"},
        {"type": "other", "subtype": 4, "code": "stage(\"room start\");"},
        {"type": "other", "subtype": 5, "code": "stage(\"room end\");"}]},
    {"name": "obj_walker", "events": [
        {"type": "create", "code": "walk();"},
        {"type": "other", "subtype": 8, "code": "stage(\"motion\");"},
        {"type": "other", "subtype": 0, "code": "stage(\"other\");"}]},
    {"name": "obj_block", "sprite": "spr_block", "events": [{"type": "draw", "code": "var unused;"}]}
  ],
  "rooms": [
    {"name": "rm_zero", "width": 640, "height": 480, "code": "creation();", "instances": [
        {"x": 0, "y": 0, "object": "obj_probe"}, {"x": 4, "y": 4, "object": "obj_block"},
        {"x": 600, "y": 100, "object": "obj_walker"}]},
    {"name": "rm_one", "width": 640, "height": 480, "instances": [{"x": 0, "y": 0, "object": "obj_probe"}]}
  ]})";

// What the game's events named, in order; a stage named in `changeAt` sets
// Game().newRoom to `change` when it runs; room 0's creation code sets Game().newRoom to
// `creationSetsRoom` (when not ROOM_CHANGE_NONE).
struct SStageLog {
    std::vector<std::string> log;
    std::string changeAt;
    int32_t change = ROOM_CHANGE_NONE;
    int32_t creationSetsRoom = ROOM_CHANGE_NONE;

    void Note(const std::string& what) {
        log.push_back(what);
        if (what == changeAt) Game().newRoom = change;
    }
};
SStageLog* g_stages = nullptr;

void Stage(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
    if (argc > 0 && args[0].Kind() == VALUE_STRING && args[0].str != nullptr) {
        std::string name = args[0].str;
        if (argc > 1) name += " " + std::to_string(Game().run.currentRoomIndex);
        g_stages->Note(name);
    }
    *result = SValue_Real(0);
}
void Rearm(SValue* result, CInstance* self, CInstance*, int, SValue*) {
    if (self != nullptr) AsGameInstance(self)->i_timer[0] = 1;
    *result = SValue_Real(0);
}
void Walk(SValue* result, CInstance* self, CInstance*, int, SValue*) {
    if (self != nullptr) AsGameInstance(self)->StartPath(0, 100, 1, 0, true, 0);
    *result = SValue_Real(0);
}
void Creation(SValue* result, CInstance*, CInstance*, int, SValue*) {
    g_stages->Note("creation code");
    if (g_stages->creationSetsRoom != ROOM_CHANGE_NONE) Game().newRoom = g_stages->creationSetsRoom;
    *result = SValue_Real(0);
}

// The stages that belong to the subsystems above the world, seen through
// their own services: the network poll and the particle update's section.
class CNetworkNote : public INetworkServices {
public:
    void Poll() override { g_stages->Note("network"); }
};
class CSectionNote : public IProfilerMarkers {
public:
    void Begin(int type, int id) override {
        if (type == PROFILE_SECTION && id == PROFILE_PARTICLE_UPDATE_ALL) g_stages->Note("particles");
    }
};

class RunLoopTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        g_stages = &stages;
        Code_Function_Add("stage", Stage, -1);
        Code_Function_Add("rearm", Rearm, 0);
        Code_Function_Add("walk", Walk, 0);
        Code_Function_Add("creation", Creation, 0);
        Resources_Install();
        ASSERT_TRUE(LoadGame(kProject, {{"b.png", ArtPNG({"########", "########", "########", "########", "########",
                                                          "########", "########", "########"})}}));
        Object_BuildEventLists();
        Game().room = nullptr;
        Timing_SetFakeClock(true);
    }
    void TearDown() override {
        if (Game().room == &room) Game().room = nullptr;  // the fixture's own room is not the game's to free
        Run_EndGame();
        Async_FreeRequests();
        g_stages = nullptr;
        WorldTest::TearDown();
    }
    // Starts the game in room 0, the rooms at these speeds.
    void Start(std::vector<int> speeds) {
        for (size_t i = 0; i < speeds.size(); ++i) Room_Get(int(i))->m_speed = speeds[i];
        const int32_t order[] = {0, 1};
        Room_LoadOrder(order, 2);
        Run_Start();
        stages.log.clear();
    }
    static CGameRoom* Definition(int index) { return Room_Get(index); }

    SStageLog stages;
    RunGuard m_run;
    CNetworkNote m_network;
    CSectionNote m_sections;
    TServiceGuard<INetworkServices> m_networkNote{g_NetworkServices, &m_network};
    TServiceGuard<IProfilerMarkers> m_sectionNote{g_ProfilerMarkers, &m_sections};
    Restore<bool> m_profiling{g_ProfilerActive, true};
};

TEST_F(RunLoopTest, FramesWaitAtTheRoomSpeedOnTheTestClock) {
    struct SCase {
        int speed;  // the room's speed (0: no room at all)
        int64_t perFrame;
    };
    for (const SCase c : {SCase{30, 33333}, SCase{60, 16666}, SCase{0, 16666}, SCase{1000, 1000}}) {
        Timing_SetFakeClock(false);
        Timing_SetFakeClock(true);  // starts the test clock at 0 again
        if (c.speed > 0) {
            Start({c.speed, c.speed});
        } else {
            Room_LoadOrder(nullptr, 0);
            Run_Start();  // no rooms: 60 steps a second
            ASSERT_EQ(Game().room, nullptr);
        }
        const int64_t start = Timing_Time();
        for (int i = 0; i < 2500; ++i) Run_Frame(Game());
        EXPECT_EQ(Timing_Time() - start, 2500 * c.perFrame) << c.speed;
        // Frames are counted per whole second of the clock.
        EXPECT_NEAR(Game().run.fps, 1000000 / c.perFrame, 1) << c.speed;
        EXPECT_EQ(Game().run.stepCounter, 2500) << c.speed;
        Run_EndGame();
        Game().run.running = false;
    }
}

// A pump that counts its calls and, when asked, closes the window.
int g_pumps = 0;
bool g_closeInPump = false;
void CountingPump() {
    ++g_pumps;
    if (g_closeInPump) Game().run.running = false;
}

TEST_F(RunLoopTest, EachFrameTakesTheWindowMessagesOnceBeforeItsWork) {
    struct SPumpGuard {
        ~SPumpGuard() {
            Timing_SetMessagePump(nullptr);
            g_closeInPump = false;
        }
    } pumpGuard;
    Restore<bool> sync{Game().run.frameSync, true};
    Start({60, 60});
    Timing_SetMessagePump(&CountingPump);
    // With the frame wait (which pumps while it waits) and without it.
    for (const bool waits : {true, false}) {
        Game().run.frameSync = waits;
        g_pumps = 0;
        for (int i = 0; i < 10; ++i) Run_Frame(Game());
        EXPECT_EQ(g_pumps, 10) << waits;
        EXPECT_EQ(Game().run.stepCounter, waits ? 10 : 20);
    }
    // The window closed in the pump: the frame does none of its work.
    for (const bool waits : {true, false}) {
        Game().run.frameSync = waits;
        Game().run.running = true;
        g_closeInPump = true;
        g_pumps = 0;
        stages.log.clear();
        Run_Frame(Game());
        EXPECT_EQ(g_pumps, 1) << waits;
        EXPECT_TRUE(stages.log.empty()) << waits;
        EXPECT_FALSE(Game().run.running) << waits;
        g_closeInPump = false;
    }
}

TEST_F(RunLoopTest, ARoomSpeedOfZeroBecomesOne) {
    Start({0, 60});
    ASSERT_NE(Game().room, nullptr);
    EXPECT_EQ(Run_RoomSpeed(), 1);
    EXPECT_EQ(Game().room->m_speed, 1);
    EXPECT_EQ(Definition(0)->m_speed, 0);  // the definition keeps its own
}

TEST_F(RunLoopTest, StagesRunInOrderAndARoomChangeEndsTheStep) {
    Start({60, 60});
    Async_QueueMapEvent(DS_Map_Create(), 62);
    Run_Frame(Game());
    EXPECT_EQ(stages.log,
              (std::vector<std::string>{"begin step", "network", "alarms", "keyboard", "mouse", "step", "motion",
                                        "other", "async", "collisions", "end step", "particles", "draw 0"}));
    EXPECT_TRUE(Game().run.framePresented);

    // room_goto in a begin-step event: nothing after it, no drawing, and the
    // frame does not present; the room changes at the frame's end.
    stages.log.clear();
    stages.changeAt = "begin step";
    stages.change = 1;
    Run_Frame(Game());
    EXPECT_EQ(stages.log, (std::vector<std::string>{"begin step", "room end", "create 1", "room start"}));
    EXPECT_FALSE(Game().run.framePresented);
    EXPECT_EQ(Game().run.currentRoomIndex, 1);
    EXPECT_EQ(Game().newRoom, ROOM_CHANGE_NONE);
    // The room left is not persistent: its copy is gone.
    EXPECT_EQ(Game().run.rooms[0], nullptr);
}

TEST_F(RunLoopTest, GameEndPresentsThenStops) {
    Start({60, 60});
    stages.changeAt = "step";
    stages.change = ROOM_CHANGE_END_GAME;
    Run_Frame(Game());
    EXPECT_EQ(stages.log.back(), "step");  // the stage that asked is the last
    EXPECT_TRUE(Game().run.framePresented);
    EXPECT_FALSE(Game().run.running);
    stages.log.clear();
    stages.changeAt.clear();
    Run_EndGame();
    EXPECT_EQ(stages.log, (std::vector<std::string>{"room end", "game end"}));
    EXPECT_EQ(Game().room, nullptr);
    EXPECT_TRUE(Game().run.rooms.empty());
}

TEST_F(RunLoopTest, RestartEndsAndStartsTheGameInsideTheLoop) {
    Start({60, 60});
    Game().run.score = 50;
    Game().run.lives = 3;
    Game().run.health = 20;
    stages.changeAt = "end step";
    stages.change = ROOM_CHANGE_RESTART;
    Run_Frame(Game());
    stages.changeAt.clear();
    const std::vector<std::string> tail(stages.log.end() - 7, stages.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"end step", "room end", "game end", "create 0", "game start",
                                              "creation code", "room start"}));
    EXPECT_TRUE(Game().run.running);
    EXPECT_EQ(Game().run.score, 0);
    EXPECT_EQ(Game().run.lives, -1);
    EXPECT_EQ(Game().run.health, 20);  // not reset by a restart
}

// What a game changes of the window and the drawing state, and what its end
// and its start put back. The fixture's own states are restored after it.
class RunLoopDrawStateTest : public RunLoopTest {
protected:
    // The changes game code can make: a cross cursor, a font and alignments,
    // a blue half-transparent draw colour, additive blending, culling, fog,
    // and textures drawn without interpolation.
    static void ChangeEverything() {
        GR_Window_SetCursor(-3);
        GR_Text_SetFont(3);
        GR_Text_SetHAlign(2);
        GR_Text_SetVAlign(1);
        GR_SetColour(0xFF0000u);
        GR_SetAlpha(0.5f);
        GR_SetBlendMode(1);
        GR_3D_SetCulling(true);
        GR_DrawState().fogEnabled = true;
        GR_RenderStates().SetRenderState(eRS_FogEnable, 1);
        GR_Texture_SetInterpolation(false);
    }
    static void ExpectDefaultDrawState() {
        EXPECT_EQ(g_Text.font, -1);
        EXPECT_EQ(g_Text.halign, 0);
        EXPECT_EQ(g_Text.valign, 0);
        EXPECT_EQ(GR_GetColour(), 0xFF000000u);
        EXPECT_EQ(GR_GetAlpha(), 1.0f);
        EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_SrcBlend), 5);
        EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_DestBlend), 6);
        EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_CullMode), 0);
        EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_FogEnable), 0);
        EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_AlphaBlendEnable), 1);
        EXPECT_FALSE(GR_DrawState().fogEnabled);
    }

    Restore<SWindowCallState> m_window{GR_WindowCalls()};
    Restore<CRenderStateCache> m_renderStates{GR_RenderStates()};
    Restore<SDrawStateValues> m_drawState{GR_DrawState()};
    Restore<STextState> m_text{g_Text};
    Restore<SDrawColourState> m_colour{GR_DrawColour()};
    Restore<uint32_t> m_options{Options().bits};
    Restore<bool> m_interpolate{GR_GraphicsDevice().interpolateAtStart};
    struct SCursorShape {
        EWindowCursor saved = Window_GetSystemCursor();
        ~SCursorShape() { Window_SetSystemCursor(saved); }
    } m_shape;
};

// The end puts the arrow back and the drawing state to its defaults, once
// the extensions have finalised; a failed finalisation leaves both.
TEST_F(RunLoopDrawStateTest, TheGameEndPutsBackTheCursorAndTheDrawStateAfterTheExtensions) {
    struct CFinalise : IExtensionStages {
        bool ok = true;
        bool Finalize() override { return ok; }
    } finalise;
    TServiceGuard<IExtensionStages> installed{g_ExtensionStages, &finalise};
    GR_WindowCalls().cursorOption = true;
    for (const bool finalised : {false, true}) {
        finalise.ok = finalised;
        Start({60, 60});
        ChangeEverything();
        ASSERT_EQ(Window_GetSystemCursor(), WINDOW_CURSOR_CROSS);
        Run_EndGame();
        Game().run.running = false;
        if (!finalised) {
            EXPECT_EQ(GR_WindowCalls().cursor, -3);
            EXPECT_EQ(Window_GetSystemCursor(), WINDOW_CURSOR_CROSS);
            EXPECT_EQ(g_Text.font, 3);
            EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_DestBlend), 2);
            continue;
        }
        EXPECT_EQ(GR_WindowCalls().cursor, 0);
        EXPECT_EQ(Window_GetSystemCursor(), WINDOW_CURSOR_ARROW);
        ExpectDefaultDrawState();
    }
}

// A start shows the arrow or hides the cursor by the game's option, and
// takes texture interpolation from the game's setting again.
TEST_F(RunLoopDrawStateTest, TheGameStartSetsTheCursorByTheOptionAndTheInterpolation) {
    GR_WindowCalls().cursorOption = true;
    for (const bool shown : {true, false}) {
        for (const bool interpolate : {true, false}) {
            Options().SetBit(OPTION_SHOW_CURSOR, shown);
            GR_GraphicsDevice().interpolateAtStart = interpolate;
            ChangeEverything();
            Start({60, 60});
            EXPECT_EQ(GR_WindowCalls().cursor, shown ? 0 : -1) << shown;
            EXPECT_EQ(Window_GetSystemCursor(), shown ? WINDOW_CURSOR_ARROW : WINDOW_CURSOR_NONE) << shown;
            EXPECT_EQ(GR_Texture_GetInterpolation(), interpolate);
            EXPECT_EQ(GR_RenderStates().GetSamplerState(0, eSS_MagFilter), interpolate ? 0 : 1);
            Run_EndGame();
            Game().run.running = false;
        }
    }
    // A restart inside the loop: the end's defaults, then the start's cursor.
    Options().SetBit(OPTION_SHOW_CURSOR, false);
    GR_GraphicsDevice().interpolateAtStart = true;
    Start({60, 60});
    ChangeEverything();
    stages.changeAt = "end step";
    stages.change = ROOM_CHANGE_RESTART;
    Run_Frame(Game());
    stages.changeAt.clear();
    EXPECT_EQ(Game().run.currentRoomIndex, 0);
    EXPECT_EQ(GR_WindowCalls().cursor, -1);
    EXPECT_EQ(Window_GetSystemCursor(), WINDOW_CURSOR_NONE);
    EXPECT_TRUE(GR_Texture_GetInterpolation());
    ExpectDefaultDrawState();
}

// The first room's creation code ends the game, restarts it or hits a fatal
// error: the negative code is left to the frame; no room of that index.
TEST_F(RunLoopTest, FirstRoomAskingForAnEnd) {
    for (int32_t code : {ROOM_CHANGE_END_GAME, ROOM_CHANGE_RESTART, ROOM_CHANGE_QUIT}) {
        stages.creationSetsRoom = code;
        Start({60, 60});
        EXPECT_EQ(Game().newRoom, code);
        EXPECT_EQ(Game().run.currentRoomIndex, 0);
        Run_EndGame();
        Game().run.running = false;
    }
    // Asking for another room goes there once, before the first frame; with
    // the change pending, the first room's instances see no room start.
    stages.creationSetsRoom = 1;
    const int32_t order[] = {0, 1};
    Room_LoadOrder(order, 2);
    stages.log.clear();
    Run_Start();
    EXPECT_EQ(stages.log, (std::vector<std::string>{"create 0", "game start", "creation code", "room end", "create 1",
                                                    "room start"}));
    EXPECT_EQ(Game().run.currentRoomIndex, 1);
    EXPECT_EQ(Game().newRoom, ROOM_CHANGE_NONE);
}

TEST_F(RunLoopTest, PersistentRoomsKeepTheirCopy) {
    Definition(0)->m_persistent = true;
    Start({60, 60});
    CGameRoom* first = Game().room;
    ASSERT_NE(first, nullptr);
    CGameInstance* probe = first->m_Active.first;
    ASSERT_NE(probe, nullptr);
    probe->SetPosition(33, 44);
    Run_GotoRoom(1);
    EXPECT_EQ(Game().run.rooms[0], first);           // kept
    EXPECT_EQ(Instance_Find(probe->i_id), nullptr);  // its instances out of the world meanwhile
    Run_GotoRoom(0);
    // Back in the same copy: no create event or creation code again, the
    // instance where it was left.
    EXPECT_EQ(stages.log, (std::vector<std::string>{"room end", "create 1", "room start", "room end", "room start"}));
    EXPECT_EQ(Game().room, first);
    EXPECT_EQ(Instance_Find(probe->i_id), probe);
    EXPECT_FLOAT_EQ(probe->i_x, 33);
    EXPECT_EQ(Game().run.rooms[1], nullptr);  // room 1 is not persistent
}

TEST_F(RunLoopTest, DebuggerPauseWaitsAndCountsButRunsNoStep) {
    Start({50, 50});
    Game().run.debuggerPaused = true;
    const int64_t start = Timing_Time();
    for (int i = 0; i < 5; ++i) Run_Frame(Game());
    EXPECT_TRUE(stages.log.empty());
    EXPECT_EQ(Timing_Time() - start, 5 * 20000);
    EXPECT_EQ(Game().run.frameCounter, 5);
    Game().run.debuggerPaused = false;
}

// Queued depth changes: every queued instance that is not deactivated is
// taken out of the active list first, then all are put in again by depth.
TEST_F(RunLoopTest, DepthChangesAreAppliedInBulk) {
    CGameRoom* active = &room;
    Game().room = active;
    CGameInstance* a = active->AddInstance(0, 0, 2);
    CGameInstance* b = active->AddInstance(0, 0, 2);
    CGameInstance* c = active->AddInstance(0, 0, 2);
    const auto order = [&] {
        std::vector<CGameInstance*> seen;
        for (CGameInstance* i = active->m_Active.first; i != nullptr; i = i->i_next) seen.push_back(i);
        return seen;
    };
    ASSERT_EQ(order(), (std::vector<CGameInstance*>{a, b, c}));
    // a goes deepest, c comes first; b is deactivated and stays where it is.
    a->i_depth = 10;
    c->i_depth = -10;
    b->i_depth = -20;
    b->i_deactivated = true;
    for (CGameInstance* i : {a, b, c}) Game().depthChanges.Add(i);
    UpdateActiveLists(Game());
    EXPECT_EQ(order(), (std::vector<CGameInstance*>{c, b, a}));
    EXPECT_EQ(Game().depthChanges.count, 0);
    b->i_deactivated = false;
}

}  // namespace
