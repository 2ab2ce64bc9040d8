// Object types read from the OBJT chunk by bytecode version, the object
// table's lookups and additions, and damaged entries refused.
#include <cstring>

#include "Object_TestSupport.h"
#include "world/events/Event_Class.h"
#include "world/objects/Object_Main.h"

namespace {

// Three objects: a parent with events, a child, an empty slot, and a
// physics object whose sprite word carries the overlay bit.
std::string Project(int version) {
    // The version is spliced into the JSON, so the same table can be packed under different
    // bytecode versions. The tests address entries by position: 0 is the parent, 1 the child, 2
    // the null entry and 3 the body, so an entry inserted before the last would shift the indices
    // they use.
    return R"({"name": "Objects", "bytecode_version": )" + std::to_string(version) + R"(,
        "objects": [
            {"name": "obj_parent", "depth": -5, "solid": true, "visible": false, "persistent": true,
             "events": [{"type": "create", "code": "log(\"parent create\");"},
                        {"type": "keypress", "subtype": 187, "code": "log(\"key\");"}]},
            {"name": "obj_child", "parent": "obj_parent", "sprite": 7, "mask": 3},
            null,
            {"name": "obj_body", "physics": {"shape": 2, "density": 0.75, "restitution": 0.25, "group": 4,
             "linear_damping": 0.5, "angular_damping": 0.125, "friction": 0.5, "awake": false,
             "kinematic": true, "sensor": true, "points": [[0, 0], [8, 0], [8, 8]]}}
        ]})";
}

TEST_F(WorldTest, ObjectEntriesReadTheirFieldsAndParents) {
    ASSERT_TRUE(LoadGame(Project(14)));
    // The null entry takes a slot, so three objects give a count of 4.
    ASSERT_EQ(Object_Count(), 4);
    const CObjectType* parent = Object_Get(0);
    const CObjectType* child = Object_Get(1);
    ASSERT_TRUE(parent && child);
    EXPECT_STREQ(parent->GetName(), "obj_parent");
    EXPECT_EQ(parent->m_depth, -5);
    EXPECT_EQ(parent->m_flags, 1u | 4u);  // solid, persistent, not visible
    // obj_child names no flags in the project, so this is the default: 2 for visible, without
    // solid (1) or persistent (4).
    EXPECT_EQ(child->m_flags, 2u);
    EXPECT_EQ(child->m_spriteIndex, 7);
    EXPECT_EQ(child->m_maskIndex, 3);
    EXPECT_EQ(child->m_pParent, parent);
    EXPECT_TRUE(child->HasAncestor(0));
    EXPECT_FALSE(parent->HasAncestor(1));
    EXPECT_FALSE(Object_Exists(2));
    EXPECT_STREQ(Object_GetName(2), "<undefined>");
    EXPECT_EQ(Object_Find("obj_child"), 1);
    EXPECT_EQ(Object_Find("OBJ_CHILD"), -1);
    EXPECT_NE(parent->GetEvent(EVENT_KEYPRESS, 187), nullptr);
    // GetEvent answers from the object's own events, while HasEvent also looks through the
    // parents, so the child lacks the event in the first and has it in the second.
    EXPECT_EQ(child->GetEvent(EVENT_KEYPRESS, 187), nullptr);
    EXPECT_TRUE(child->HasEvent(EVENT_KEYPRESS, 187));
    EXPECT_FALSE(child->HasEvent(EVENT_KEYPRESS, 186));
}

TEST_F(WorldTest, PhysicsPropertiesFollowTheBytecodeVersion) {
    struct Case {
        int version;
        bool uses;
        float friction;
        bool awake, kinematic;
        int points;
    };
    // Below 6 no physics block; before 9 friction 0.2, awake and not kinematic.
    for (const Case c : {Case{5, false, 0, false, false, 0}, Case{8, true, 0.2f, true, false, 3},
                         Case{14, true, 0.5f, false, true, 3}}) {
        SCOPED_TRACE(c.version);
        ASSERT_TRUE(LoadGame(Project(c.version)));
        const CObjectType* body = Object_Get(3);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->m_usesPhysics, c.uses);
        EXPECT_FLOAT_EQ(body->m_friction, c.friction);
        EXPECT_EQ(body->m_awake, c.awake);
        EXPECT_EQ(body->m_kinematic, c.kinematic);
        // A fatal check, because m_pPoints is indexed below and needs these points to be there.
        ASSERT_EQ(body->m_pointCount, c.points);
        if (c.uses) {
            EXPECT_EQ(body->m_shape, 2);
            EXPECT_FLOAT_EQ(body->m_density, 0.75f);
            EXPECT_EQ(body->m_group, 4);
            EXPECT_TRUE(body->m_sensor);
            // Points lie flat as x, y pairs: 0, 0, 8, 0, 8, 8. Index 2 is therefore the x of the
            // second point.
            EXPECT_FLOAT_EQ(body->m_pPoints[2], 8);
        }
        // The events follow the physics block of every version.
        EXPECT_NE(Object_Get(0)->GetEvent(EVENT_CREATE, 0), nullptr);
    }
}

TEST_F(WorldTest, ObjectAddGivesTheNextIndexAndItsName) {
    std::string objects;
    // Builds {"name": "o0"},{"name": "o1"} and so on, with no comma before the first. Fifty
    // entries fill indices 0 to 49, so the first addition has to answer 50.
    for (int i = 0; i < 50; ++i) objects += std::string(i ? "," : "") + R"({"name": "o)" + std::to_string(i) + "\"}";
    ASSERT_TRUE(LoadGame(R"({"name": "Fifty", "objects": [)" + objects + "]}"));
    EXPECT_EQ(Object_Add(), 50);
    EXPECT_STREQ(Object_GetName(50), "__newobject50");
    EXPECT_EQ(Object_Find("__newobject50"), 50);
    Object_Delete(50);
    EXPECT_FALSE(Object_Exists(50));
    EXPECT_EQ(Object_Add(), 51);  // indices are not given twice
}

TEST_F(WorldTest, FindTakesTheFirstMatchInTableOrder) {
    // Index 513 shares bucket 1 with index 1, after it; index 2 comes later.
    CObjectType* a = new CObjectType(513);
    a->SetName("same");
    CObjectType* b = new CObjectType(2);
    b->SetName("same");
    Object_Register(a);
    Object_Register(b);
    EXPECT_EQ(Object_Find("same"), 513);
    // Later answers follow renames, removals and additions.
    a->SetName("renamed");
    // The rename goes through the object and not through the table, yet the next search must see
    // it: "same" passes from 513 to the remaining match, 2.
    EXPECT_EQ(Object_Find("same"), 2);
    EXPECT_EQ(Object_Find("renamed"), 513);
    Object_Delete(2);
    EXPECT_EQ(Object_Find("same"), -1);
    const int added = Object_Add();
    EXPECT_EQ(Object_Find(("__newobject" + std::to_string(added)).c_str()), added);
    EXPECT_EQ(Object_Find("renamed"), 513);
}

TEST_F(WorldTest, ParentLoopsEndTheWalks) {
    ASSERT_TRUE(LoadGame(R"({"name": "Loop", "objects": [
        {"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}]})"));
    // Neither object has events, so the search goes from a to b and back to a. No null parent ends
    // that chain; the walk has to stop by itself.
    EXPECT_FALSE(Object_Get(0)->HasEvent(EVENT_CREATE, 0));
    // Index 5 is not in the loop, so no match can end this walk early.
    EXPECT_FALSE(Object_Get(0)->HasAncestor(5));
    CGameInstance* i = room.AddInstance(0, 0, 0);
    EXPECT_EQ(Object_Get(0)->m_Instances.count, 1);
    // The instance is counted with its own object and with the parent, once each, although the
    // parent chain leads back to object 0.
    EXPECT_EQ(Object_Get(1)->m_Instances.count, 1);
    EXPECT_EQ(PerformEvent(i, i, 0, EVENT_CREATE, 0), 0);
}

// ---- damaged entries

// The file offset of the first object entry and of its event part.
struct SObjectBytes {
    std::vector<uint8_t> bytes;
    size_t entry;
    size_t events;  // the event-type count word
};

// Finds the places the damage functions write to. The table of entry offsets starts 12 bytes into
// the chunk, and each offset counts from the start of the file. The event part follows 80 fixed
// bytes and the shape points, 8 bytes each, whose count is at entry + 64: without points it starts
// at entry + 80, with three at entry + 104.
SObjectBytes Entry(WorldTest& test, std::vector<uint8_t> bytes) {
    const long objt = FindChunk(bytes, "OBJT");
    const size_t entry = GetU32(bytes, size_t(objt) + 12);
    return {bytes, entry, entry + 80 + 8 * GetU32(bytes, entry + 64)};
}

class DamagedObjects : public WorldTest {};

TEST_F(DamagedObjects, AreRefusedWithALineNamingTheObject) {
    const std::vector<uint8_t> good = PackGame(Project(14));
    ASSERT_FALSE(good.empty());
    struct Case {
        const char* what;
        void (*damage)(SObjectBytes&);
        const char* message;
    };
    const Case cases[] = {
        {"thirteen event types", [](SObjectBytes& b) { PutU32(b.bytes, b.events, 13); },
         "object 0 (obj_parent): 13 event types"},
        {"a negative subtype",
         [](SObjectBytes& b) {
             // The word after the event-type count is the offset of the list for type 0. A list is
             // a count followed by record offsets, so list + 4 leads to the first event, whose
             // first word is its subtype.
             const uint32_t list = GetU32(b.bytes, b.events + 4);  // create events
             PutU32(b.bytes, GetU32(b.bytes, list + 4), uint32_t(-3));
         },
         "event subtype -3 out of range"},
        {"a huge subtype",
         [](SObjectBytes& b) {
             const uint32_t list = GetU32(b.bytes, b.events + 4);
             PutU32(b.bytes, GetU32(b.bytes, list + 4), 0x7FFFFFFF);
         },
         "out of range"},
        {"an event list past the end",
         [](SObjectBytes& b) { PutU32(b.bytes, GetU32(b.bytes, b.events + 4), 0x40000000); }, "list count runs past"},
        {"an action record outside the file",
         [](SObjectBytes& b) {
             const uint32_t list = GetU32(b.bytes, b.events + 4);
             const uint32_t event = GetU32(b.bytes, list + 4);
             // Event + 8 holds the offset of the first action. The new offset is still inside the
             // file, but only 10 bytes remain there, too few for a record whose code text is
             // referred to at byte 60.
             PutU32(b.bytes, event + 8, uint32_t(b.bytes.size() - 10));
         },
         "action record outside the file"},
        {"a code text that is no string",
         [](SObjectBytes& b) {
             const uint32_t list = GetU32(b.bytes, b.events + 4);
             const uint32_t action = GetU32(b.bytes, GetU32(b.bytes, list + 4) + 8);
             // Offset 2 is less than the file's length and is refused all the same: the message
             // covers offsets that are too low as well as too high.
             PutU32(b.bytes, action + 60, 2);
         },
         "string offset outside the file"},
        {"shape points past the end", [](SObjectBytes& b) { PutU32(b.bytes, b.entry + 64, 0x10000000); },
         "shape points"},
        {"a name that is no string", [](SObjectBytes& b) { PutU32(b.bytes, b.entry, uint32_t(b.bytes.size() + 4)); },
         "string offset outside the file"},
        {"an entry outside the chunk", [](SObjectBytes& b) { PutU32(b.bytes, FindChunk(b.bytes, "OBJT") + 12, 8); },
         "object entry outside the OBJT chunk"},
        {"entries sharing one record",
         [](SObjectBytes& b) {
             const size_t table = size_t(FindChunk(b.bytes, "OBJT")) + 12;
             // Slots 1 to 3, the null one included, now lead to the record of object 0.
             for (int i = 1; i < 4; ++i) PutU32(b.bytes, table + 4 * i, uint32_t(b.entry));
         },
         "object entries overlap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, so the damage does not add up from one case to the next.
        SObjectBytes b = Entry(*this, good);
        c.damage(b);
        const LoadResult r = LoadGameBytes(b.bytes);
        EXPECT_FALSE(r.load);
        EXPECT_NE(r.error.find("chunk OBJT"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        // A refused load may leave objects read before the bad entry, so the table and the game
        // data are emptied before the next case.
        Object_Shutdown();
        ResetGameData();
    }
    // The undamaged file loads.
    EXPECT_TRUE(LoadGameBytes(good).load);
}

}  // namespace
