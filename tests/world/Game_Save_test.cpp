// Saved games in-process: a save loads back to the same state (byte for
// byte when saved again), with only the current room's instances in the id
// table and their objects' lists; cut-off and crafted saves change nothing;
// the load queue's warnings; rooms with physics are never saved.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Object_TestSupport.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "platform/os/OS_Signals.h"
#include "script/Error_Capture.h"
#include "script/Variable_Main.h"
#include "support/Walk_Fixture.h"
#include "world/input/Virtual_Buttons.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Commands.h"
#include "world/run/Run_State.h"
#include "world/saves/Game_Save.h"

namespace {

const char* const kProject = R"({
  "name": "SaveTest",
  "objects": [{"name": "obj_a"}, {"name": "obj_b", "depth": -5}]
})";

using Bytes = std::vector<uint8_t>;

Bytes Snapshot() {
    Buffer_Standard buffer(64, eBuffer_Grow, 1);
    EXPECT_TRUE(Run_WriteSavedGame(&buffer));
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetPosition());
}

bool Load(const Bytes& bytes) {
    Buffer_Standard buffer(int64_t(bytes.size()), eBuffer_Fixed, 1);
    if (!bytes.empty()) std::memcpy(buffer.GetData(), bytes.data(), bytes.size());
    return Run_LoadSavedGame(&buffer);
}

void PutS32(Bytes& bytes, size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// The offset of the first run of these s32 words.
size_t Find(const Bytes& bytes, std::initializer_list<int32_t> words) {
    Bytes pattern;
    for (int32_t w : words) {
        const auto* p = reinterpret_cast<const uint8_t*>(&w);
        pattern.insert(pattern.end(), p, p + 4);
    }
    const auto it = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    EXPECT_NE(it, bytes.end());
    return size_t(it - bytes.begin());
}

double GlobalReal(const char* name) {
    SValue v = SValue_Real(-1);
    Variable_Global_Get(Code_Variable_Find(name), kArrayNoIndex, &v);
    return v.real;
}

void SetGlobal(const char* name, SValue v) { Variable_Global_Set(Code_Variable_Find(name), kArrayNoIndex, &v); }

class SaveGameWorld : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadGame(kProject));
        Run_InitGlobals();
        for (char** caption : {&Game().run.captionScore, &Game().run.captionLives, &Game().run.captionHealth}) {
            MEM_FREE(*caption);
            *caption = nullptr;
        }
        Game().newRoom = ROOM_CHANGE_NONE;
        Game().run.rooms = {new CGameRoom, nullptr, new CGameRoom};
        Game().room = Game().run.rooms[0];
        CGameRoom& current = *Game().room;
        a = current.AddInstance(10, 20, 0);
        b = current.AddInstance(30, 40, 1);
        CGameInstance* asleep = current.AddInstance(50, 60, 0);
        current.m_Active.Unlink(asleep);
        asleep->i_deactivated = true;
        current.m_Deactivated.Append(asleep);
        asleep->Object()->RemoveInstance(asleep);
        asleepId = asleep->i_id;
        // A kept room's instance is in neither the id table nor the lists.
        Game().run.rooms[2]->m_Active.InsertByDepth(new CGameInstance(5, 5, 200000, 1, false));
        STile tile;
        tile.x = 4;
        Game().run.rooms[0]->AddTile(tile);
        Game().run.rooms[0]->m_views[0].x = 10.75f;
        SetGlobal("v", SValue_Real(2.5));
        SetGlobal("count", SValue_Int32(7));
        SValue text = SValue_Undefined();
        SValue_SetString(&text, "full");
        a->i_variables->Set(Code_Variable_Find("hp"), kArrayNoIndex, &text);
        SValue_Free(&text);
        a->i_timer[3] = 9;
        a->EditPath() = SInstancePath{0, 0.25f, 0, 2.5f, 0.5f, 90, 3, 7, 8};
        a->i_timelinerunning = true;
        a->EditTimeline() = SInstanceTimeline{0, 4, 5, -1, true};
        a->EditForces() = SInstanceForces{0.5f, -0.0f, 180};
        Game().run.score = 12;
        for (int i = 0; i < IO_VirtualButtonCount(); ++i) m_buttons.push_back(*IO_GetVirtualButton(i));
        SVirtualButton button{};
        button.flags = VB_IN_USE | VB_VISIBLE;
        button.x = 10, button.right = 42, button.key = 'K';
        IO_SetVirtualButtons({button});
    }
    void TearDown() override {
        for (CGameRoom*& r : Game().run.rooms) delete r;
        Game().run.rooms.clear();
        Instance_ClearTable(true);
        Run_FreeGlobals();
        Game().run = SRunState{};
        for (int32_t id : buffers) Buffer_Delete(id);
        Room_SetTileIdCounter(m_tileId);
        IO_SetVirtualButtons(m_buttons);
        WorldTest::TearDown();
    }
    int32_t Register(const Bytes& bytes) {
        auto* buffer = new Buffer_Standard(int64_t(bytes.size()), eBuffer_Grow, 1);
        if (!bytes.empty()) std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
        buffers.push_back(Buffer_Register(buffer));
        return buffers.back();
    }
    // Changes enough of everything that a partly applied load would show.
    void Change() {
        a->SetPosition(99, 99);
        Game().room->RemoveInstance(b);
        Game().room->AddInstance(1, 1, 1);
        SetGlobal("v", SValue_Real(7));
        Game().run.score = 1;
        delete Game().run.rooms[2];
        Game().run.rooms[2] = nullptr;
        IO_SetVirtualButtons({});
    }

    const int32_t m_tileId = Room_LastTileId();
    std::vector<SVirtualButton> m_buttons;
    CGameInstance* a = nullptr;
    CGameInstance* b = nullptr;
    int32_t asleepId = 0;
    std::vector<int32_t> buffers;
};

TEST_F(SaveGameWorld, ASaveLoadsBackToTheSameState) {
    Game().newRoom = 1;  // a room change pending while saving comes back
    const Bytes saved = Snapshot();
    // Saving made none of the blocks an instance did not have.
    EXPECT_FALSE(b->i_timer.Made());
    EXPECT_FALSE(b->HasRare());
    const int32_t aId = a->i_id, bId = b->i_id;
    Change();
    Game().newRoom = ROOM_CHANGE_NONE;
    Game().room->AddInstance(1, 1, 0);
    EXPECT_EQ(Command_InstanceNumber(kSelectAll), 3);

    DebugConsoleCapture debug;
    ASSERT_TRUE(Load(saved));
    // Counting all: a and b; the deactivated one and the kept room's are not counted.
    EXPECT_EQ(Command_InstanceNumber(kSelectAll), 2);
    EXPECT_EQ(debug.Text(), "");
    EXPECT_EQ(Snapshot(), saved);
    EXPECT_EQ(Game().newRoom, 1);
    EXPECT_EQ(GlobalReal("v"), 2.5);
    SValue count = SValue_Real(-1);
    Variable_Global_Get(Code_Variable_Find("count"), kArrayNoIndex, &count);
    EXPECT_EQ(count.Kind(), VALUE_REAL);  // integers come back as reals of their value
    EXPECT_EQ(count.real, 7);
    EXPECT_EQ(Game().run.score, 12);

    CGameInstance* loadedA = Instance_Find(aId);
    ASSERT_NE(loadedA, nullptr);
    EXPECT_EQ(loadedA->i_x, 10);
    EXPECT_EQ(loadedA->i_timer[3], 9);
    EXPECT_EQ(loadedA->PathPosition(), 0.25f);
    EXPECT_TRUE(loadedA->Path() == (SInstancePath{0, 0.25f, 0, 2.5f, 0.5f, 90, 3, 7, 8}));
    EXPECT_TRUE(loadedA->Forces() == (SInstanceForces{0.5f, 0, 180}));
    EXPECT_TRUE(std::signbit(loadedA->Gravity()));  // -0 comes back as -0
    EXPECT_TRUE(loadedA->i_timelinerunning);
    EXPECT_TRUE(loadedA->Timeline() == (SInstanceTimeline{0, 4, 5, -1, true}));
    SValue hp = SValue_Real(0);
    ASSERT_TRUE(loadedA->i_variables->Get(Code_Variable_Find("hp"), kArrayNoIndex, &hp));
    EXPECT_STREQ(hp.str, "full");
    SValue_Free(&hp);
    ASSERT_NE(Instance_Find(bId), nullptr);
    EXPECT_EQ(Instance_Find(bId)->i_y, 40);
    // Loading an instance with blank alarms, path and timeline makes none of them.
    EXPECT_FALSE(Instance_Find(bId)->i_timer.Made());
    EXPECT_FALSE(Instance_Find(bId)->HasRare());
    EXPECT_EQ(Game().room->m_Active.first, Instance_Find(bId));  // depth order: obj_b's -5 first
    EXPECT_EQ(Game().room, Game().run.rooms[0]);
    EXPECT_EQ(Game().room->m_views[0].x, 10);  // saved as an integer
    EXPECT_EQ(Game().room->m_tiles.size(), 1u);

    // Only the current room's instances join the id table, and only the
    // active ones their objects' lists.
    EXPECT_NE(Instance_Find(asleepId), nullptr);
    EXPECT_EQ(Instance_Find(200000), nullptr);
    ASSERT_NE(Game().run.rooms[2], nullptr);
    EXPECT_EQ(Game().run.rooms[2]->m_Active.count, 1);
    // The kept room counts its own, once it is the current room.
    Game().room = Game().run.rooms[2];
    EXPECT_EQ(Command_InstanceNumber(kSelectAll), 1);
    Game().room = Game().run.rooms[0];
    EXPECT_EQ(Object_Get(0)->OwnInstances().count, 1);
    EXPECT_EQ(Object_Get(1)->OwnInstances().count, 1);
    EXPECT_EQ(Instance_TableCount(), 3);
    ASSERT_EQ(IO_VirtualButtonCount(), 1);
    EXPECT_EQ(IO_GetVirtualButton(0)->key, 'K');
}

TEST_F(SaveGameWorld, CutOffAndCraftedSavesChangeNothing) {
    Variable_Global_SetFlagCount(8);  // a short save, so that every cut can be tried
    const Bytes saved = Snapshot();
    Change();
    const Bytes before = Snapshot();

    // Where the parts start: the run state is 70 bytes with its three
    // missing captions; the rooms follow the globals.
    Buffer_Standard globals(64, eBuffer_Grow, 1);
    Variable_Global_Save(&globals);
    const size_t roomsAt = 70 + size_t(globals.GetPosition());
    const size_t buttonsAt = saved.size() - 8 - 44;  // one slot

    // Every cut is refused, and nothing of it is applied.
    DebugConsoleCapture debug;
    const int32_t aId = Instance_Find(a->i_id) != nullptr ? a->i_id : -1;
    for (size_t cut = 0; cut < saved.size(); ++cut) {
        EXPECT_FALSE(Load(Bytes(saved.begin(), saved.begin() + std::ptrdiff_t(cut)))) << cut;
        ASSERT_EQ(Instance_TableCount(), 3) << cut;
        ASSERT_EQ(Instance_Find(aId)->i_x, 99) << cut;
        ASSERT_EQ(GlobalReal("v"), 7) << cut;
        ASSERT_EQ(Game().run.score, 1) << cut;
    }
    EXPECT_EQ(Snapshot(), before);
    struct Case {
        const char* what;
        void (*craft)(Bytes&, size_t roomsAt, size_t buttonsAt);
    };
    const Case cases[] = {
        {"a room count past the bytes left", [](Bytes& s, size_t at, size_t) { PutS32(s, at, 0x7fffffff); }},
        {"a negative room count", [](Bytes& s, size_t at, size_t) { PutS32(s, at, -1); }},
        {"a current room that is absent", [](Bytes& s, size_t, size_t) { PutS32(s, 8, 1); }},
        {"a current room past the table", [](Bytes& s, size_t, size_t) { PutS32(s, 8, 3); }},
        {"an instance of an unknown object",
         [](Bytes& s, size_t, size_t) {
             PutS32(s, Find(s, {100001, 0, 0}) + 8, 77);
         }},
        {"a tile count past the bytes left",
         [](Bytes& s, size_t, size_t) {
             PutS32(s, Find(s, {1, 0x40800000, 0}), 1 << 24);
         }},
        {"virtual buttons of another format", [](Bytes& s, size_t, size_t at) { PutS32(s, at, 850); }},
        {"129 virtual buttons",
         [](Bytes& s, size_t, size_t at) {
             PutS32(s, at + 4, 129);
             s.resize(s.size() + 129 * 44);
         }},
        {"a negative virtual-button count", [](Bytes& s, size_t, size_t at) { PutS32(s, at + 4, -1); }},
        {"a global of no kind",
         [](Bytes& s, size_t, size_t) {
             const size_t at = Find(s, {0, 0, 0x40040000});  // v: kind 0, then 2.5 as a double
             PutS32(s, at, 99);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes crafted = saved;
        c.craft(crafted, roomsAt, buttonsAt);
        EXPECT_FALSE(Load(crafted));
        EXPECT_EQ(Snapshot(), before);
    }

    // Not a saved game at all: nothing happens and nothing is said.
    Bytes other = saved;
    PutS32(other, 0, 850);
    const std::string said = debug.Text();
    EXPECT_FALSE(Load(other));
    EXPECT_EQ(debug.Text(), said);
    // The sound save still loads after all of them.
    EXPECT_TRUE(Load(saved));
    EXPECT_EQ(Snapshot(), saved);
}

TEST_F(SaveGameWorld, TheQueueWarnsAndLooksTheBufferUpWhenTheLoadRuns) {
    const Bytes saved = Snapshot();
    Change();
    DebugConsoleCapture debug;

    Run_LoadGame(nullptr);
    Run_QueueLoadGame(4242);
    EXPECT_EQ(debug.Text(), "WARNING: Game load failed, null filename passed\nWARNING: No buffer available for 4242\n");
    EXPECT_FALSE(Run_ProcessQueuedLoad());

    // A buffer deleted after it was queued: a warning and no load.
    const int32_t gone = Register(saved);
    Run_QueueLoadGame(gone);
    Buffer_Delete(gone);
    const std::string before = debug.Text();
    EXPECT_FALSE(Run_ProcessQueuedLoad());
    EXPECT_EQ(debug.Text(), before + "WARNING: No buffer available for " + std::to_string(gone) + "\n");

    // A later buffer replaces a queued one; a queued file load refuses both.
    const int32_t first = Register(Bytes{1, 2, 3});
    const int32_t second = Register(saved);
    Run_QueueLoadGame(first);
    Run_QueueLoadGame(second);
    EXPECT_TRUE(Run_ProcessQueuedLoad());
    EXPECT_EQ(Snapshot(), saved);
    EXPECT_FALSE(Run_ProcessQueuedLoad());  // nothing queued any more

    // A file's buffer is deleted after its load, even when it is no saved game.
    const int32_t file = Register(Bytes{0, 0, 0, 0});
    Game().run.tempLoadBuffer = Game().run.queuedLoadBuffer = file;
    Game().run.tempLoadBufferData = Buffer_Get(file);
    const std::string queued = debug.Text();
    Run_QueueLoadGame(second);
    Run_LoadGame("another.sav");
    EXPECT_EQ(debug.Text(), queued +
                                "WARNING: Load game being ignored due to load game already queued\n"
                                "WARNING: Load game being ignored due to load game already queued\n");
    EXPECT_FALSE(Run_ProcessQueuedLoad());
    EXPECT_EQ(Buffer_Get(file), nullptr);
    EXPECT_EQ(Snapshot(), saved);
}

// A save walks every value once per path: arrays that hold one child twice
// at each of 16 levels (in a global or in an instance's variable) pass the
// bound of the walk, and a stop request ends a save of any size. Either way
// the save is refused (not fatal), the buffer's position goes back, and a
// buffer saved into before keeps what it held.
TEST_F(SaveGameWorld, ASaveIsBoundedByItsWalkAndEndsOnAStopRequest) {
    const walktest::CWalkLimit limit(1 << 14);
    const Bytes small = Snapshot();
    const struct {
        const char* name;
        bool global;
        bool stop;
    } cases[] = {{"global", true, false}, {"instance", false, false}, {"stop", false, true}};
    for (const auto& c : cases) {
        // The stop case walks far (2^17 paths) within a high bound.
        const walktest::CWalkLimit bound(c.stop ? kWalkDefaultLimit : 1 << 14);
        SValue deep = walktest::SharedChildren(c.stop ? 17 : 16);
        if (c.global)
            SetGlobal("deep", deep);
        else
            a->i_variables->Set(Code_Variable_Find("deep"), kArrayNoIndex, &deep);
        SValue_Free(&deep);
        const int32_t id = Register(small);
        Buffer_Get(id)->Seek(0, 0);
        errors.Rearm();
        if (c.stop) OS_SetStopRequested(true);
        const bool saved = Run_SaveGameToBuffer(id);
        OS_SetStopRequested(false);
        EXPECT_FALSE(saved) << c.name;
        EXPECT_EQ(Buffer_Get(id)->GetPosition(), 0) << c.name;
        const std::string message = errors.LastMessage();
        EXPECT_NE(message.find(c.stop ? "game_save: refused: the game was asked to stop"
                                      : "game_save: refused: the nested values take more than 16384 units"),
                  std::string::npos)
            << c.name << ": " << message;
        EXPECT_TRUE(errors.roomChanges.empty()) << c.name << ": not fatal";
        const SValue none = SValue_Real(0);
        if (c.global)
            SetGlobal("deep", none);
        else
            a->i_variables->Set(Code_Variable_Find("deep"), kArrayNoIndex, &none);
    }
    errors.Rearm();
    EXPECT_GT(Snapshot().size(), small.size()) << "saved again once the slots hold reals";
}

TEST_F(SaveGameWorld, ARoomWithPhysicsIsNeverSaved) {
    Game().run.rooms[2]->m_physicsWorld = true;
    Buffer_Standard buffer(16, eBuffer_Grow, 1);
    EXPECT_FALSE(Run_WriteSavedGame(&buffer));
    EXPECT_EQ(buffer.GetPosition(), 0);
    EXPECT_EQ(errors.LastMessage(), "ERROR: game_save unavailable for rooms using physics");
    EXPECT_EQ(errors.roomChanges, std::vector<int>{ROOM_CHANGE_QUIT});  // fatal: the game ends
    const int32_t id = Register({});
    EXPECT_FALSE(Run_SaveGameToBuffer(id));
    EXPECT_EQ(Buffer_Get(id)->GetPosition(), 0);
    errors.Rearm();
}

}  // namespace
