// The stages of a step on a packed game, step by step: alarms, timelines
// forwards, backwards and looping, friction and gravity, a path ending,
// leaving the room, solid put-back with collision events both ways; and
// rooms entered and left with persistent instances and a persistent room.
#include <string>
#include <vector>

#include <cmath>

#include "Object_TestSupport.h"
#include "Resource_TestSupport.h"
#include "builtins/game/Function_Game.h"
#include "gamedata/Resource_Lists.h"
#include "value/SValue.h"
#include "world/World_TestSupport.h"
#include "world/instances/Instance_Activation.h"
#include "world/instances/Instance_Table.h"
#include "world/objects/Object_EventLists.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Commands.h"
#include "world/run/Run_Loop.h"
#include "world/run/World_Stages.h"

namespace {

const char* kProject = R"({"name": "Steps",
  "sprites": [{"name": "spr_block", "frames": ["b.png"], "bbox_mode": 1},
              {"name": "spr_pair", "frames": ["b.png", "b.png"], "bbox_mode": 1}],
  "paths": [{"name": "pth_line", "points": [[0, 0], [100, 0]]}],
  "timelines": [{"name": "tl_three", "moments": [
      {"time": 0, "code": "log(\"m0\");"}, {"time": 10, "code": "log(\"m10\");"},
      {"time": 20, "code": "log(\"m20\");"}]}],
  "objects": [
    {"name": "obj_alarm", "events": [
        {"type": "alarm", "subtype": 0, "code": "log(\"alarm0\");"},
        {"type": "alarm", "subtype": 1, "code": "log(\"alarm1\");"}]},
    {"name": "obj_plain"},
    {"name": "obj_mover", "events": [
        {"type": "other", "subtype": 8, "code": "log(\"path end\");"},
        {"type": "other", "subtype": 0, "code": "log(\"outside\");"},
        {"type": "other", "subtype": 1, "code": "log(\"boundary\");"}]},
    {"name": "obj_wall", "sprite": "spr_block", "solid": true, "events": [
        {"type": "collision", "subtype": "obj_ball", "code": "log(\"wall meets ball\");"}]},
    {"name": "obj_ball", "sprite": "spr_block", "events": [
        {"type": "collision", "subtype": "obj_wall", "code": "log(\"ball meets wall\");"}]},
    {"name": "obj_keeper", "persistent": true, "events": [
        {"type": "create", "code": "log(\"keeper create\");"},
        {"type": "other", "subtype": 4, "code": "log(\"keeper room start\");"}]},
    {"name": "obj_visitor", "events": [{"type": "create", "code": "log(\"visitor create\");"}]},
    {"name": "obj_resident", "events": [{"type": "create", "code": "log(\"resident create\");"}]},
    {"name": "obj_twin", "sprite": "spr_block", "events": [
        {"type": "collision", "subtype": "obj_twin", "code": "log(\"twin\");"}]},
    {"name": "obj_flipbook", "sprite": "spr_pair", "events": [
        {"type": "other", "subtype": 7, "code": "log(\"end\");"}]},
    {"name": "obj_kid"},
    {"name": "obj_stepper", "events": [
        {"type": "step", "code": "log(\"step\"); if (n == 1) link_kid();"}]}
  ],
  "rooms": [
    {"name": "rm_start", "width": 640, "height": 480, "instances": [
        {"x": 1, "y": 1, "object": "obj_keeper", "id": 100100},
        {"x": 2, "y": 2, "object": "obj_visitor", "code": "log(\"visitor code\");"}]},
    {"name": "rm_kept", "persistent": true, "code": "depth = -5; change_to_plain();", "instances": [
        {"x": 3, "y": 3, "object": "obj_resident"}]}
  ]})";

enum {
    OBJ_ALARM,
    OBJ_PLAIN,
    OBJ_MOVER,
    OBJ_WALL,
    OBJ_BALL,
    OBJ_KEEPER,
    OBJ_VISITOR,
    OBJ_RESIDENT,
    OBJ_TWIN,
    OBJ_FLIPBOOK,
    OBJ_KID,
    OBJ_STEPPER
};

class StepStagesTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Links obj_kid to obj_stepper as its parent.
        Code_Function_Add(
            "link_kid",
            [](SValue* result, CInstance*, CInstance*, int, SValue*) {
                Object_SetParent(Object_Get(OBJ_KID), OBJ_STEPPER);
                *result = SValue_Real(0);
            },
            0);
        // Changes self into obj_plain as instance_change(obj_plain, false) does.
        Code_Function_Add(
            "change_to_plain",
            [](SValue* result, CInstance* self, CInstance*, int, SValue*) {
                Command_ChangeInstance(static_cast<CGameInstance*>(self), OBJ_PLAIN, false);
                *result = SValue_Real(0);
            },
            0);
        Resources_Install();
        ASSERT_TRUE(LoadGame(kProject, {{"b.png", ArtPNG({"########", "########", "########", "########", "########",
                                                          "########", "########", "########"})}}));
        Object_BuildEventLists();
        room.m_width = 640;
        room.m_height = 480;
        Game().room = &room;  // the run state was reset by the guard
        Game().newRoom = ROOM_CHANGE_NONE;
    }

    // Runs steps; every log line is prefixed with the number of its step.
    std::vector<std::string> RunSteps(int steps) {
        std::vector<std::string> lines;
        for (int s = 1; s <= steps; ++s) {
            WorldLog().clear();
            DoAStep(Game());
            for (const SLogLine& l : WorldLog()) lines.push_back(std::to_string(s) + " " + l.text);
        }
        WorldLog().clear();
        return lines;
    }

    wftest::RunGuard m_run;
};

TEST_F(StepStagesTest, AlarmsFireWhenTheyReachZero) {
    CGameInstance* a = room.AddInstance(0, 0, OBJ_ALARM);
    a->i_timer[0] = 1;  // fires in the first step
    a->i_timer[1] = 0;  // never fires: it becomes -1
    a->i_timer[2] = 2;  // the object has no alarm 2: it does not count down
    a->i_timer[3] = 3;
    EXPECT_EQ(RunSteps(3), (std::vector<std::string>{"1 alarm0"}));
    EXPECT_EQ(a->i_timer[0], -1);
    EXPECT_EQ(a->i_timer[1], -1);
    EXPECT_EQ(a->i_timer[2], 2);
}

TEST_F(StepStagesTest, TimelinesForwardsBackwardsAndLooping) {
    struct Case {
        float start, speed;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, 1, {"1 m0", "11 m10", "21 m20", "22 m0"}},     // back to 0 once past the last moment
        {20, -1, {"1 m20", "11 m10", "21 m0", "22 m20"}},  // below 0: to the last moment's time
    };
    for (const Case& c : cases) {
        CGameInstance* t = room.AddInstance(0, 0, OBJ_PLAIN);
        t->SetTimelineIndex(0);
        t->EditTimeline().position = c.start;
        t->EditTimeline().speed = c.speed;
        t->i_timelinerunning = true;
        t->EditTimeline().loop = true;
        EXPECT_EQ(RunSteps(22), c.expected) << "speed " << c.speed;
        t->i_marked = true;
        room.RemoveMarked();
    }
}

TEST_F(StepStagesTest, FrictionAndGravity) {
    CGameInstance* slowing = room.AddInstance(0, 0, OBJ_PLAIN);
    slowing->SetHSpeed(4);
    slowing->SetFriction(1);
    CGameInstance* falling = room.AddInstance(0, 0, OBJ_PLAIN);
    falling->SetGravity(1);
    std::vector<float> xs, ys;
    for (int s = 0; s < 5; ++s) {
        RunSteps(1);
        xs.push_back(slowing->i_x);
        ys.push_back(falling->i_y);
    }
    EXPECT_EQ(xs, (std::vector<float>{3, 5, 6, 6, 6}));
    EXPECT_EQ(ys, (std::vector<float>{1, 3, 6, 10, 15}));
}

// Motion stands still for speeds of zero or minus zero, and moves (into
// NaN) for a NaN speed, as the comparisons with zero say.
TEST_F(StepStagesTest, MotionMovesForEverySpeedThatIsNotZero) {
    const float nan = std::nanf("");
    struct SCase {
        float hspeed, vspeed;
        bool moves;
    };
    for (const SCase& c :
         {SCase{0, 0, false}, SCase{-0.0f, 0, false}, SCase{0, -0.0f, false}, SCase{-0.0f, -0.0f, false},
          SCase{0.5f, 0, true}, SCase{0, -2, true}, SCase{nan, 0, true}, SCase{0, nan, true}}) {
        CGameInstance* i = room.AddInstance(10, 20, OBJ_PLAIN);
        i->i_hspeed = c.hspeed;
        i->i_vspeed = c.vspeed;
        i->GetBoundingBox();  // clean
        RunSteps(1);
        const bool moved = !(i->i_x == 10 && i->i_y == 20);
        EXPECT_EQ(moved, c.moves) << c.hspeed << " " << c.vspeed;
        EXPECT_EQ(i->i_bboxdirty, c.moves) << c.hspeed << " " << c.vspeed;
        if (std::isnan(c.hspeed)) EXPECT_TRUE(std::isnan(i->i_x));
        if (std::isnan(c.vspeed)) EXPECT_TRUE(std::isnan(i->i_y));
        i->i_marked = true;
        room.RemoveMarked();
    }
}

// A room whose instances all stood still at the last motion stage is passed
// over until a writer may have set one moving: after each writer the
// instance moves in the next step.
TEST_F(StepStagesTest, AStillRoomIsPassedOverUntilAWriterSetsAnInstanceMoving) {
    // Each writer gives the instance that must move.
    struct SCase {
        const char* writer;
        CGameInstance* (*write)(CGameInstance* i, CGameRoom& room);
    };
    const SCase cases[] = {
        {"hspeed", [](CGameInstance* i, CGameRoom&) { return i->SetHSpeed(2), i; }},
        {"vspeed", [](CGameInstance* i, CGameRoom&) { return i->SetVSpeed(2), i; }},
        {"speed", [](CGameInstance* i, CGameRoom&) { return i->SetSpeed(2), i; }},
        {"motion added", [](CGameInstance* i, CGameRoom&) { return i->AddMotion(90, 2), i; }},
        {"gravity", [](CGameInstance* i, CGameRoom&) { return i->SetGravity(1), i; }},
        {"path", [](CGameInstance* i, CGameRoom&) { return i->StartPath(0, 5, 1, 0, true, 0), i; }},
        {"joined moving",
         [](CGameInstance*, CGameRoom& room) {
             // Its speed written in place before it joins the list.
             auto* made = new CGameInstance(10, 20, Instance_NewId(), OBJ_PLAIN, true);
             made->i_hspeed = 2;
             room.m_Active.InsertByDepth(made);
             Instance_Register(made);
             return made;
         }},
        {"activated",
         [](CGameInstance* i, CGameRoom& room) {
             i->i_deactivated = false;
             room.UpdateActivation();
             return i;
         }},
    };
    for (const SCase& c : cases) {
        CGameInstance* i = room.AddInstance(10, 20, OBJ_PLAIN);
        room.AddInstance(50, 50, OBJ_PLAIN);  // another still one
        if (std::string(c.writer) == "activated") {
            i->i_hspeed = 2;  // moving, but not in the active list
            i->i_deactivated = true;
            room.UpdateActivation();
        }
        RunSteps(2);
        ASSERT_EQ(Game().run.walks.still, &room) << c.writer << ": the walk is passed over";
        CGameInstance* moving = c.write(i, room);
        RunSteps(1);
        EXPECT_FALSE(moving->i_x == 10 && moving->i_y == 20) << c.writer;
        room.FreeInstances();
    }
}

// The animation stage moves every image on by its speed and wraps it by the
// sprite's image count; the animation end runs where the object has it,
// after the image wrapped, and only there.
TEST_F(StepStagesTest, ImagesWrapAndTheAnimationEndRunsWhereHandled) {
    CGameInstance* flip = room.AddInstance(0, 0, OBJ_FLIPBOOK);  // two images, an end event
    flip->i_imagespeed = 0.75f;
    CGameInstance* one = room.AddInstance(0, 0, OBJ_PLAIN);  // one image, no event
    one->SetSpriteIndex(0);
    CGameInstance* back = room.AddInstance(0, 0, OBJ_PLAIN);  // one image, backwards
    back->SetSpriteIndex(0);
    back->i_imagespeed = -0.5f;
    CGameInstance* none = room.AddInstance(0, 0, OBJ_PLAIN);  // no sprite: no images
    none->i_imagespeed = 0.25f;
    std::vector<std::string> lines;
    std::vector<std::vector<float>> images;
    for (int s = 0; s < 4; ++s) {
        for (const std::string& line : RunSteps(1)) lines.push_back(std::to_string(s + 1) + ":" + line);
        images.push_back({flip->i_imageindex, one->i_imageindex, back->i_imageindex, none->i_imageindex});
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"3:1 end"}));
    EXPECT_EQ(images, (std::vector<std::vector<float>>{
                          {0.75f, 0, 0.5f, 0.25f}, {1.5f, 0, 0, 0.5f}, {0.25f, 0, 0.5f, 0.75f}, {1, 0, 0, 1}}));
}

// A step pass over one object's instances runs each once in list order while
// an event moves the object's own list to a block of its own (a parent link
// made to it in the middle of the pass), and a kid made older than them is
// not one of them.
TEST_F(StepStagesTest, AStepPassRunsEachInstanceOnceWhileItsListMovesApart) {
    room.AddInstance(0, 0, OBJ_KID);
    std::vector<int> ids;
    for (int n = 0; n < 4; ++n) {
        CGameInstance* s = room.AddInstance(0, 0, OBJ_STEPPER);
        const SValue v = SValue_Real(n);
        s->i_variables->Set(Code_Variable_Find("n"), kArrayNoIndex, &v);
        ids.push_back(s->i_id);
    }
    std::vector<int> selves;
    for (int step = 0; step < 2; ++step) {
        WorldLog().clear();
        DoAStep(Game());
        for (const SLogLine& l : WorldLog()) selves.push_back(l.self);
    }
    WorldLog().clear();
    EXPECT_EQ(selves, (std::vector<int>{ids[0], ids[1], ids[2], ids[3], ids[0], ids[1], ids[2], ids[3]}));
    EXPECT_TRUE(Object_Get(OBJ_STEPPER)->OwnListApart());
}

TEST_F(StepStagesTest, PathEndsOnceAndOutsideRoomFiresOnce) {
    CGameInstance* m = room.AddInstance(10, 50, OBJ_MOVER);
    m->StartPath(0, 50, 1, 0, true, 0);
    EXPECT_EQ(RunSteps(3), (std::vector<std::string>{"2 path end"}));
    EXPECT_FLOAT_EQ(m->i_x, 110);
    EXPECT_EQ(m->PathIndex(), -1);

    // Without a shape: outside once its position leaves 0..width; the
    // boundary event in every step it is out.
    m->SetPosition(630, 10);
    m->SetHSpeed(5);
    EXPECT_EQ(RunSteps(5), (std::vector<std::string>{"3 outside", "3 boundary", "4 boundary", "5 boundary"}));
    // Back in at 640, then out again: it fires again.
    m->SetHSpeed(-5);
    EXPECT_EQ(RunSteps(3), (std::vector<std::string>{"1 boundary", "2 boundary"}));
    m->SetHSpeed(5);
    EXPECT_EQ(RunSteps(2), (std::vector<std::string>{"1 outside", "1 boundary", "2 boundary"}));
}

TEST_F(StepStagesTest, SolidPutBackAndEventsBothWays) {
    CGameInstance* wall = room.AddInstance(20, 0, OBJ_WALL);
    CGameInstance* ball = room.AddInstance(8, 0, OBJ_BALL);
    ball->SetHSpeed(4);
    // Step 1: the ball at 12 (12..19) stops short of the wall (20..27);
    // step 2: at 16 it overlaps, is put back to 12 before the events, moved
    // on again after them, still meets the wall and is put back again.
    EXPECT_EQ(RunSteps(2), (std::vector<std::string>{"2 wall meets ball", "2 ball meets wall"}));
    EXPECT_FLOAT_EQ(ball->i_x, 12);
    EXPECT_FLOAT_EQ(wall->i_x, 20);
}

// A pair of one object with itself: two instances that meet do so as (q, r)
// and as (r, q); instances far apart or only at a box's edge do not meet.
TEST_F(StepStagesTest, AnObjectMeetingItselfMeetsTwice) {
    CGameInstance* a = room.AddInstance(0, 0, OBJ_TWIN);
    CGameInstance* b = room.AddInstance(4, 4, OBJ_TWIN);
    room.AddInstance(8, 0, OBJ_TWIN);      // touches a's box edge only: 0..7 and 8..15 apart
    room.AddInstance(500, 500, OBJ_TWIN);  // far away
    RunSteps(1);
    std::vector<int> selves;
    // Reruns one step with the log's selves: a, b, b, a; then b with the third.
    WorldLog().clear();
    DoAStep(Game());
    for (const SLogLine& l : WorldLog()) selves.push_back(l.self);
    const int c = room.m_Active.first->i_next->i_next->i_id;
    EXPECT_EQ(selves, (std::vector<int>{a->i_id, b->i_id, b->i_id, a->i_id, b->i_id, c, c, b->i_id}));
}

TEST_F(StepStagesTest, InstancesCreatedDuringAPassWaitForTheNextPass) {
    CGameInstance* a = room.AddInstance(0, 0, OBJ_ALARM);
    a->i_timer[0] = 1;
    const uint64_t before = Game().eventPassCounter;
    CGameInstance* late = room.AddInstance(0, 0, OBJ_ALARM);
    late->i_stamp = before + 1000;  // as if made during the coming passes
    late->i_timer[0] = 1;
    EXPECT_EQ(RunSteps(1), (std::vector<std::string>{"1 alarm0"}));
    EXPECT_EQ(late->i_timer[0], 1);
}

// ---- run commands ----

TEST_F(StepStagesTest, RunCommandsReportWrongArgumentsAndGoOn) {
    struct Case {
        const char* what;
        void (*run)();
        const char* message;
        bool fatal;
    };
    Room_LoadOrder(std::vector<int32_t>{0, 1}.data(), 2);
    const Case cases[] = {
        {"create", [] { EXPECT_EQ(Command_CreateInstance(99, 0, 0), nullptr); },
         "Creating instance for non-existing object: 99", false},
        {"change", [] { Command_ChangeInstance(Game().room->m_Active.first, -7, true); },
         "Asking to change into non-existing object: -7", false},
        {"sprite", [] { Command_SetSprite(Game().room->m_Active.first, 5); },
         "Setting instance to non-existing sprite: 5", false},
        {"goto", [] { Command_GotoRoom(12); }, "Unexisting room number: 12", true},
        {"next",
         [] {
             Game().run.currentRoomIndex = 1;
             Command_GotoNextRoom();
         },
         "Moving to next room after the last room.", true},
        {"previous",
         [] {
             Game().run.currentRoomIndex = 0;
             Command_GotoPreviousRoom();
         },
         "Moving to previous room before the first room.", true},
    };
    room.AddInstance(0, 0, OBJ_PLAIN);
    for (const Case& c : cases) {
        Game().newRoom = ROOM_CHANGE_NONE;
        errors.Rearm();
        c.run();
        EXPECT_NE(errors.LastMessage().find(c.message), std::string::npos) << c.what << ": " << errors.LastMessage();
        EXPECT_EQ(Game().newRoom, c.fatal ? ROOM_CHANGE_QUIT : ROOM_CHANGE_NONE) << c.what;
    }
    Game().newRoom = ROOM_CHANGE_NONE;
    Game().run.currentRoomIndex = 0;
    Command_GotoNextRoom();
    EXPECT_EQ(Game().newRoom, 1);
    Game().newRoom = ROOM_CHANGE_NONE;

    // Builtins that act on self do nothing without one; a huge or missing
    // maximum distance stays within range.
    SValue args[3] = {SValue_Real(0), SValue_Real(NAN), SValue_Real(1e30)};
    for (BuiltinFn f : {F_PlaceFree, F_PlaceMeeting, F_InstancePlace, F_MoveContactSolid, F_MoveBounceAll, F_PathStart,
                        F_InstanceDestroy, F_MoveTowardsPoint, F_PlaceSnapped, F_DistanceToPoint, F_DistanceToObject,
                        F_PositionMeeting}) {
        SValue result = SValue_Real(-1);
        f(&result, nullptr, nullptr, 3, args);
        EXPECT_EQ(result.Kind(), VALUE_REAL);
    }
    CGameInstance* lone = Game().room->m_Active.first;
    Command_MoveContact(lone, 0, NAN, true);  // nothing in the way: 1000 steps
    EXPECT_FLOAT_EQ(lone->i_x, 1000);
}

// Moving to contact stops where the walk of the rule, step by step, does,
// and tests places only near what it could meet: a walk past everything,
// of any length, tests a handful, and one of a million steps to a far wall
// only those near it.
TEST_F(StepStagesTest, MovingToContactTestsOnlyNearWhatItCouldMeet) {
    room.AddInstance(40, 0, OBJ_WALL);
    room.AddInstance(-30, 45, OBJ_WALL);
    room.AddInstance(70, -60, OBJ_BALL);   // not solid: met only by moves against all
    room.AddInstance(20, -20, OBJ_PLAIN);  // no sprite: meets nothing
    CGameInstance* ball = room.AddInstance(0, 0, OBJ_BALL);
    auto walk = [ball](float direction, float maximum, bool all) {
        auto free = [&](float x, float y) {
            return all ? Command_PlaceEmpty(ball, x, y) : Command_PlaceFree(ball, x, y);
        };
        const double a = double(direction) * (3.14159265358979323846 / 180.0);
        const float dx = float(std::cos(a)), dy = float(-std::sin(a));
        if (!free(ball->i_x, ball->i_y)) return;
        for (long n = maximum > 0 ? std::lround(maximum) : 1000; n > 0; --n) {
            if (!free(ball->i_x + dx, ball->i_y + dy)) break;
            ball->SetPosition(ball->i_x + dx, ball->i_y + dy);
        }
    };
    int cases = 0;
    for (float direction : {0.0f, 45.0f, 90.0f, 137.3f, 180.0f, 211.0f, 270.0f, 300.5f, 359.9f})
        for (float maximum : {0.0f, 37.0f, 300.0f})
            for (bool all : {false, true})
                for (const auto& [x, y] : std::vector<std::pair<float, float>>{{0, 0}, {10.5f, -8.25f}}) {
                    ball->SetPosition(x, y);
                    walk(direction, maximum, all);
                    const float wx = ball->i_x, wy = ball->i_y;
                    ball->SetPosition(x, y);
                    Command_MoveContact(ball, direction, maximum, all);
                    EXPECT_EQ(ball->i_x, wx) << direction << " " << maximum << " " << all << " from " << x << ", " << y;
                    EXPECT_EQ(ball->i_y, wy) << direction << " " << maximum << " " << all << " from " << x << ", " << y;
                    ++cases;
                }
    EXPECT_EQ(cases, 108);

    // Along y = 20 nothing is in the way: whole steps up to 2^24, where a
    // step no longer moves it. The places tested do not grow with the steps.
    for (float maximum : {1e4f, 1e6f, 2e9f}) {
        ball->SetPosition(0, 20);
        const int64_t tests = Command_MoveContact(ball, 0, maximum, false);
        EXPECT_EQ(ball->i_x, std::min(maximum, 16777216.0f)) << maximum;
        EXPECT_EQ(ball->i_y, 20);
        EXPECT_LE(tests, 3) << maximum;
    }
    // A wall a million pixels on: the ball stops against it, having tested
    // only the places near it.
    room.AddInstance(1000000, 20, OBJ_WALL);
    ball->SetPosition(0, 20);
    const int64_t tests = Command_MoveContact(ball, 0, 2e9f, true);
    EXPECT_EQ(ball->i_x, 1000000 - 8);
    EXPECT_LE(tests, 12);
    // Diagonally through the room's corner and on, against all.
    ball->SetPosition(100, 100);
    Command_MoveContact(ball, 315, 2e9f, true);
    float x = 100, y = 100;
    const float dx = float(std::cos(315 * (3.14159265358979323846 / 180.0)));
    const float dy = float(-std::sin(315 * (3.14159265358979323846 / 180.0)));
    for (;;) {
        const float nx = x + dx, ny = y + dy;
        if (nx == x && ny == y) break;
        x = nx, y = ny;
    }
    EXPECT_EQ(ball->i_x, x);
    EXPECT_EQ(ball->i_y, y);
}

TEST_F(StepStagesTest, RunCommandSelectionsAndPlaces) {
    CGameInstance* wall = room.AddInstance(40, 0, OBJ_WALL);
    CGameInstance* ball = room.AddInstance(0, 0, OBJ_BALL);
    CGameInstance* plain = room.AddInstance(100, 100, OBJ_PLAIN);
    // Selections: all, an id, an object with children.
    EXPECT_EQ(Command_CollisionPoint(nullptr, 42, 2, kSelectAll, true, false), wall);
    EXPECT_EQ(Command_CollisionPoint(wall, 42, 2, wall->i_id, true, true), nullptr);
    EXPECT_EQ(Command_CollisionPoint(ball, 42, 2, OBJ_WALL, true, true), wall);
    EXPECT_EQ(Command_CollisionPoint(ball, 42, 2, OBJ_BALL, true, true), nullptr);
    EXPECT_EQ(Command_InstanceNumber(kSelectAll), 3);
    EXPECT_EQ(Command_InstanceNumber(wall->i_id), 1);
    EXPECT_EQ(Command_InstanceNumber(123456), 0);
    // Nearest with all is self when self is nearest; an id gives none.
    EXPECT_EQ(Command_InstanceNearest(1, 1, kSelectAll), ball);
    EXPECT_EQ(Command_InstanceFurthest(1, 1, kSelectAll), plain);
    EXPECT_EQ(Command_InstanceNearest(1, 1, ball->i_id), nullptr);
    // Places: free means no solid instance; self goes back afterwards.
    EXPECT_FALSE(Command_PlaceFree(ball, 36, 0));
    EXPECT_TRUE(Command_PlaceFree(ball, 31, 0));
    EXPECT_EQ(Command_InstancePlace(ball, 36, 0, OBJ_WALL), wall);
    EXPECT_FLOAT_EQ(ball->i_x, 0);
    // Contact: a maximum of 0 walks up to 1000 steps and stops before the wall.
    Command_MoveContact(ball, 0, 0, false);
    EXPECT_FLOAT_EQ(ball->i_x, 32);
    // A simple bounce against a vertical wall negates only the horizontal speed.
    ball->SetHSpeed(3);
    ball->SetVSpeed(2);
    Command_MoveBounce(ball, false, false);
    EXPECT_FLOAT_EQ(ball->i_hspeed, -3);
    EXPECT_FLOAT_EQ(ball->i_vspeed, 2);
    // Out of the wall again from inside it.
    ball->SetPosition(38, 0);
    EXPECT_TRUE(Command_MoveOutside(ball, 180, 20, false));
    EXPECT_FLOAT_EQ(ball->i_x, 32);
    // A change counts at once although its list move waits.
    Command_ChangeInstance(plain, OBJ_BALL, false);
    EXPECT_EQ(Command_InstanceNumber(OBJ_BALL), 2);
    UpdateActiveLists(Game());
    EXPECT_EQ(Command_InstanceNumber(OBJ_BALL), 2);
    EXPECT_EQ(Command_InstanceNumber(OBJ_PLAIN), 0);
}

// An instance deactivated during the stage stays in the active list until
// the activation changes are applied: the place tests still meet it there,
// while every selection skips it at once.
TEST_F(StepStagesTest, PlacesMeetADeactivatedInstanceUntilTheListsAreUpdated) {
    CGameInstance* wall = room.AddInstance(40, 0, OBJ_WALL);
    CGameInstance* ball = room.AddInstance(0, 0, OBJ_BALL);
    wall->i_deactivated = true;
    Game().activationChanges.AddUnique(wall);
    EXPECT_FALSE(Command_PlaceFree(ball, 36, 0));
    EXPECT_FALSE(Command_PlaceEmpty(ball, 36, 0));
    EXPECT_FALSE(Command_PlaceMeeting(ball, kSelectAll, 36, 0));
    EXPECT_EQ(Command_CollisionPoint(ball, 42, 2, kSelectAll, false, false), nullptr);
    EXPECT_EQ(Command_DistanceToObject(ball, OBJ_WALL), 1000000);
    UpdateActiveLists(Game());
    EXPECT_EQ(room.m_Deactivated.count, 1);
    EXPECT_TRUE(Command_PlaceFree(ball, 36, 0));
    EXPECT_TRUE(Command_PlaceEmpty(ball, 36, 0));
}

// place_meeting and position_meeting name self and other by id; without
// the other instance, -2 selects nothing. The collision shapes take -1 as
// an object index, which names none.
TEST_F(StepStagesTest, SelfAndOtherAreNamedByIdWhereABuiltinHonoursThem) {
    CGameInstance* wall = room.AddInstance(40, 0, OBJ_WALL);
    CGameInstance* ball = room.AddInstance(36, 0, OBJ_BALL);
    auto call = [](BuiltinFn f, CGameInstance* self, CGameInstance* other, std::initializer_list<double> values) {
        std::vector<SValue> args;
        for (double v : values) args.push_back(SValue_Real(v));
        SValue result = SValue_Real(0);
        f(&result, self, other, int(args.size()), args.data());
        return result.real;
    };
    EXPECT_EQ(call(F_PlaceMeeting, ball, wall, {36, 0, -2}), 1);
    EXPECT_EQ(call(F_PlaceMeeting, ball, nullptr, {36, 0, -2}), 0);
    EXPECT_EQ(call(F_PlaceMeeting, ball, wall, {36, 0, -1}), 0);  // never meets itself
    EXPECT_EQ(call(F_PositionMeeting, ball, wall, {41, 1, -2}), 1);
    EXPECT_EQ(call(F_PositionMeeting, wall, ball, {41, 1, -1}), 1);
    EXPECT_EQ(call(F_PositionMeeting, ball, wall, {44, 1, -1}), 0);  // the ball ends at 43
    EXPECT_EQ(call(F_PositionMeeting, nullptr, nullptr, {41, 1, -1}), 0);
    EXPECT_EQ(call(F_CollisionPoint, wall, wall, {41, 1, -1, 0, 0}), -4);
    EXPECT_EQ(call(F_CollisionPoint, wall, wall, {41, 1, -2, 0, 0}), -4);
    EXPECT_EQ(call(F_DistanceToObject, ball, wall, {-2}), 0);  // overlapping boxes
    EXPECT_EQ(call(F_DistanceToObject, ball, nullptr, {-2}), 1000000);
    EXPECT_EQ(call(F_DistanceToObject, ball, wall, {-1}), 1000000);
}

// Distances between bounding boxes: the gap on each axis, the square root in
// single precision, and the smallest over the selection.
TEST_F(StepStagesTest, DistanceToObjectIsTheSmallestGapBetweenBoxes) {
    CGameInstance* ball = room.AddInstance(0, 0, OBJ_BALL);    // box 0..7
    CGameInstance* near = room.AddInstance(10, 11, OBJ_WALL);  // gaps 3 and 4
    room.AddInstance(-20, 0, OBJ_WALL);                        // gap 13
    EXPECT_EQ(Command_DistanceToObject(ball, near->i_id), 5);
    EXPECT_EQ(Command_DistanceToObject(ball, OBJ_WALL), 5);
    EXPECT_EQ(Command_DistanceToObject(ball, kSelectAll), 5);
    EXPECT_EQ(Command_DistanceToObject(ball, ball->i_id), 1000000);  // never self
    near->SetPosition(1000000000, 1000000000);                       // a huge gap: at most 1000000
    EXPECT_EQ(Command_DistanceToObject(ball, near->i_id), 1000000);
    near->SetPosition(700007, 0);
    EXPECT_EQ(Command_DistanceToObject(ball, near->i_id), 700000);
}

TEST_F(StepStagesTest, CreateNestsTheCreateEventAndDestroyRunsOnce) {
    CGameInstance* made = Command_CreateInstance(OBJ_VISITOR, 5, 6);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->i_created);
    EXPECT_EQ(WorldLog().size(), 1u);
    const int32_t id = made->i_id;
    Command_DestroyInstance(made);
    Command_DestroyInstance(made);
    EXPECT_TRUE(made->i_marked);
    room.RemoveMarked();
    EXPECT_EQ(Instance_Find(id), nullptr);
}

class RoomChangeTest : public StepStagesTest {
protected:
    void SetUp() override {
        StepStagesTest::SetUp();
        Game().room = nullptr;
        Game().run.rooms.assign(size_t(Room_Count()), nullptr);
    }
    void TearDown() override {
        Run_EndGame();
        WorldTest::TearDown();
    }
    std::vector<std::string> Go(int index) {
        WorldLog().clear();
        if (Game().room == nullptr)
            Run_EnterRoom(index, false);
        else
            Run_GotoRoom(index);
        std::vector<std::string> lines;
        for (const SLogLine& l : WorldLog()) lines.push_back(l.text);
        WorldLog().clear();
        return lines;
    }
    // instance_number(all), checked against a walk over the room's active list.
    static int CountAll() {
        int walked = 0;
        for (const CGameInstance* i = Game().room->m_Active.first; i != nullptr; i = i->i_next) walked += i->IsActive();
        const int counted = Command_InstanceNumber(kSelectAll);
        EXPECT_EQ(counted, walked);
        return counted;
    }
};

// rm_kept's creation code changes the depth and the object of the stand-in
// that runs it: the changes go with the stand-in, and leave nothing of it
// queued for the room's lists.
TEST_F(RoomChangeTest, CreationCodeChangesToItsStandInGoWithIt) {
    Go(0);
    Go(1);
    for (SInstanceArray* pending : Game().PendingChanges())
        for (int k = 0; k < pending->count; ++k) {
            bool held = false;
            for (const SInstanceList* list : {&Game().room->m_Active, &Game().room->m_Deactivated})
                for (const CGameInstance* i = list->first; i != nullptr; i = i->i_next)
                    held = held || i == pending->items[k];
            EXPECT_TRUE(held) << "a pending change of an instance the room does not hold";
        }
    RunSteps(1);
    EXPECT_EQ(Command_InstanceNumber(OBJ_PLAIN), 0);
    EXPECT_EQ(Command_InstanceNumber(OBJ_RESIDENT), 1);
}

TEST_F(RoomChangeTest, PersistentInstancesAndRoomsCarryOver) {
    EXPECT_EQ(Go(0),
              (std::vector<std::string>{"keeper create", "visitor create", "visitor code", "keeper room start"}));
    CGameInstance* keeper = Instance_Find(100100);
    ASSERT_NE(keeper, nullptr);
    keeper->SetPosition(77, 5);
    // The keeper comes along without a second create event; the resident is made.
    EXPECT_EQ(Go(1), (std::vector<std::string>{"resident create", "keeper room start"}));
    keeper = Instance_Find(100100);
    ASSERT_NE(keeper, nullptr);
    EXPECT_FLOAT_EQ(keeper->i_x, 77);
    EXPECT_EQ(Command_InstanceNumber(OBJ_KEEPER), 1);
    CGameInstance* resident = Object_Get(OBJ_RESIDENT)->OwnInstances().items[0];
    const int32_t residentId = resident->i_id;
    resident->SetPosition(33, 33);
    // The kept room leaves with an instance more and one destroyed.
    Command_CreateInstance(OBJ_PLAIN, 0, 0);
    Command_DestroyInstance(Command_CreateInstance(OBJ_PLAIN, 0, 0));
    EXPECT_EQ(CountAll(), 3);  // the keeper, the resident and a plain one

    // Back in the first room: its record of the keeper meets the carried
    // keeper, which keeps its state; the visitor is made again. The kept
    // room's resident leaves the world meanwhile.
    EXPECT_EQ(Go(0), (std::vector<std::string>{"visitor create", "visitor code", "keeper room start"}));
    EXPECT_FLOAT_EQ(Instance_Find(100100)->i_x, 77);
    EXPECT_EQ(Command_InstanceNumber(OBJ_KEEPER), 1);
    EXPECT_EQ(Instance_Find(residentId), nullptr);
    EXPECT_EQ(Command_InstanceNumber(OBJ_RESIDENT), 0);
    EXPECT_EQ(CountAll(), 2);  // the keeper and the visitor

    // The persistent room still holds its resident, moved and not re-created.
    EXPECT_EQ(Go(1), (std::vector<std::string>{"keeper room start"}));
    ASSERT_NE(Instance_Find(residentId), nullptr);
    EXPECT_FLOAT_EQ(Instance_Find(residentId)->i_x, 33);
    EXPECT_EQ(Command_InstanceNumber(OBJ_RESIDENT), 1);
    EXPECT_EQ(Command_InstanceNumber(OBJ_VISITOR), 0);
    EXPECT_EQ(CountAll(), 3);

    // Deactivated as the kept room is left (its room end events do that),
    // the resident leaves its object's list with the room, and comes back
    // to it once when activated after the room is entered again.
    CGameInstance* kept = Instance_Find(residentId);
    ASSERT_NE(kept, nullptr);
    Instance_DeactivateSelection(nullptr, nullptr, kept->i_id);
    Go(0);
    EXPECT_EQ(Object_Get(OBJ_RESIDENT)->m_Instances.count, 0);
    // Away with its room, nothing reaches it by its id, nor activates it.
    EXPECT_EQ(Instance_Find(residentId), nullptr);
    Instance_ActivateSelection(nullptr, nullptr, residentId);
    EXPECT_TRUE(kept->i_deactivated);
    Go(1);
    ASSERT_EQ(Instance_Find(residentId), kept);
    EXPECT_TRUE(kept->i_deactivated);
    Instance_ActivateSelection(nullptr, nullptr, OBJ_RESIDENT);
    UpdateActiveLists(Game());
    EXPECT_EQ(Object_Get(OBJ_RESIDENT)->m_Instances.count, 1);
    EXPECT_EQ(Command_InstanceNumber(OBJ_RESIDENT), 1);
}

}  // namespace
