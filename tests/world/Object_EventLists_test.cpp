// The per-event object lists and the collision pairs.
#include "Object_TestSupport.h"
#include "world/events/Event_Class.h"
#include "world/objects/Object_EventLists.h"
#include "world/objects/Object_Main.h"

namespace {

TEST_F(WorldTest, EventListsHoldTheObjectsThatReactOwnOrInherited) {
    ASSERT_TRUE(LoadGame(R"({"name": "Lists", "objects": [
        {"name": "a", "events": [{"type": "keypress", "subtype": 187, "code": ""},
                                 {"type": "alarm", "subtype": 11, "code": ""},
                                 {"type": "draw", "code": ""},
                                 {"type": "draw", "subtype": 64, "code": ""},
                                 {"type": "collision", "subtype": "a", "code": ""}]},
        {"name": "b", "parent": "a", "events": [{"type": "step", "code": ""},
                                                {"type": "collision", "subtype": "c", "code": ""}]},
        {"name": "c", "events": [{"type": "collision", "subtype": "b", "code": ""},
                                 {"type": "other", "subtype": 128, "code": ""}]},
        null,
        {"name": "e", "events": [{"type": "keypress", "subtype": 187}]}
    ]})"));
    Object_BuildEventLists();
    using L = std::vector<int32_t>;
    EXPECT_EQ(Object_EventList(EVENT_KEYPRESS, 187), (L{0, 1, 4}));  // b through its parent
    EXPECT_EQ(Object_EventList(EVENT_ALARM, 11), (L{0, 1}));
    EXPECT_EQ(Object_EventList(EVENT_DRAW, 0), (L{0, 1}));
    EXPECT_EQ(Object_EventList(EVENT_DRAW, 64), (L{0, 1}));  // every draw stage has its list
    EXPECT_EQ(Object_EventList(EVENT_DRAW, 73), L{});
    EXPECT_EQ(Object_EventList(EVENT_DRAW, 78), L{});  // past the last draw stage
    EXPECT_EQ(Object_EventList(EVENT_STEP, 0), (L{1}));
    EXPECT_EQ(Object_EventList(EVENT_OTHER, 128), (L{2}));
    EXPECT_EQ(Object_EventList(EVENT_COLLISION, 0), L{});  // no collision lists
    EXPECT_EQ(Object_EventList(EVENT_KEYPRESS, 300), L{});

    struct P {
        int first, second;
        bool operator==(const P&) const = default;
    };
    std::vector<P> pairs;
    for (const SCollisionPair& p : Object_CollisionPairs()) {
        pairs.push_back({p.first, p.second});
        EXPECT_EQ(p.firstObject, Object_Get(p.first));
        EXPECT_EQ(p.secondObject, Object_Get(p.second));
    }
    // a: with a (own), with b (b is a child of a). b: with a (inherited, pair
    // already listed), with b (inherited), with c (own). c: with b (listed).
    const std::vector<P> expected = {{0, 0}, {0, 1}, {1, 1}, {1, 2}};
    EXPECT_EQ(pairs, expected);

    // Rebuilding starts again from empty.
    Object_BuildEventLists();
    EXPECT_EQ(Object_CollisionPairs().size(), expected.size());
    EXPECT_EQ(Object_EventList(EVENT_KEYPRESS, 187), (L{0, 1, 4}));
}

TEST_F(WorldTest, EachUnorderedPairOnceInTheOrderFound) {
    ASSERT_TRUE(LoadGame(R"({"name": "Pairs", "objects": [
        {"name": "a", "events": [{"type": "collision", "subtype": "b", "code": ""}]},
        {"name": "b", "events": [{"type": "collision", "subtype": "a", "code": ""},
                                 {"type": "collision", "subtype": "b", "code": ""}]},
        {"name": "c"},
        {"name": "d", "events": [{"type": "collision", "subtype": "c", "code": ""}]}
    ]})"));
    Object_BuildEventLists();
    const std::vector<SCollisionPair>& pairs = Object_CollisionPairs();
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].first, 0);  // a with b, the lower index first
    EXPECT_EQ(pairs[0].second, 1);
    EXPECT_EQ(pairs[1].first, 1);  // b with b, once
    EXPECT_EQ(pairs[1].second, 1);
    EXPECT_EQ(pairs[2].first, 3);  // found at d: stored as (d, c)
    EXPECT_EQ(pairs[2].second, 2);
}

}  // namespace

namespace {

TEST_F(WorldTest, ADeletedObjectLeavesNoPointerBehind) {
    ASSERT_TRUE(LoadGame(R"({"name": "Delete", "objects": [
        {"name": "p", "events": [{"type": "collision", "subtype": "p", "code": ""}, {"type": "step", "code": ""}]},
        {"name": "c", "parent": "p"}, {"name": "d"}]})"));
    Object_BuildEventLists();
    CGameInstance* onP = room.AddInstance(0, 0, 0);
    CGameInstance* onC = room.AddInstance(0, 0, 1);
    CGameInstance* changing = room.AddInstance(0, 0, 2);
    changing->ChangeObject(0);  // into the object about to go
    Object_Delete(0);
    EXPECT_EQ(onP->i_object, nullptr);
    EXPECT_EQ(changing->i_object, nullptr);
    EXPECT_EQ(Object_Get(1)->m_pParent, nullptr);
    EXPECT_EQ(Object_EventList(EVENT_STEP, 0), std::vector<int32_t>{1});  // c keeps its place
    for (const SCollisionPair& p : Object_CollisionPairs()) EXPECT_NE(p.first, 0);
    changing->RelinkObject();
    onC->ChangeObject(2);
    onC->RelinkObject();
    EXPECT_EQ(Object_Get(1)->m_Instances.count, 0);
    EXPECT_EQ(Object_Get(2)->m_OwnInstances.count, 1);
    // Freeing the instances afterwards touches no freed object.
    room.Clear();
}

// Deleting the middle of g <- p <- c <- e: g no longer counts the instances
// of c and e among its own with children, and c and e still count theirs.
TEST_F(WorldTest, ADeletedObjectsAncestorsLoseItsDescendantsInstances) {
    ASSERT_TRUE(LoadGame(R"({"name": "Delete", "objects": [
        {"name": "g"}, {"name": "p", "parent": "g"}, {"name": "c", "parent": "p"}, {"name": "e", "parent": "c"}]})"));
    CGameRoom room;
    CGameInstance* onG = room.AddInstance(0, 0, 0);
    room.AddInstance(0, 0, 1);
    CGameInstance* onC = room.AddInstance(0, 0, 2);
    CGameInstance* onE = room.AddInstance(0, 0, 3);
    ASSERT_EQ(Object_Get(0)->m_Instances.count, 4);
    Object_Delete(1);
    const SInstanceArray& g = Object_Get(0)->m_Instances;
    ASSERT_EQ(g.count, 1);
    EXPECT_EQ(g.items[0], onG);
    EXPECT_EQ(Object_Get(2)->m_Instances.count, 2);
    EXPECT_EQ(Object_Get(2)->m_pParent, nullptr);
    EXPECT_EQ(Object_Get(3)->m_Instances.count, 1);
    EXPECT_EQ(Object_Get(3)->m_Instances.items[0], onE);
    EXPECT_NE(onC->i_object, nullptr);
    room.Clear();
}

}  // namespace
