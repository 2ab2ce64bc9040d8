// The frame and the step: the wait at the room's speed on the test clock,
// the stages in order with the early return on a room change, presenting,
// and the room changes the frame acts on.
#include <gtest/gtest.h>

#include "foundation/Timing.h"
#include "world/run/Run_Loop.h"
#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

class RunLoopTest : public testing::Test {
protected:
    void SetUp() override {
        g_RunStages.Install(&stages);
        g_RoomTable.Install(&rooms);
        rooms.log = &stages.log;
        Timing_SetFakeClock(true);
    }
    // Starts the game in room 0 of `speeds` rooms.
    void Start(std::vector<int> speeds) {
        rooms.speeds = std::move(speeds);
        const int32_t order[] = {0};
        Room_LoadOrder(order, 1);
        Run_Start();
        stages.log.clear();
    }
    RunGuard guard;
    CRecordingStages stages;
    CTestRoomTable rooms;
};

const std::vector<std::string> kAllStages = {"begin step", "network", "alarms", "keyboard", "joystick",
                                             "mouse", "step", "motion", "other", "async",
                                             "collisions", "end step", "particles", "draw 0"};

TEST_F(RunLoopTest, FramesWaitAtTheRoomSpeedOnTheTestClock) {
    struct SCase {
        int speed;       // the room's speed (0: no room at all)
        int64_t perFrame;
    };
    for (const SCase c : {SCase{30, 33333}, SCase{60, 16666}, SCase{0, 16666}, SCase{1000, 1000}}) {
        Timing_SetFakeClock(false);
        Timing_SetFakeClock(true);  // starts the test clock at 0 again
        if (c.speed > 0) {
            Start({c.speed});
        } else {
            Run_Start();  // no rooms: 60 steps a second
        }
        const int64_t start = Timing_Time();
        for (int i = 0; i < 2500; ++i) Run_Frame();
        EXPECT_EQ(Timing_Time() - start, 2500 * c.perFrame) << c.speed;
        // Frames are counted per whole second of the clock.
        EXPECT_NEAR(g_Run.fps, 1000000 / c.perFrame, 1) << c.speed;
        EXPECT_EQ(g_Run.stepCounter, 2500) << c.speed;
        Run_EndGame();
        g_Run.running = false;
    }
}

TEST_F(RunLoopTest, ARoomSpeedOfZeroBecomesOne) {
    Start({0});
    ASSERT_NE(Run_Room, nullptr);
    EXPECT_EQ(Run_RoomSpeed(), 1);
    EXPECT_EQ(static_cast<CTestRoom*>(Run_Room)->speed, 1);
    Run_EndGame();
}

TEST_F(RunLoopTest, StagesRunInOrderAndARoomChangeEndsTheStep) {
    Start({60, 60});
    Run_Frame();
    EXPECT_EQ(stages.log, kAllStages);
    EXPECT_TRUE(g_Run.framePresented);

    // room_goto in a begin-step event: nothing after it, no drawing, and the
    // frame does not present; the room changes at the frame's end.
    stages.log.clear();
    stages.roomChangeAt = "begin step";
    stages.roomChange = 1;
    Run_Frame();
    EXPECT_EQ(stages.log, (std::vector<std::string>{"begin step", "room end", "destroy 0", "create 1",
                                                     "instances 1", "room start"}));
    EXPECT_FALSE(g_Run.framePresented);
    EXPECT_EQ(g_Run.currentRoomIndex, 1);
    EXPECT_EQ(New_Room, ROOM_CHANGE_NONE);
    Run_EndGame();
}

TEST_F(RunLoopTest, GameEndPresentsThenStops) {
    Start({60});
    stages.roomChangeAt = "step";
    stages.roomChange = ROOM_CHANGE_END_GAME;
    Run_Frame();
    EXPECT_EQ(stages.log.back(), "step");  // the stage that asked is the last
    EXPECT_TRUE(g_Run.framePresented);
    EXPECT_FALSE(g_Run.running);
    stages.log.clear();
    Run_EndGame();
    EXPECT_EQ(stages.log, (std::vector<std::string>{"room end", "game end", "destroy 0"}));
}

TEST_F(RunLoopTest, RestartEndsAndStartsTheGameInsideTheLoop) {
    Start({60});
    g_Run.score = 50;
    g_Run.lives = 3;
    g_Run.health = 20;
    stages.roomChangeAt = "end step";
    stages.roomChange = ROOM_CHANGE_RESTART;
    Run_Frame();
    stages.roomChangeAt.clear();
    const std::vector<std::string> tail(stages.log.end() - 9, stages.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"end step", "room end", "game end", "destroy 0", "library init",
                                              "create 0", "instances 0", "game start", "room start"}));
    EXPECT_TRUE(g_Run.running);
    EXPECT_EQ(g_Run.score, 0);
    EXPECT_EQ(g_Run.lives, -1);
    EXPECT_EQ(g_Run.health, 20);  // not reset by a restart
    Run_EndGame();
}

// The first room's creation code ends the game, restarts it or hits a fatal
// error: the negative code is left to the frame; no room of that index.
TEST_F(RunLoopTest, FirstRoomAskingForAnEnd) {
    for (int32_t code : {ROOM_CHANGE_END_GAME, ROOM_CHANGE_RESTART, ROOM_CHANGE_QUIT}) {
        stages.log.clear();
        rooms.creationCode[0] = true;
        rooms.creationSetsRoom[0] = code;
        Start({60});
        EXPECT_EQ(New_Room, code);
        EXPECT_EQ(g_Run.rooms.size(), 1u);
        Run_EndGame();
        g_Run.running = false;
    }
    // Asking for another room goes there once, before the first frame.
    rooms.creationSetsRoom[0] = 1;
    rooms.speeds = {60, 60};
    const int32_t order[] = {0};
    Room_LoadOrder(order, 1);
    stages.log.clear();
    Run_Start();
    EXPECT_EQ(stages.log, (std::vector<std::string>{"library init", "create 0", "instances 0", "game start",
                                                     "creation code 0", "room start", "room end", "destroy 0",
                                                     "create 1", "instances 1", "room start"}));
    EXPECT_EQ(g_Run.currentRoomIndex, 1);
    Run_EndGame();
}

TEST_F(RunLoopTest, PersistentRoomsKeepTheirCopy) {
    rooms.persistent = {true, false};
    Start({60, 60});
    Run_GotoRoom(1);
    Run_GotoRoom(0);
    EXPECT_EQ(stages.log, (std::vector<std::string>{"room end", "keep 0", "create 1", "instances 1", "room start",
                                                     "room end", "destroy 1", "rejoin 0", "room start"}));
    Run_EndGame();
}

TEST_F(RunLoopTest, DebuggerPauseWaitsAndCountsButRunsNoStep) {
    Start({50});
    g_Run.debuggerPaused = true;
    const int64_t start = Timing_Time();
    for (int i = 0; i < 5; ++i) Run_Frame();
    EXPECT_TRUE(stages.log.empty());
    EXPECT_EQ(Timing_Time() - start, 5 * 20000);
    EXPECT_EQ(g_Run.frameCounter, 5);
    g_Run.debuggerPaused = false;
    Run_EndGame();
}

// Queued depth changes: every queued instance that is not deactivated is
// taken out of the active list first, then all are put in again.
TEST_F(RunLoopTest, DepthChangesAreAppliedInBulk) {
    struct CDepthStages : CRecordingStages {
        void UnlinkActive(CGameInstance* i) override { Note("unlink " + std::to_string(i->i_id)); }
        void InsertByDepth(CGameInstance* i) override { Note("insert " + std::to_string(i->i_id)); }
    } depthStages;
    TServiceGuard<IRunStages> guard(g_RunStages, &depthStages);
    CGameInstance a, b, c;
    a.i_id = 1;
    b.i_id = 2;
    b.i_deactivated = true;
    c.i_id = 3;
    for (CGameInstance* i : {&a, &b, &c}) g_InstanceDepthChangeArray.Add(i);
    UpdateActiveLists();
    EXPECT_EQ(depthStages.log, (std::vector<std::string>{"unlink 1", "unlink 3", "insert 1", "insert 3"}));
    EXPECT_EQ(g_InstanceDepthChangeArray.count, 0);
}

}  // namespace
