// Rooms: the ROOM chunk read back from packed games (settings, layers,
// views, stored records, physics settings, creation code), damaged entries,
// the room table and order, copies of definitions, run-time tiles, and the
// preparation of creation code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Resource_TestSupport.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Resource_Lists.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "world/rooms/Room_Main.h"
#include "world/rooms/World_Room.h"

namespace {

// Entry 1 is null, so the table has a hole at index 1, and the room order lists 2 before 0, so
// order position and index differ. The first two instances of rm_first carry no id while the third
// states 200000. Most tests below repeat these numbers as expectations, so a change here has to be
// carried into them.
const char* kRoomProject = R"({
  "name": "rooms",
  "backgrounds": [{"name": "bg", "image": "bg.png", "trim": false}],
  "rooms": [
    {"name": "rm_first", "caption": "First", "width": 320, "height": 200, "speed": 60, "persistent": true,
     "colour": 255, "show_colour": false, "code": "x = 1;",
     "enable_views": true, "views_clear": false, "clear_display": false,
     "physics": {"world": true, "gravity": [0.5, 9.8], "scale": 0.25},
     "backgrounds": [{"index": 0, "x": 3, "y": 4, "stretch": true, "hspeed": 2, "vspeed": -1, "htiled": false}],
     "views": [{"x": 10, "y": 20, "w": 160, "h": 100, "port_w": 320, "port_h": 200, "object": 3}],
     "instances": [
       {"x": 5, "y": 6, "object": 2, "colour": 2147483903, "xscale": 2, "rotation": 45, "code": "y = 2;"},
       {"x": 1, "y": 1, "object": -1},
       {"x": 7, "y": 8, "object": 0, "id": 200000}],
     "tiles": [{"x": 0, "y": 0, "background": 0, "depth": 10, "colour": 1073741824},
               {"x": 16, "depth": 1000}, {"x": 32, "depth": 10}]},
    null,
    {"name": "rm_second"}
  ],
  "room_order": [2, 0]
})";

// The art is 4 pixels wide and 2 high; the stretch scales 80 and 100 expected of the 320 by 200
// room depend on that size.
std::map<std::string, std::string> Images() { return {{"bg.png", ArtPNG({"####", "####"})}}; }

// Puts the id counters back as they were.
class IdCountersRestored {
public:
    // The id counters outlive a single test, so without this step the ids one test hands out would
    // shift those of the next.
    ~IdCountersRestored() {
        Room_SetInstanceIdCounter(m_instance);
        Room_SetTileIdCounter(m_tile);
    }

private:
    // Both counters are read when the object is constructed, so it has to exist before anything
    // loads a game or sets a counter.
    int32_t m_instance = Room_LastInstanceId();
    int32_t m_tile = Room_LastTileId();
};

class RoomTest : public testing::Test {
protected:
    // As a member it is constructed before SetUp and destroyed after TearDown, so it saves the
    // counters ahead of the first load and puts them back once the rooms are gone.
    IdCountersRestored countersRestored;
    void SetUp() override { Reset(); }
    void TearDown() override {
        Room_Free();
        ResetGameData();
        Code_Error_Reset();
    }
    // Drops the rooms, the game data and any script error, then installs the resource and room
    // support again. Tests that load a second game call it in between, so that nothing of the
    // first load shows in the second.
    void Reset() {
        Room_Free();
        ResetGameData();
        Code_Error_Reset();
        Resources_Install();
        Room_Install();
    }
    // Packs and loads the project; the header's room order and id counters
    // go to the table as the start-up hands them over.
    LoadResult Load(const std::string& json, std::vector<uint8_t>* bytes = nullptr) {
        LoadResult r = PackAndLoad(json, Images(), bytes);
        // The header is read only after the load, so the order and counters belong to the game
        // just loaded. This also runs when the load failed; callers have to check the returned
        // result.
        const SGameHeader& h = GameData().header;
        Room_LoadOrder(h.roomOrder.data(), uint32_t(h.roomOrder.size()));
        // With kRoomProject the header ends at 200000, so the next instance record made at run
        // time gets 200001.
        Room_SetInstanceIdCounter(int32_t(h.lastInstanceId));
        Room_SetTileIdCounter(int32_t(h.lastTileId));
        return r;
    }
    // Starts from an empty state, so rooms of the intact load cannot stand in for the broken one.
    // Unlike Load it hands over neither room order nor counters.
    LoadResult LoadBroken(const std::vector<uint8_t>& bytes) {
        Reset();
        return LoadBytes(bytes);
    }
};

TEST_F(RoomTest, EntryFieldsReadBack) {
    const LoadResult r = Load(kRoomProject);
    ASSERT_TRUE(r.load) << r.error;
    // The count includes the null entry, which keeps its index; that is why rm_second is found at
    // 2 and not at 1.
    ASSERT_EQ(Room_Count(), 3);
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_EQ(Room_Find("rm_second"), 2);
    const CGameRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->m_name, "rm_first");
    EXPECT_EQ(room->m_caption, "First");
    EXPECT_EQ(room->m_width, 320);
    EXPECT_EQ(room->m_height, 200);
    EXPECT_EQ(room->m_speed, 60);
    EXPECT_TRUE(room->m_persistent);
    EXPECT_EQ(room->m_colour, 255);
    EXPECT_FALSE(room->m_showColour);
    EXPECT_TRUE(room->m_enableViews);
    EXPECT_FALSE(room->m_viewsClear);
    EXPECT_FALSE(room->m_displayClear);
    EXPECT_STREQ(room->m_pCodeText, "x = 1;");
    EXPECT_NE(room->m_code, nullptr);
    // Physics: gravity truncated to integers.
    EXPECT_TRUE(room->m_physicsWorld);
    EXPECT_EQ(room->m_gravityX, 0);
    // 9.8 becomes 9, where rounding to nearest would give 10.
    EXPECT_EQ(room->m_gravityY, 9);
    EXPECT_FLOAT_EQ(room->m_pixelToMetre, 0.25f);

    const SRoomBackground& b = room->m_backgrounds[0];
    // The project states neither visible nor vtiled for this background: a listed slot is visible
    // and tiled unless told otherwise.
    EXPECT_TRUE(b.visible);
    EXPECT_EQ(b.index, 0);
    EXPECT_FLOAT_EQ(b.x, 3);
    EXPECT_FALSE(b.htiled);
    EXPECT_TRUE(b.vtiled);
    EXPECT_FLOAT_EQ(b.vspeed, -1);
    EXPECT_FLOAT_EQ(b.xscale, 80);   // stretched: 320 / 4
    EXPECT_FLOAT_EQ(b.yscale, 100);  // 200 / 2
    // Slots the project does not fill hold index -1, meaning no background.
    EXPECT_EQ(room->m_backgrounds[1].index, -1);
    const SRoomView& v = room->m_views[0];
    EXPECT_TRUE(v.visible);
    EXPECT_FLOAT_EQ(v.y, 20);
    EXPECT_FLOAT_EQ(v.width, 160);
    EXPECT_EQ(v.portWidth, 320);
    // The border of 32 and the surface of -1 are defaults, as the project gives neither.
    EXPECT_EQ(v.hborder, 32);
    EXPECT_EQ(v.object, 3);
    EXPECT_EQ(v.surface, -1);
    EXPECT_FALSE(room->m_views[1].visible);

    ASSERT_NE(room->m_instanceRecords, nullptr);
    const SRoomInstanceRecords& records = *room->m_instanceRecords;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].object, 2);
    // Records without an id take the next ones in turn, 100001 and 100002, while the third keeps
    // its stated 200000. The header's last id then stands at 200000, so later ids start above
    // every stored one.
    EXPECT_EQ(records[0].id, 100001);  // ids after the header's last instance id
    EXPECT_EQ(records[1].id, 100002);
    EXPECT_EQ(records[2].id, 200000);
    EXPECT_EQ(GameData().header.lastInstanceId, 200000u);
    EXPECT_FLOAT_EQ(records[0].xscale, 2);
    EXPECT_FLOAT_EQ(records[0].rotation, 45);
    // The colour 2147483903 is 0x800000FF: the low three bytes give the blend 0x0000FF, and the
    // top byte 0x80 gives the alpha 128 / 255.
    EXPECT_EQ(Room_RecordBlend(records[0].colour), 0xFF);
    EXPECT_FLOAT_EQ(Room_RecordAlpha(records[0].colour), 128.0f / 255.0f);
    // Creation code: an entry of the global code list; none is -1.
    ASSERT_GE(records[0].creationCode, 0);
    ASSERT_NE(Code_List_Get(records[0].creationCode), nullptr);
    EXPECT_STREQ(Code_List_Get(records[0].creationCode)->m_pSource, "y = 2;");
    EXPECT_EQ(records[1].creationCode, -1);
    EXPECT_EQ(records[2].creationCode, -1);
    ASSERT_EQ(room->m_tileRecords->size(), 3u);
    EXPECT_EQ((*room->m_tileRecords)[1].depth, 1000);

    // A room with nothing but a name keeps the defaults.
    const CGameRoom* second = Room_Get(2);
    EXPECT_EQ(second->m_speed, 30);
    // A room without code text has a null code pointer, so users must test it. The record list, by
    // contrast, exists even when it is empty.
    EXPECT_EQ(second->m_code, nullptr);
    EXPECT_TRUE(second->m_instanceRecords->empty());
}

// Next and previous follow the order list 2, 0 and not the table index, so the room after 2 is 0.
// An end of the list or a room not in it gives -1.
TEST_F(RoomTest, RoomOrder) {
    ASSERT_TRUE(Load(kRoomProject).load);
    EXPECT_EQ(Room_First(), 2);
    EXPECT_EQ(Room_Last(), 0);
    EXPECT_EQ(Room_Next(2), 0);
    EXPECT_EQ(Room_Previous(0), 2);
    EXPECT_EQ(Room_Previous(2), -1);  // the first
    EXPECT_EQ(Room_Next(0), -1);      // the last
    EXPECT_EQ(Room_Next(1), -1);      // not in the order
    // A null list with a count of zero empties the order, after which there is no first or last
    // room.
    Room_LoadOrder(nullptr, 0);
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Last(), -1);
}

// The speed and the instance's y show that the fields and the record lists are still found when
// the entry has no physics block; the physics flag then stays false.
TEST_F(RoomTest, OlderLayoutHasNoPhysicsBlock) {
    const LoadResult r = Load(R"({"name": "old", "bytecode_version": 5,
        "rooms": [{"name": "rm", "speed": 45, "instances": [{"x": 3, "y": 4, "object": 1}]}]})");
    ASSERT_TRUE(r.load) << r.error;
    EXPECT_EQ(Room_Get(0)->m_speed, 45);
    EXPECT_FALSE(Room_Get(0)->m_physicsWorld);
    EXPECT_EQ(Room_Get(0)->m_instanceRecords->at(0).y, 4);
}

// Packs one good game, then overwrites a single 32-bit word per case and expects the load to fail
// with a message that names the chunk and the fault.
TEST_F(RoomTest, DamagedEntriesFailTheLoad) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Load(kRoomProject, &bytes).load);
    // The entry holds file offsets: at 0x28 that of the background list, at 0x30 that of the
    // instance list. A list starts with its count, followed by the offsets of its records, so
    // instances + 4 is where the first record's offset is stored.
    const uint32_t entry = ChunkEntry(bytes, "ROOM", 0);
    const uint32_t backgrounds = GetU32(bytes, entry + 0x28);
    const uint32_t instances = GetU32(bytes, entry + 0x30);
    // The label names the case in failure output, at is a byte position in the packed file, and
    // message is a part of the expected error.
    struct SDamage {
        const char* what;
        uint32_t at;
        uint32_t value;
        const char* message;
    };
    // The large values also probe for wrap-around: 0x40000000 offsets of 4 bytes come to 0 in 32
    // bits, and 0xFFFFFFF0 plus 16 does too, so a bounds check done in 32 bits could let them
    // pass.
    for (const SDamage& d : {
             SDamage{"nine backgrounds", backgrounds, 9, "more than 8 backgrounds"},
             SDamage{"background list past the end", entry + 0x28, 0xFFFFFFF0u, "past the end"},
             SDamage{"record outside the file", instances + 4, 0xFFFFFFF0u, "room record lies outside the file"},
             SDamage{"record count past the end", instances, 0x40000000u, "list count"},
             SDamage{"name missing", entry, 0, "missing string"},
             SDamage{"creation code text outside", GetU32(bytes, instances + 4) + 16, 0xFFFFFF00u, "string"},
         }) {
        // Each case patches a fresh copy, so the damage does not add up and the reported error
        // belongs to this case alone.
        std::vector<uint8_t> broken = bytes;
        PutU32(broken, d.at, d.value);
        const LoadResult r = LoadBroken(broken);
        EXPECT_FALSE(r.load) << d.what;
        EXPECT_NE(r.error.find("chunk ROOM at offset"), std::string::npos) << d.what << ": " << r.error;
        EXPECT_NE(r.error.find(d.message), std::string::npos) << d.what << ": " << r.error;
    }
}

TEST_F(RoomTest, RunTimeCopyBuildsTilesFromRecords) {
    ASSERT_TRUE(Load(kRoomProject).load);
    CGameRoom copy;
    copy.Assign(*Room_Get(0), true);
    EXPECT_EQ(copy.m_width, 320);
    EXPECT_EQ(copy.m_code, Room_Get(0)->m_code);  // shared
    // Code and records are the same objects in both rooms, not equal copies, so a record added
    // through one shows in the other.
    EXPECT_EQ(copy.m_instanceRecords, Room_Get(0)->m_instanceRecords);
    EXPECT_FLOAT_EQ(copy.m_backgrounds[0].xscale, 80);
    ASSERT_EQ(copy.m_tiles.size(), 3u);
    EXPECT_TRUE(copy.m_tiles[0].visible);
    // The tile colour 1073741824 is 0x40000000: top byte 0x40 gives the alpha 64 / 255, and the
    // rest gives blend 0.
    EXPECT_FLOAT_EQ(copy.m_tiles[0].alpha, 64.0f / 255.0f);
    EXPECT_EQ(copy.m_tiles[0].blend, 0);
    EXPECT_FLOAT_EQ(copy.m_tiles[1].x, 16);
    // Tiles draw deepest first; equal depths keep their order.
    copy.SortTiles();
    // The depths 10, 1000, 10 at x 0, 16, 32 become 1000, 10, 10 at x 16, 0, 32.
    EXPECT_FLOAT_EQ(copy.m_tiles[0].depth, 1000);
    EXPECT_FLOAT_EQ(copy.m_tiles[1].x, 0);
    EXPECT_FLOAT_EQ(copy.m_tiles[2].x, 32);
    // Without create a copy takes no tiles of its own from the records.
    CGameRoom plain;
    plain.Assign(*Room_Get(0), false);
    EXPECT_TRUE(plain.m_tiles.empty());
}

TEST_F(RoomTest, TableCopiesAndRecords) {
    ASSERT_TRUE(Load(kRoomProject).load);
    EXPECT_EQ(Room_Add(), 3);
    EXPECT_STREQ(Room_GetName(3), "__newroom3");
    EXPECT_EQ(Room_Get(3)->m_speed, 30);
    // Duplicating the hole fails and adds no entry, which is why the next duplicate gets index 4.
    EXPECT_EQ(Room_Duplicate(1), -1);
    const int copy = Room_Duplicate(0);
    EXPECT_EQ(copy, 4);
    EXPECT_STREQ(Room_GetName(4), "__newroom4");
    // The duplicate owns copies of the records: adding to one leaves the other.
    const int32_t id = Room_Get(4)->AddInstanceRecord(10.9f, -3.7f, 1);
    EXPECT_EQ(id, 200001);  // the next instance id after the header's
    EXPECT_EQ(Room_Get(4)->m_instanceRecords->size(), 4u);
    EXPECT_EQ(Room_Get(0)->m_instanceRecords->size(), 3u);
    const SRoomInstanceRecord& added = Room_Get(4)->m_instanceRecords->back();
    // Positions are cut toward zero: 10.9 becomes 10 and -3.7 becomes -3, where rounding down
    // would give -4.
    EXPECT_EQ(added.x, 10);
    EXPECT_EQ(added.y, -3);
    EXPECT_EQ(added.creationCode, -1);
    // The default colour has all bits set: white blend and full alpha.
    EXPECT_EQ(added.colour, 0xFFFFFFFFu);
    Room_Get(4)->ClearInstanceRecords();
    EXPECT_TRUE(Room_Get(4)->m_instanceRecords->empty());
    EXPECT_EQ(Room_Get(0)->m_instanceRecords->size(), 3u);
    Room_Get(4)->ClearTileRecords();
    EXPECT_TRUE(Room_Get(4)->m_tileRecords->empty());
    EXPECT_EQ(Room_Get(0)->m_tileRecords->size(), 3u);

    // An assigned room shares the source's records and has its tiles made.
    EXPECT_FALSE(Room_Assign(1, 0));
    EXPECT_FALSE(Room_Assign(2, 9));
    EXPECT_TRUE(Room_Assign(2, 0));
    // The assigned room takes the source's contents but keeps its own name.
    EXPECT_STREQ(Room_GetName(2), "rm_second");
    EXPECT_EQ(Room_Get(2)->m_width, 320);
    EXPECT_EQ(Room_Get(2)->m_tiles.size(), 3u);
    // Room 2 now counts 3 + 1 records although the record was added to room 0, unlike the
    // duplicate above, which has its own list.
    Room_Get(0)->AddInstanceRecord(0, 0, 0);
    EXPECT_EQ(Room_Get(2)->m_instanceRecords->size(), 4u);
    // A room assigned from itself is copied before it is replaced.
    EXPECT_TRUE(Room_Assign(0, 0));
    EXPECT_EQ(Room_Get(0)->m_width, 320);
    EXPECT_EQ(Room_GetName(0), std::string("rm_first"));
}

TEST(RoomTileTest, TileOperations) {
    // This test runs without the fixture, so it guards the counters itself, and it must do so
    // before the next line changes them.
    IdCountersRestored countersRestored;
    Room_SetTileIdCounter(500);
    CGameRoom room;
    STile t;
    t.width = 10;
    t.height = 10;
    t.depth = 5;
    // AddTile returns the tile's index, while the id comes from the counter: 501, 502 and 503
    // after a start at 500. FindTile goes from id back to index.
    EXPECT_EQ(room.AddTile(t), 0);
    t.x = 5;
    EXPECT_EQ(room.AddTile(t), 1);
    t.depth = 7;
    t.x = 100;
    EXPECT_EQ(room.AddTile(t), 2);
    EXPECT_EQ(room.m_tiles[0].id, 501);
    EXPECT_EQ(room.m_tiles[2].id, 503);
    EXPECT_EQ(room.FindTile(503), 2);
    EXPECT_EQ(room.FindTile(501), 0);
    EXPECT_EQ(room.FindTile(9), -1);
    // (9, 7) lies in both tiles of depth 5; the second's centre (10, 5) is
    // nearer than the first's (5, 5); from (7, 7) the first's is.
    EXPECT_EQ(room.FindTileAt(5, 9, 7), 1);
    EXPECT_EQ(room.FindTileAt(5, 7, 7), 0);
    EXPECT_EQ(room.FindTileAt(5, 15, 5), -1);  // right edge exclusive
    EXPECT_EQ(room.FindTileAt(7, 100, 0), 2);  // left and top inclusive
    room.HideTileLayer(5);
    EXPECT_FALSE(room.m_tiles[1].visible);
    EXPECT_TRUE(room.m_tiles[2].visible);
    room.ShiftTileLayer(7, 1, 2);
    EXPECT_FLOAT_EQ(room.m_tiles[2].y, 2);
    // The shift has moved the third tile from (100, 0) to (101, 2). Moved to depth 5 as well, it
    // is the one that the deletion at (101, 2) finds on that layer, which leaves two tiles.
    room.SetTileLayerDepth(7, 5);
    room.DeleteTilesAt(5, 101, 2);
    ASSERT_EQ(room.m_tiles.size(), 2u);
    room.DeleteTile(0);
    // Index 5 lies past the end and is ignored. The deletion before it moved tile 502 from index 1
    // to 0: indices change on deletion, ids do not.
    room.DeleteTile(5);
    ASSERT_EQ(room.m_tiles.size(), 1u);
    EXPECT_EQ(room.FindTile(502), 0);
    room.DeleteTileLayer(5);
    EXPECT_TRUE(room.m_tiles.empty());

    room.m_backgrounds[3].hspeed = 1.5f;
    room.ScrollBackgrounds();
    room.ScrollBackgrounds();
    // Two scrolls of 1.5 add up to 3; the slot moves even though no background was set for it.
    EXPECT_FLOAT_EQ(room.m_backgrounds[3].x, 3);
}

TEST_F(RoomTest, PreparationCompilesCreationCode) {
    ASSERT_TRUE(Load(kRoomProject).load);
    // The preparation's printed output is captured to keep it out of the test log; the capture has
    // to be ended before another one starts.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Room_Prepare());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Room_Get(0)->m_code->m_compiled);
    EXPECT_TRUE(Code_List_Get(Room_Get(0)->m_instanceRecords->at(0).creationCode)->m_compiled);
}

TEST_F(RoomTest, AFailedCompilationFailsThePreparation) {
    // The first room's records: the first fails, the second is skipped; the
    // next room still compiles; the result is a failure.
    ASSERT_TRUE(Load(R"({"name": "bad", "rooms": [
        {"name": "rm_a", "instances": [{"object": 0, "code": "x = ;"}, {"object": 0, "code": "y = 1;"}]},
        {"name": "rm_b", "code": "z = 3;"}]})")
                    .load);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Room_Prepare());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("COMPILATION ERROR in room script\n"), std::string::npos) << out;
    const SRoomInstanceRecords& records = *Room_Get(0)->m_instanceRecords;
    EXPECT_FALSE(Code_List_Get(records[1].creationCode)->m_compiled);
    EXPECT_TRUE(Room_Get(1)->m_code->m_compiled);

    // A room's own code failing ends the preparation there.
    Reset();
    ASSERT_TRUE(Load(R"({"name": "bad", "rooms": [{"name": "rm_a", "code": "x = ;"},
        {"name": "rm_b", "code": "z = 3;"}]})")
                    .load);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Room_Prepare());
    testing::internal::GetCapturedStdout();
    // A failing record only skips the rest of its own room's records, but failing room code stops
    // the whole pass, so rm_b stays uncompiled here although its code is valid.
    EXPECT_FALSE(Room_Get(1)->m_code->m_compiled);
}

}  // namespace
