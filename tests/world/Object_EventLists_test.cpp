// The per-event object lists and the collision pairs.
#include "world/objects/Object_EventLists.h"
#include "Object_TestSupport.h"
#include "world/events/Event_Class.h"
#include "world/objects/Object_Main.h"

#include <algorithm>
#include <random>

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
    EXPECT_EQ(onP->Object(), nullptr);
    EXPECT_EQ(changing->Object(), nullptr);
    EXPECT_EQ(Object_Get(1)->m_pParent, nullptr);
    EXPECT_EQ(Object_EventList(EVENT_STEP, 0), std::vector<int32_t>{1});  // c keeps its place
    for (const SCollisionPair& p : Object_CollisionPairs()) EXPECT_NE(p.first, 0);
    changing->RelinkObject();
    onC->ChangeObject(2);
    onC->RelinkObject();
    EXPECT_EQ(Object_Get(1)->m_Instances.count, 0);
    EXPECT_EQ(Object_Get(2)->OwnInstances().count, 1);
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
    EXPECT_NE(onC->Object(), nullptr);
    room.Clear();
}

// The instances an object's lists must hold: its own (object is theirs) in
// the order they joined, and with children those whose object has it along
// its linked parent chain.
std::vector<CGameInstance*> Expected(const std::vector<CGameInstance*>& joined, const CObjectType* o, bool children) {
    std::vector<CGameInstance*> out;
    for (CGameInstance* i : joined) {
        std::vector<const CObjectType*> seen;
        for (const CObjectType* at = i->Object(); at != nullptr; at = children ? at->m_pParent : nullptr) {
            if (std::find(seen.begin(), seen.end(), at) != seen.end()) break;
            seen.push_back(at);
            if (at == o) {
                out.push_back(i);
                break;
            }
        }
    }
    return out;
}

std::vector<CGameInstance*> Items(const SInstanceArray& list) { return {list.items, list.items + list.count}; }

std::vector<CGameInstance*> Sorted(std::vector<CGameInstance*> v) {
    std::sort(v.begin(), v.end(), [](const CGameInstance* a, const CGameInstance* b) { return a->i_id < b->i_id; });
    return v;
}

// An object no other object names as its parent keeps one list for both
// uses; the lists stay right through parent changes (made and undone at run
// time), object changes, removals and the deletion of an object in the
// middle of a chain, in a seeded random run checked after every step.
TEST_F(WorldTest, InstanceListsStayRightWhetherOrNotAnObjectHasChildren) {
    ASSERT_TRUE(LoadGame(R"({"name": "Lists", "objects": [
        {"name": "a"}, {"name": "b", "parent": "a"}, {"name": "c"}, {"name": "d"}, {"name": "e"}]})"));
    EXPECT_TRUE(Object_Get(0)->OwnListApart());  // b's parent
    for (int o = 1; o < 5; ++o) EXPECT_FALSE(Object_Get(o)->OwnListApart()) << o;

    std::vector<CGameInstance*> joined;  // live instances with an object, in the order they joined its lists
    auto check = [&](const char* step, int round) {
        for (int index = 0; index < 5; ++index) {
            const CObjectType* o = Object_Get(index);
            if (o == nullptr) continue;
            SCOPED_TRACE(testing::Message() << step << " at round " << round << ", object " << index);
            // The own list keeps the order the instances joined in.
            ASSERT_EQ(Items(o->OwnInstances()), Expected(joined, o, false));
            // The with-children list is reordered by parent changes.
            ASSERT_EQ(Sorted(Items(o->m_Instances)), Sorted(Expected(joined, o, true)));
        }
    };
    auto leave = [&](CGameInstance* i) { joined.erase(std::find(joined.begin(), joined.end(), i)); };
    std::mt19937 random(6203);
    for (int round = 0; round < 400; ++round) {
        const int object = int(random() % 5);
        switch (random() % 6) {
            case 0:
            case 1:
                joined.push_back(room.AddInstance(0, 0, object));
                check("create", round);
                break;
            case 2:
                if (!joined.empty()) {
                    CGameInstance* i = joined[random() % joined.size()];
                    leave(i);
                    room.RemoveInstance(i);
                    check("remove", round);
                }
                break;
            case 3:
                if (!joined.empty()) {
                    CGameInstance* i = joined[random() % joined.size()];
                    i->ChangeObject(object);
                    i->RelinkObject();
                    leave(i);
                    joined.push_back(i);
                    check("change object", round);
                }
                break;
            default: {
                // Parents of a lower index only: no loops.
                const int parent = object == 0 ? -1 : int(random() % (object + 1)) - 1;
                Object_SetParent(Object_Get(object), parent);
                check("set parent", round);
                if (parent >= 0) EXPECT_TRUE(Object_Get(parent)->OwnListApart());
            }
        }
    }
    // Objects that never had a child still share their list.
    int shared = 0;
    for (int index = 0; index < 5; ++index) shared += Object_Get(index)->OwnListApart() ? 0 : 1;
    EXPECT_GE(shared, 1);
    // Deleting an object its instances lose it; the others' lists stay right.
    Object_SetParent(Object_Get(3), 2);
    Object_SetParent(Object_Get(2), 1);
    Object_SetParent(Object_Get(4), 2);
    check("chain", -1);
    for (CGameInstance* i : std::vector<CGameInstance*>(joined))
        if (i->i_objindex == 2) leave(i);
    Object_Delete(2);
    check("delete", -1);
    room.Clear();
}

// An instance finds its object through its index; one whose index named no
// object when it was set, or whose object went, has none, also when an
// object is made at that index later, and copies carry that over.
TEST_F(WorldTest, AnInstanceFindsItsObjectByIndexAndKeepsNoneItLost) {
    ASSERT_TRUE(LoadGame(R"({"name": "Objects", "objects": [{"name": "a"}, {"name": "b"}]})"));
    CGameInstance* onA = room.AddInstance(0, 0, 0);
    CGameInstance* minus = room.AddInstance(0, 0, -1);  // index 0, but -1 names no object
    CGameInstance* ahead = room.AddInstance(0, 0, 4);   // no object 4 yet
    CGameInstance* changed = room.AddInstance(0, 0, 0);
    changed->ChangeObject(1);
    changed->RelinkObject();
    CGameInstance* toNone = room.AddInstance(0, 0, 0);
    toNone->ChangeObject(3);
    toNone->RelinkObject();
    EXPECT_EQ(onA->Object(), Object_Get(0));
    EXPECT_EQ(minus->Object(), nullptr);
    EXPECT_EQ(ahead->Object(), nullptr);
    EXPECT_EQ(changed->Object(), Object_Get(1));
    EXPECT_EQ(toNone->Object(), nullptr);
    EXPECT_EQ(Object_Get(0)->OwnInstances().count, 1);
    for (CGameInstance* from : {onA, minus, ahead, changed}) {
        CGameInstance copy;  // not registered: it takes the original's id
        copy.Assign(from, false);
        EXPECT_EQ(copy.Object(), from->Object()) << from->i_objindex;
    }
    while (Object_Count() < 5) Object_Add();
    EXPECT_EQ(ahead->Object(), nullptr);
    EXPECT_EQ(toNone->Object(), nullptr);
    EXPECT_EQ(minus->Object(), nullptr);
    Object_Delete(1);
    EXPECT_EQ(changed->Object(), nullptr);
    EXPECT_EQ(changed->i_objindex, 1);
    EXPECT_EQ(onA->Object(), Object_Get(0));
    room.Clear();
}

}  // namespace
