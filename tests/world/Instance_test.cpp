// Instances: construction from an object, the coupled motion setters,
// friction and gravity, alarms, bounding boxes, paths, copying, object
// changes, the removal pass and ids.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "Object_TestSupport.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "script/Variable_Main.h"
#include "world/instances/Instance_Physics.h"
#include "world/objects/Object_Main.h"
#include "world/run/Run_Commands.h"

namespace {

// A blank instance: no object, no sprite.
CGameInstance* Blank(CGameRoom& room) { return room.AddInstance(0, 0, 99); }

TEST_F(WorldTest, MotionSetters) {
    struct Case {
        const char* what;
        void (*set)(CGameInstance*);
        float direction, speed, hspeed, vspeed;
    };
    const Case cases[] = {
        {"direction -30", [](CGameInstance* i) { i->SetDirection(-30); }, 330, 0, 0, 0},
        {"direction 725", [](CGameInstance* i) { i->SetDirection(725); }, 5, 0, 0, 0},
        {"direction 360", [](CGameInstance* i) { i->SetDirection(360); }, 0, 0, 0, 0},
        {"direction -1e30 ends", [](CGameInstance* i) { i->SetDirection(-1e30f); }, std::fmod(-1e30f, 360.0f) + 360, 0,
         0, 0},
        {"hspeed 3 vspeed -4",
         [](CGameInstance* i) {
             i->SetHSpeed(3);
             i->SetVSpeed(-4);
         },
         53.130102f, 5, 3, -4},
        {"vspeed 2", [](CGameInstance* i) { i->SetVSpeed(2); }, 270, 2, 0, 2},
        {"vspeed -2", [](CGameInstance* i) { i->SetVSpeed(-2); }, 90, 2, 0, -2},
        {"hspeed 0.99995 snaps", [](CGameInstance* i) { i->SetHSpeed(0.99995f); }, 0, 1, 0.99995f, 0},
        {"hspeed 0.9998 stays", [](CGameInstance* i) { i->SetHSpeed(0.9998f); }, 0, 0.9998f, 0.9998f, 0},
        {"speed 4 direction 90",
         [](CGameInstance* i) {
             i->SetSpeed(4);
             i->SetDirection(90);
         },
         90, 4, 0, -4},
        {"speed 2 direction 180",
         [](CGameInstance* i) {
             i->SetDirection(180);
             i->SetSpeed(2);
         },
         180, 2, -2, 0},
        {"motion_add twice",
         [](CGameInstance* i) {
             i->AddMotion(0, 3);
             i->AddMotion(270, 4);
         },
         306.869898f, 5, 3, 4},
        {"friction stops at 0",
         [](CGameInstance* i) {
             i->SetHSpeed(1);
             i->SetFriction(3);
             i->ApplyFrictionGravity();
         },
         0, 0, 0, 0},
        {"friction slows",
         [](CGameInstance* i) {
             i->SetHSpeed(-5);
             i->SetFriction(2);
             i->ApplyFrictionGravity();
         },
         180, 3, -3, 0},
        {"gravity pulls down",
         [](CGameInstance* i) {
             i->SetGravity(0.5f);
             i->ApplyFrictionGravity();
             i->ApplyFrictionGravity();
         },
         270, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGameInstance* i = Blank(room);
        c.set(i);
        EXPECT_NEAR(i->i_direction, c.direction, 1e-3);
        EXPECT_NEAR(i->i_speed, c.speed, 1e-6);
        EXPECT_NEAR(i->i_hspeed, c.hspeed, 1e-6);
        EXPECT_NEAR(i->i_vspeed, c.vspeed, 1e-6);
    }
}

TEST_F(WorldTest, AlarmsOutsideTheTwelveReadMinusOneAndWriteNothing) {
    CGameInstance* i = Blank(room);
    i->SetAlarm(12, 5);
    i->SetAlarm(-1, 5);
    i->SetAlarm(11, 7);
    for (int a = 0; a < 11; ++a) EXPECT_EQ(i->GetAlarm(a), -1);
    EXPECT_EQ(i->GetAlarm(11), 7);
    EXPECT_EQ(i->GetAlarm(-1), -1);
    EXPECT_EQ(i->GetAlarm(12), -1);
}

// A 32 x 32 sprite with origin (16, 16) and the box 0..31, index 0.
class BoxTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Sprite_Init();
        CSprite* s = Sprite_Get(Sprite_AddNew());
        ASSERT_NE(s, nullptr);
        s->width = s->height = 32;
        s->xOrigin = s->yOrigin = 16;
        s->bbox = {0, 0, 31, 31};
        s->frameCount = 1;
        s->precise = true;
    }
    void TearDown() override {
        room.Clear();
        Sprite_Init();
        WorldTest::TearDown();
    }
};

TEST_F(BoxTest, BoundingBoxes) {
    struct Case {
        const char* what;
        int sprite, mask;
        float x, y, xscale, yscale, angle;
        SInstanceBox box;
        bool precise;
    };
    const Case cases[] = {
        {"no sprite: the point, truncated", -1, -1, 10.7f, -3.2f, 1, 1, 0, {10, -3, 10, -3}, false},
        {"a mask that names no sprite", 0, 5, 10, 10, 1, 1, 0, {10, 10, 10, 10}, false},
        {"sprite at (100, 100)", 0, -1, 100, 100, 1, 1, 0, {84, 84, 115, 115}, true},
        {"the mask wins over the sprite", -1, 0, 100, 100, 1, 1, 0, {84, 84, 115, 115}, true},
        {"xscale -1 swaps the ends", 0, -1, 100, 100, -1, 1, 0, {84, 84, 115, 115}, true},
        {"scale 2", 0, -1, 100, 100, 2, 0.5f, 0, {68, 92, 131, 107}, true},
        {"angle 90", 0, -1, 100, 100, 1, 1, 90, {84, 84, 115, 115}, true},
        {"angle 45", 0, -1, 100, 100, 1, 1, 45, {77, 77, 122, 122}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGameInstance* i = Blank(room);
        i->SetSpriteIndex(c.sprite);
        i->SetMaskIndex(c.mask);
        i->SetPosition(c.x, c.y);
        i->SetImageXScale(c.xscale);
        i->SetImageYScale(c.yscale);
        i->SetImageAngle(c.angle);
        EXPECT_TRUE(i->i_bboxdirty);
        const SInstanceBox& b = i->GetBoundingBox();
        EXPECT_EQ(b.left, c.box.left);
        EXPECT_EQ(b.top, c.box.top);
        EXPECT_EQ(b.right, c.box.right);
        EXPECT_EQ(b.bottom, c.box.bottom);
        EXPECT_EQ(i->i_precise, c.precise);
        EXPECT_FALSE(i->i_bboxdirty);
        // A setter that changes nothing leaves the box clean.
        i->SetPosition(c.x, c.y);
        EXPECT_FALSE(i->i_bboxdirty);
    }
    // Huge or NaN positions give a box, never undefined behaviour.
    CGameInstance* far = Blank(room);
    far->SetPosition(1e30f, std::nanf(""));
    far->GetBoundingBox();
    far->SetSpriteIndex(0);
    far->GetBoundingBox();
}

TEST_F(BoxTest, AnInstanceTakesItsObjectsSpriteMaskDepthAndFlags) {
    CObjectType* o = new CObjectType(0);
    o->m_spriteIndex = 0;
    o->m_maskIndex = 0;
    o->m_depth = 7;
    o->m_flags = 1 | 4;
    Object_Register(o);
    CGameInstance* i = room.AddInstance(3, 4, 0);
    EXPECT_EQ(i->i_spriteindex, 0);
    EXPECT_EQ(i->i_maskindex, 0);
    EXPECT_EQ(i->i_depth, 7);
    EXPECT_TRUE(i->i_solid && i->i_persistent && !i->i_visible);
    EXPECT_EQ(i->i_xstart, 3);
    EXPECT_EQ(i->i_yprevious, 4);
    ASSERT_NE(i->i_variables, nullptr);
    EXPECT_EQ(o->OwnInstances().count, 1);
    // An object index that names no object: sprite and mask -1, nothing linked.
    CGameInstance* none = room.AddInstance(0, 0, 42);
    EXPECT_EQ(none->Object(), nullptr);
    EXPECT_EQ(none->i_objindex, 42);
    EXPECT_EQ(none->i_spriteindex, -1);
    EXPECT_EQ(none->i_maskindex, -1);
    CGameInstance* minus = room.AddInstance(0, 0, -1);
    EXPECT_EQ(minus->i_objindex, 0);
    EXPECT_EQ(minus->Object(), nullptr);  // -1 itself names no object
    // A sprite with fewer images puts the image index back to 0.
    i->i_imageindex = 1.5f;
    i->SetSpriteIndex(0);
    EXPECT_EQ(i->i_imageindex, 0);
    EXPECT_EQ(i->GetImageNumber(), 1);
    EXPECT_EQ(none->GetImageNumber(), 0);
}

TEST_F(WorldTest, Paths) {
    // Path 1: a straight line from (10, 20) to (110, 20), length 100.
    ASSERT_TRUE(LoadGame(R"({"name": "P", "paths": [null, {"name": "line", "points": [[10, 20], [110, 20]]}]})"));
    struct Case {
        const char* what;
        float speed;
        int endAction;
        bool relative;
        int steps;
        float x, position;
        int index;
        int ends;  // steps that reported an end
    };
    const Case cases[] = {
        {"backwards starts on the last point", -2, 0, false, 0, 110, 1, 1, 0},
        {"forwards stops at the last point", 30, 0, false, 4, 110, 1, -1, 1},
        {"backwards stops at the first point", -30, 0, false, 4, 10, 0, -1, 1},
        {"restart", 30, 1, false, 4, 30, 0.2f, 1, 1},
        {"reverse", 30, 3, false, 4, 90, 0.8f, 1, 1},
        {"continue", 30, 2, false, 4, 130, 0.2f, 1, 1},
        {"relative", 50, 0, true, 1, 55, 0.5f, 1, 0},
        // Going backwards and meeting the start exactly (1 - 4 x 0.25 = 0).
        {"restart backwards from exactly the start", -25, 1, false, 5, 85, 0.75f, 1, 1},
        {"continue backwards from exactly the start", -25, 2, false, 5, -15, 0.75f, 1, 1},
        {"reverse backwards at exactly the start", -25, 3, false, 6, 60, 0.5f, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGameInstance* i = room.AddInstance(5, 5, 99);
        i->StartPath(1, c.speed, 1, 0, c.relative, c.endAction);
        int ends = 0;
        for (int s = 0; s < c.steps; ++s) ends += i->AdvancePath();
        EXPECT_NEAR(i->i_x, c.x, 1e-3);
        EXPECT_NEAR(i->PathPosition(), c.position, 1e-5);
        EXPECT_EQ(i->PathIndex(), c.index);
        EXPECT_EQ(ends, c.ends);
        if (c.steps > 0) {
            EXPECT_EQ(i->i_speed, 0);  // a path step leaves speed 0 with the path's direction
            EXPECT_EQ(i->i_hspeed, 0);
        }
    }
    CGameInstance* i = Blank(room);
    i->StartPath(7, 1, 1, 0, false, 0);  // no such path
    EXPECT_EQ(i->PathIndex(), -1);
    i->StartPath(1, 1, -1, 0, false, 0);  // negative scale
    EXPECT_EQ(i->PathIndex(), -1);
    EXPECT_FALSE(i->AdvancePath());
    i->SetPathPosition(3);
    EXPECT_EQ(i->PathPosition(), 1);
    i->SetPathPositionPrevious(-3);
    EXPECT_EQ(i->PathPositionPrevious(), 0);
}

TEST_F(WorldTest, AssignCopiesTheStateButNotTheStampLinksOrDestroyedFlag) {
    CObjectType* o = new CObjectType(0);
    Object_Register(o);
    CGameInstance* a = room.AddInstance(1, 2, 0);
    a->SetHSpeed(3);
    a->SetAlarm(4, 9);
    a->i_destroyed = true;
    a->i_mousestate = 5;
    const SValue seven = SValue_Real(7);
    a->i_variables->Set(Code_Variable_Find("world_test_v"), kArrayNoIndex, &seven);
    Game().eventPassCounter = 10;
    CGameInstance copy(0, 0, 1, 0, false);
    copy.i_carriedover = true;
    copy.Assign(a, true);
    EXPECT_EQ(copy.i_id, a->i_id);
    EXPECT_EQ(copy.i_x, 1);
    EXPECT_EQ(copy.i_hspeed, 3);
    EXPECT_EQ(copy.GetAlarm(4), 9);
    EXPECT_FALSE(copy.i_destroyed);
    EXPECT_FALSE(copy.i_carriedover);
    EXPECT_EQ(copy.i_mousestate, 2u);
    EXPECT_EQ(copy.i_stamp, 10u);
    EXPECT_EQ(copy.i_variables->Count(), 1);
    EXPECT_EQ(o->OwnInstances().count, 2);  // linked when asked
    EXPECT_EQ(o->m_Instances.count, 2);
}

TEST_F(WorldTest, ObjectChangesQueueAndRelinkInTheDepthOrder) {
    ASSERT_TRUE(LoadGame(R"({"name": "Change", "objects": [
        {"name": "a", "depth": 0}, {"name": "b", "depth": -10, "parent": "c"}, {"name": "c"}]})"));
    CGameInstance* x = room.AddInstance(0, 0, 0);
    CGameInstance* y = room.AddInstance(0, 0, 0);
    EXPECT_EQ(room.m_Active.first, x);
    y->ChangeObject(1);
    y->ChangeObject(1);  // queued once
    EXPECT_EQ(Game().objectChanges.count, 1);
    EXPECT_EQ(Game().depthChanges.count, 1);
    EXPECT_EQ(y->i_depth, -10);
    EXPECT_EQ(Object_Get(0)->OwnInstances().count, 2);  // the lists move later
    y->RelinkObject();
    EXPECT_EQ(Object_Get(0)->OwnInstances().count, 1);
    EXPECT_EQ(Object_Get(1)->OwnInstances().count, 1);
    EXPECT_EQ(Object_Get(2)->m_Instances.count, 1);  // the parent's with-children list
    EXPECT_EQ(room.m_Active.first, y);               // smaller depth first
    EXPECT_EQ(room.m_Active.count, 2);
}

TEST_F(WorldTest, TheRemovalPassForgetsPendingChanges) {
    ASSERT_TRUE(LoadGame(R"({"name": "Removal", "objects": [{"name": "a"}, {"name": "b"}]})"));
    CGameInstance* x = room.AddInstance(0, 0, 0);
    CGameInstance* y = room.AddInstance(0, 0, 0);
    const int id = x->i_id;
    x->ChangeObject(1);  // instance_change, then instance_destroy
    Game().activationChanges.Add(x);
    x->i_marked = true;
    room.RemoveMarked();
    EXPECT_EQ(Game().objectChanges.count, 0);
    EXPECT_EQ(Game().depthChanges.count, 0);
    EXPECT_EQ(Game().activationChanges.count, 0);
    EXPECT_EQ(Instance_Find(id), nullptr);
    EXPECT_EQ(room.m_Active.count, 1);
    EXPECT_EQ(room.m_Active.first, y);
    EXPECT_EQ(Object_Get(0)->OwnInstances().count, 1);
    EXPECT_EQ(Object_Get(1)->OwnInstances().count, 0);
    // A deactivated instance leaves its own list.
    y->i_deactivated = true;
    room.m_Active.Unlink(y);
    room.m_Deactivated.Append(y);
    room.RemoveInstance(y);
    EXPECT_EQ(room.m_Deactivated.count, 0);
}

TEST_F(WorldTest, IdsAreNeverReusedAndStayFastToFind) {
    Game().lastInstanceId = 100000;
    std::vector<int> ids;
    for (int round = 0; round < 20; ++round) {
        for (int k = 0; k < 10000; ++k) ids.push_back(room.AddInstance(0, 0, 99)->i_id);
        for (CGameInstance* i = room.m_Active.first; i != nullptr; i = i->i_next) i->i_marked = true;
        room.RemoveMarked();
    }
    ASSERT_EQ(ids.size(), 200000u);
    for (size_t k = 0; k < ids.size(); ++k) ASSERT_EQ(ids[k], 100001 + int(k));
    CGameInstance* last = room.AddInstance(0, 0, 99);
    EXPECT_EQ(Instance_Find(last->i_id), last);
    EXPECT_EQ(Instance_Find(ids.back()), nullptr);
    EXPECT_EQ(Instance_TableCount(), 1);
    EXPECT_EQ(Instance_Find(-5), nullptr);
    // The counter at its end goes on above the object indices, without overflow.
    Game().lastInstanceId = INT32_MAX;
    EXPECT_GT(Instance_NewId(), 99999);
}

// The id table against a plain map: ids that collide in the table (every
// 2^k apart) and runs of neighbours, entered, replaced and taken out in a
// seeded random order; every lookup agrees after every change, the id just
// changed among them though it was found (and so kept) just before.
TEST_F(WorldTest, TheIdTableAgreesWithAPlainMapThroughRandomChanges) {
    Instance_ClearTable(false);
    std::vector<std::unique_ptr<CGameInstance>> records;
    std::vector<int32_t> pool;
    for (int k = 0; k < 300; ++k) pool.push_back(100001 + k);
    for (int k = 0; k < 100; ++k) pool.push_back(200000 + (k << 12));
    std::map<int32_t, CGameInstance*> expected;
    std::mt19937 random(3801);
    for (int round = 0; round < 4000; ++round) {
        const int32_t id = pool[random() % pool.size()];
        const auto before = expected.find(id);
        ASSERT_EQ(Instance_FindById(id), before != expected.end() ? before->second : nullptr) << id << " " << round;
        switch (random() % 4) {
            case 0:
            case 1: {
                records.push_back(std::make_unique<CGameInstance>());
                records.back()->i_id = id;
                Instance_Register(records.back().get());
                expected[id] = records.back().get();
                break;
            }
            case 2:
                if (expected.count(id) != 0) {
                    Instance_Unregister(expected[id]);
                    expected.erase(id);
                }
                break;
            default: Instance_RemoveId(id, false); expected.erase(id);
        }
        const auto after = expected.find(id);
        ASSERT_EQ(Instance_FindById(id), after != expected.end() ? after->second : nullptr) << id << " " << round;
        ASSERT_EQ(g_WorldAccess->Ids().FindNamed(id), Instance_FindById(id)) << id << " " << round;
        if (round % 97 != 0) continue;
        ASSERT_EQ(Instance_TableCount(), int(expected.size())) << round;
        for (const int32_t probe : pool) {
            const auto it = expected.find(probe);
            ASSERT_EQ(Instance_Find(probe), it != expected.end() ? it->second : nullptr) << probe << " " << round;
            // The engine reads the same table in line, by both searches.
            ASSERT_EQ(Instance_FindById(probe), Instance_Find(probe)) << probe << " " << round;
            ASSERT_EQ(g_WorldAccess->Ids().FindNamed(probe), Instance_Find(probe)) << probe << " " << round;
        }
    }
    // Taking out an id for another instance than the one it maps to leaves it.
    CGameInstance stranger;
    stranger.i_id = expected.empty() ? 100001 : expected.begin()->first;
    if (!expected.empty()) {
        Instance_Unregister(&stranger);
        EXPECT_EQ(Instance_Find(stranger.i_id), expected.begin()->second);
    }
    Instance_ClearTable(false);
    EXPECT_EQ(Instance_TableCount(), 0);
    EXPECT_EQ(Instance_Find(100001), nullptr);
    EXPECT_EQ(Instance_FindById(stranger.i_id), nullptr);
}

// The engine finds instances by id in the table of the game being run: a
// game made current (a game switch, a test's own game) brings its own table,
// and the one before comes back with the game before.
TEST_F(WorldTest, TheEngineFindsIdsInTheGameBeingRun) {
    CGameInstance* here = Blank(room);
    ASSERT_EQ(Instance_FindById(here->i_id), here);
    EXPECT_EQ(Instance_FindById(-1), nullptr);
    {
        const auto other = std::make_unique<CGame>(false, false);
        CGameScope scope(*other);
        EXPECT_EQ(Instance_FindById(here->i_id), nullptr);
        CGameInstance there;
        there.i_id = here->i_id;
        Instance_Register(&there);
        EXPECT_EQ(Instance_FindById(here->i_id), &there);
        Instance_Unregister(&there);
    }
    EXPECT_EQ(Instance_FindById(here->i_id), here);
    // With no world installed nothing is found.
    TServiceGuard<IWorldAccess> none(g_WorldAccess, nullptr);
    EXPECT_EQ(Instance_FindById(here->i_id), nullptr);
}

// The id table keys each record by its own id: copies (which carry the
// original's id for a moment) and removals among many neighbours leave every
// id finding its own record, and a removed id finding none.
TEST_F(WorldTest, IdsFindTheirRecordsAfterCopiesAndRemovals) {
    CGameRoom* const before = Game().room;
    Game().room = &room;
    Game().lastInstanceId = 100000;
    std::vector<CGameInstance*> records;
    for (int k = 0; k < 300; ++k) records.push_back(room.AddInstance(float(k), 0, 99));
    for (int k = 0; k < 300; k += 7) {
        CGameInstance* copy = Command_CopyInstance(records[size_t(k)], false);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy->i_id, records[size_t(k)]->i_id);
        EXPECT_EQ(copy->i_x, float(k));
        records.push_back(copy);
    }
    for (size_t k = 0; k < records.size(); k += 3) records[k]->i_marked = true;
    std::vector<int32_t> gone;
    for (size_t k = 0; k < records.size(); k += 3) gone.push_back(records[k]->i_id);
    room.RemoveMarked();
    for (size_t k = 0; k < records.size(); ++k)
        if (k % 3 != 0) ASSERT_EQ(Instance_Find(records[k]->i_id), records[k]) << k;
    for (const int32_t id : gone) EXPECT_EQ(Instance_Find(id), nullptr) << id;
    EXPECT_EQ(Instance_TableCount(), int(records.size() - gone.size()));
    Game().room = before;
}

TEST_F(WorldTest, AlarmsAreMadeByAWriteAndCopiedWithTheInstance) {
    CGameInstance* quiet = Blank(room);
    const CGameInstance* view = quiet;
    EXPECT_EQ(view->i_timer[4], -1);
    EXPECT_EQ(quiet->GetAlarm(4), -1);
    EXPECT_FALSE(quiet->i_timer.Made());  // reading made nothing
    CGameInstance* busy = Blank(room);
    busy->SetAlarm(2, 30);
    EXPECT_TRUE(busy->i_timer.Made());
    // A copy takes the counters; a copy of an instance without any clears them.
    // (The copy is outside the room: a copy takes the other's id.)
    CGameInstance outside;
    CGameInstance* copy = &outside;
    copy->Assign(busy, false);
    EXPECT_EQ(copy->GetAlarm(2), 30);
    copy->SetAlarm(2, 5);
    EXPECT_EQ(busy->GetAlarm(2), 30);  // the copy's counters are its own
    copy->Assign(quiet, false);
    for (int a = 0; a < kInstanceAlarmCount; ++a) EXPECT_EQ(copy->GetAlarm(a), -1) << a;
}

TEST_F(WorldTest, RareStateIsMadeByAWriteAndCopiedWithTheInstance) {
    ASSERT_TRUE(LoadGame(R"({"name": "P", "paths": [{"name": "line", "points": [[10, 20], [110, 20]]}]})"));
    CGameInstance* quiet = Blank(room);
    // Reads give the blank state and make nothing.
    const CGameInstance* view = quiet;
    EXPECT_TRUE(view->Path() == SInstancePath{});
    EXPECT_EQ(view->Path().scale, 1);
    EXPECT_EQ(view->Timeline().speed, 1);
    EXPECT_EQ(view->PhysicsObject(), nullptr);
    EXPECT_EQ(view->Skeleton(), nullptr);
    quiet->SetCreationCode(nullptr);  // a null link makes nothing either
    quiet->SetPreviousObject(nullptr);
    EXPECT_FALSE(quiet->HasRare());
    EXPECT_FALSE(quiet->AdvancePath());  // no path: nothing to follow, nothing made
    EXPECT_FALSE(quiet->HasRare());

    CGameInstance* busy = Blank(room);
    busy->StartPath(0, 2, 0.5f, 90, true, 3);
    ASSERT_TRUE(busy->HasRare());
    EXPECT_TRUE(busy->Path() == (SInstancePath{0, 0, 0, 2, 0.5f, 90, 3, 0, 0}));
    busy->EditTimeline().loop = true;
    // A copy takes the path and timeline; its block is its own; a copy of an
    // instance without them gives the blank state back. (The copy is outside
    // the room: a copy takes the other's id.)
    CGameInstance outside;
    CGameInstance* copy = &outside;
    copy->Assign(busy, false);
    EXPECT_TRUE(copy->Path() == busy->Path());
    EXPECT_TRUE(copy->Timeline() == busy->Timeline());
    copy->EditPath().speed = 9;
    EXPECT_EQ(busy->Path().speed, 2);
    copy->Assign(quiet, false);
    EXPECT_TRUE(copy->Path() == SInstancePath{});
    EXPECT_TRUE(copy->Timeline() == SInstanceTimeline{});
    EXPECT_EQ(copy->CreationCode(), nullptr);
}

// Inactive tests the marked and deactivated flags in their byte at once:
// each of the two alone makes an instance inactive, the bounding-box flag
// beside them does not.
TEST_F(WorldTest, InactiveIsMarkedOrDeactivated) {
    CGameInstance* i = Blank(room);
    for (int bits = 0; bits < 8; ++bits) {
        i->i_bboxdirty = (bits & 1) != 0;
        i->i_marked = (bits & 2) != 0;
        i->i_deactivated = (bits & 4) != 0;
        EXPECT_EQ(i->Inactive(), i->i_marked || i->i_deactivated) << bits;
        EXPECT_EQ(i->Inactive(), !i->IsActive()) << bits;
    }
    i->i_bboxdirty = true;
    i->i_marked = false;
    i->i_deactivated = false;
}

TEST_F(WorldTest, PathTimelineAndForcesLeaveTheRecordUntilWritten) {
    // The record stays within three cache lines, and holds no object pointer.
    EXPECT_LE(sizeof(CGameInstance), 192u);
    CGameInstance* quiet = Blank(room);
    EXPECT_EQ(quiet->PathIndex(), -1);
    EXPECT_EQ(quiet->TimelineIndex(), -1);
    EXPECT_TRUE(quiet->Forces() == SInstanceForces{});
    EXPECT_EQ(quiet->GravityDirection(), 270);
    // Writes of the blank values, the step's bookkeeping and the forces of a
    // blank instance make nothing.
    quiet->SetPathIndex(-1);
    quiet->SetPathPosition(-3);  // clamped to 0
    quiet->StorePathPositionPrevious(0);
    quiet->KeepPathPosition();
    quiet->SetTimelineIndex(-1);
    quiet->SetFriction(0);
    quiet->SetGravity(0);
    quiet->SetGravityDirection(270);
    quiet->ApplyFrictionGravity();
    EXPECT_FALSE(quiet->HasForces());
    EXPECT_FALSE(quiet->HasRare());

    // Every other value is kept, -0 as -0.
    const struct {
        const char* what;
        void (*write)(CGameInstance*);
        bool (*kept)(const CGameInstance*);
    } cases[] = {
        {"gravity -0", [](CGameInstance* i) { i->SetGravity(-0.0f); },
         [](const CGameInstance* i) { return i->Gravity() == 0 && std::signbit(i->Gravity()); }},
        {"friction", [](CGameInstance* i) { i->SetFriction(0.25f); },
         [](const CGameInstance* i) { return i->Friction() == 0.25f && i->HasForces(); }},
        {"gravity direction", [](CGameInstance* i) { i->SetGravityDirection(90); },
         [](const CGameInstance* i) { return i->GravityDirection() == 90 && !i->HasForces(); }},
        {"path index", [](CGameInstance* i) { i->SetPathIndex(3); },
         [](const CGameInstance* i) { return i->PathIndex() == 3; }},
        {"path position",
         [](CGameInstance* i) {
             i->StorePathPosition(0.5f);
             i->KeepPathPosition();
         },
         [](const CGameInstance* i) { return i->PathPosition() == 0.5f && i->PathPositionPrevious() == 0.5f; }},
        {"timeline index", [](CGameInstance* i) { i->SetTimelineIndex(0); },
         [](const CGameInstance* i) { return i->TimelineIndex() == 0; }},
    };
    for (const auto& c : cases) {
        CGameInstance* i = Blank(room);
        c.write(i);
        EXPECT_TRUE(i->HasRare()) << c.what;
        EXPECT_TRUE(c.kept(i)) << c.what;
        // A copy takes the state; a copy of a blank instance gives it back.
        // (The copy is outside the room: a copy takes the other's id.)
        CGameInstance copy;
        copy.Assign(i, false);
        EXPECT_TRUE(c.kept(&copy)) << c.what;
        copy.Assign(quiet, false);
        EXPECT_EQ(copy.PathIndex(), -1) << c.what;
        EXPECT_TRUE(copy.Forces() == SInstanceForces{}) << c.what;
    }

    // Gravity pulls once it is set, as it did inline.
    CGameInstance* falling = Blank(room);
    falling->SetGravity(1);
    falling->ApplyFrictionGravity();
    EXPECT_EQ(falling->i_vspeed, 1);
}

TEST_F(WorldTest, NewInstancesGoAfterEveryInstanceOfEqualDepth) {
    CObjectType* deep = new CObjectType(0);
    deep->m_depth = 10;
    CObjectType* high = new CObjectType(1);
    high->m_depth = -10;
    Object_Register(deep);
    Object_Register(high);
    CGameInstance* a = room.AddInstance(0, 0, 0);
    CGameInstance* b = room.AddInstance(0, 0, 1);
    CGameInstance* c = room.AddInstance(0, 0, 0);
    CGameInstance* d = room.AddInstance(0, 0, 1);
    std::vector<CGameInstance*> order;
    for (CGameInstance* i = room.m_Active.first; i != nullptr; i = i->i_next) order.push_back(i);
    EXPECT_EQ(order, (std::vector<CGameInstance*>{b, d, a, c}));
    EXPECT_EQ(room.m_Active.last, c);
    EXPECT_EQ(c->i_depthsorted, 10);
    EXPECT_EQ(a->i_stamp, Game().eventPassCounter);
}

// Records the fixture a body would be made from.
class RecordingPhysics : public IInstancePhysics {
public:
    bool HasWorld(CGameRoom*) override { return true; }
    float PixelToMetre(CGameRoom*) override { return 0.1f; }
    void BindFixture(CGameRoom*, CGameInstance*, const SPhysicsFixture& f) override { fixtures.push_back(f); }
    std::vector<SPhysicsFixture> fixtures;
};

TEST_F(BoxTest, PhysicsFixturesFromTheObjectsShape) {
    RecordingPhysics physics;
    TServiceGuard<IInstancePhysics> installed(g_InstancePhysics, &physics);
    CObjectType* circle = new CObjectType(0);
    circle->SetName("ball");
    circle->m_spriteIndex = 0;
    circle->m_usesPhysics = true;
    circle->m_pointCount = 2;
    circle->m_pPoints = static_cast<float*>(std::malloc(4 * sizeof(float)));
    const float points[] = {16, 16, 8, 0};
    std::memcpy(circle->m_pPoints, points, sizeof points);
    circle->m_density = 0.5f;
    Object_Register(circle);
    CObjectType* box = new CObjectType(1);
    box->m_spriteIndex = 0;
    box->m_usesPhysics = true;
    box->m_shape = 1;
    box->m_pointCount = 2;
    box->m_pPoints = static_cast<float*>(std::malloc(4 * sizeof(float)));
    const float corners[] = {0, 0, 10, 20};
    std::memcpy(box->m_pPoints, corners, sizeof corners);
    Object_Register(box);

    room.AddInstance(0, 0, 0);
    ASSERT_EQ(physics.fixtures.size(), 1u);
    EXPECT_FLOAT_EQ(physics.fixtures[0].radius, 0.8f);
    EXPECT_FLOAT_EQ(physics.fixtures[0].offsetX, -16);
    EXPECT_FLOAT_EQ(physics.fixtures[0].density, 0.5f);

    CGameInstance* flipped = room.AddInstance(0, 0, 1);
    flipped->SetImageXScale(-1);
    flipped->CreatePhysicsBody(&room);
    ASSERT_EQ(physics.fixtures.size(), 3u);
    EXPECT_EQ(physics.fixtures[1].points, (std::vector<float>{0, 0, 1, 2}));
    EXPECT_EQ(physics.fixtures[2].points, (std::vector<float>{-1, 2, 0, 0}));  // reversed

    CGameInstance* stretched = room.AddInstance(0, 0, 0);
    stretched->SetImageXScale(2);
    stretched->CreatePhysicsBody(&room);
    EXPECT_NE(errors.Output().find("Image scale for physics object using circle collision should not vary across "
                                   "axes: ball"),
              std::string::npos);
    EXPECT_FLOAT_EQ(physics.fixtures.back().radius, 0.8f);  // scale 1
}

}  // namespace
