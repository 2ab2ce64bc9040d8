// The instance, room and game-control builtins called as game code calls
// them: creating with wrong arguments, copies, finding and counting,
// deactivating and activating by selection and by region (touching counts
// as inside), the room-order queries, the room-change errors and sleeping.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Object_TestSupport.h"
#include "Resource_TestSupport.h"
#include "builtins/game/Function_Game.h"
#include "foundation/Timing.h"
#include "gamedata/Resource_Lists.h"
#include "value/SValue.h"
#include "world/objects/Object_EventLists.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Loop.h"
#include "world/run/Run_State.h"

namespace {

const char* kProject = R"({"name": "InstanceBuiltins",
  "sprites": [{"name": "spr_block", "frames": ["b.png"], "bbox_mode": 1}],
  "objects": [
    {"name": "obj_base", "events": [
        {"type": "create", "code": "log(\"base create\");"},
        {"type": "destroy", "code": "log(\"base destroy\");"}]},
    {"name": "obj_child", "parent": "obj_base", "events": [
        {"type": "create", "code": "log(\"child create\");"}]},
    {"name": "obj_block", "sprite": "spr_block"},
    {"name": "obj_plain"}
  ],
  "rooms": [{"name": "rm_a"}, {"name": "rm_b"}, {"name": "rm_c"}],
  "room_order": [0, 1, 2]})";

enum { OBJ_BASE, OBJ_CHILD, OBJ_BLOCK, OBJ_PLAIN };

class InstanceBuiltins : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Resources_Install();
        ASSERT_TRUE(LoadGame(kProject, {{"b.png", ArtPNG(std::vector<std::string>(8, "########"))}}));
        Object_BuildEventLists();
        WorldLog().clear();
    }

    // Calls a builtin with self (and no other).
    static double Call(BuiltinFn f, CGameInstance* self, std::vector<SValue> args) {
        return CallBuiltin(f, self, nullptr, std::move(args));
    }
    // Destroys every instance of the room, active or not, and frees them.
    void DestroyAll() {
        for (SInstanceList* l : {&room.m_Active, &room.m_Deactivated})
            for (CGameInstance* i = l->first; i != nullptr; i = i->i_next) Call(F_InstanceDestroy, i, {});
        UpdateActiveLists(Game());
        room.RemoveMarked();
        WorldLog().clear();
    }
};

TEST_F(InstanceBuiltins, CreateAnswersMinusOneForWrongArgumentsAndRunsTheCreateEventBeforeReturning) {
    struct Case {
        std::vector<const char*> strings;  // which argument is a string: "x", "y" or "obj"
        double object;
        const char* error;
    };
    const Case cases[] = {
        {{"x"}, OBJ_BASE, "instance_create( ) error: Illegal type"},
        {{"y"}, OBJ_BASE, "instance_create( ) error: Illegal type"},
        {{"obj"}, OBJ_BASE, "instance_create( ) error: Illegal type"},
        {{}, 99, "Creating instance for non-existing object: 99"},
        {{}, -1, "Creating instance for non-existing object: -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        auto arg = [&](const char* which, double v) {
            for (const char* s : c.strings)
                if (std::string(s) == which) return S("0");
            return R(v);
        };
        EXPECT_EQ(Call(F_InstanceCreate, nullptr, {arg("x", 1), arg("y", 2), arg("obj", c.object)}), -1);
        EXPECT_NE(errors.Output().find(c.error), std::string::npos) << errors.Output();
        errors.Rearm();
    }
    EXPECT_EQ(room.m_Active.count, 0);
    // The object is truncated (1.9 is the child, not the block); the create
    // event has run when the call returns.
    const double id = Call(F_InstanceCreate, nullptr, {R(3), R(4), R(1.9)});
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"child create"}));
    CGameInstance* made = Instance_Find(int32_t(id));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->i_objindex, OBJ_CHILD);
    EXPECT_TRUE(made->i_created);
}

TEST_F(InstanceBuiltins, ACopyIsAFreshInstanceWhoseCreateEventRunsOnlyWhenAsked) {
    CGameInstance* self = room.AddInstance(5, 6, OBJ_BASE);
    self->i_depth = -7;
    self->SetHSpeed(2);
    for (const double perform : {0.0, 0.49, 0.5, 1.0}) {
        SCOPED_TRACE(perform);
        const double id = Call(F_InstanceCopy, self, {R(perform)});
        CGameInstance* copy = Instance_Find(int32_t(id));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, self);
        EXPECT_EQ(copy->i_id, int32_t(id));
        EXPECT_EQ(copy->i_objindex, OBJ_BASE);
        EXPECT_FLOAT_EQ(copy->i_x, 5);
        EXPECT_FLOAT_EQ(copy->i_hspeed, 2);
        EXPECT_FLOAT_EQ(copy->i_depth, -7);
        // Its place by the copied depth comes after the stage.
        EXPECT_TRUE(Game().depthChanges.Contains(copy));
        const bool on = perform >= 0.5;
        EXPECT_EQ(LogTexts(), on ? std::vector<std::string>{"base create"} : std::vector<std::string>{});
        EXPECT_EQ(copy->i_created, on);
    }
    // Destroying twice runs the destroy event once.
    Call(F_InstanceDestroy, self, {});
    Call(F_InstanceDestroy, self, {});
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"base destroy"}));
}

TEST_F(InstanceBuiltins, FindingAndCountingFollowTheSelectionRules) {
    CGameInstance* base = room.AddInstance(10, 0, OBJ_BASE);
    CGameInstance* child = room.AddInstance(10, 0, OBJ_CHILD);  // same distance as base from (0, 0)
    CGameInstance* plain = room.AddInstance(50, 0, OBJ_PLAIN);
    CGameInstance* gone = room.AddInstance(1, 0, OBJ_BASE);
    Call(F_InstanceDestroy, gone, {});
    const int32_t goneId = gone->i_id;
    room.RemoveMarked();  // freed: its id names nothing now
    struct Case {
        const char* what;
        BuiltinFn f;
        std::vector<double> args;
        double expected;
        CGameInstance* self = nullptr;
    };
    const double noone = -4;
    const Case cases[] = {
        {"find all 0", F_InstanceFind, {-3, 0}, double(base->i_id)},
        {"find all 2", F_InstanceFind, {-3, 2}, double(plain->i_id)},
        {"find all 3", F_InstanceFind, {-3, 3}, noone},
        {"find parent 1 is the child", F_InstanceFind, {OBJ_BASE, 1}, double(child->i_id)},
        {"find by id 0", F_InstanceFind, {double(plain->i_id), 0}, double(plain->i_id)},
        {"find by id 1", F_InstanceFind, {double(plain->i_id), 1}, noone},
        {"find self", F_InstanceFind, {-1, 0}, noone, base},
        {"find a freed id", F_InstanceFind, {double(goneId), 0}, noone},
        {"number parent sees the child", F_InstanceNumber, {OBJ_BASE}, 2},
        {"number all", F_InstanceNumber, {-3}, 3},
        {"number self", F_InstanceNumber, {-1}, 1, base},
        {"number other without one", F_InstanceNumber, {-2}, 0, base},
        {"number rounds 0.5 to 0", F_InstanceNumber, {0.5}, 2},
        {"exists parent", F_InstanceExists, {OBJ_BASE}, 1},
        {"exists a freed id", F_InstanceExists, {double(goneId)}, 0},
        {"exists noone", F_InstanceExists, {-4}, 0},
        {"exists a missing object", F_InstanceExists, {77}, 0},
        {"exists truncates 0.9 to 0", F_InstanceExists, {0.9}, 1},
        {"nearest tie: the earlier", F_InstanceNearest, {0, 0, OBJ_BASE}, double(base->i_id)},
        {"furthest tie: the earlier", F_InstanceFurthest, {20, 0, OBJ_BASE}, double(base->i_id)},
        {"nearest by id", F_InstanceNearest, {0, 0, double(base->i_id)}, noone},
        {"furthest of all", F_InstanceFurthest, {0, 0, -3}, double(plain->i_id)},
    };
    for (const Case& c : cases) {
        std::vector<SValue> args;
        for (double a : c.args) args.push_back(R(a));
        EXPECT_EQ(Call(c.f, c.self, args), c.expected) << c.what;
    }
}

// Destroying the instances one at a time while counting them (the loop
// `while (instance_number(o) > 0) with (instance_find(o, 0))
// instance_destroy();` cut short), for an object and for all, looks at the
// list a bounded number of times per instance: twice the instances,
// destroying twice as many, is about twice the work, not four times.
TEST_F(InstanceBuiltins, CountingAndFindingWhileDestroyingGrowWithTheInstances) {
    struct Case {
        const char* what;
        int32_t selection;
        uint64_t& visits;  // the work counter of the selection's walks
    };
    const Case cases[] = {
        {"an object", OBJ_BASE, Game().objectTable.tallyVisits},
        {"all", -3, Game().run.allVisits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto work = [&](int instances, int destroyed) {
            for (int k = 0; k < instances; ++k) room.AddInstance(0, 0, k % 4 == 3 ? OBJ_CHILD : OBJ_BASE);
            const uint64_t before = c.visits;
            for (int k = 0; k < destroyed; ++k) {
                EXPECT_EQ(Call(F_InstanceNumber, nullptr, {R(c.selection)}), instances - k);
                const double id = Call(F_InstanceFind, nullptr, {R(c.selection), R(0)});
                Call(F_InstanceDestroy, Instance_Find(int32_t(id)), {});
            }
            const uint64_t visits = c.visits - before;
            for (CGameInstance* i = room.m_Active.first; i != nullptr; i = i->i_next) Call(F_InstanceDestroy, i, {});
            room.RemoveMarked();
            WorldLog().clear();
            return visits;
        };
        const uint64_t small = work(2000, 400), large = work(4000, 800);
        EXPECT_GT(small, 0u);
        EXPECT_LE(large, small * 5 / 2) << small << " then " << large;
    }
}

// instance_find(o, k) for every k in order, the usual way to go through an
// object's instances by index, looks at each entry a bounded number of
// times: four times the instances is about four times the work, not
// sixteen; and the answers are the list's active entries in order.
TEST_F(InstanceBuiltins, FindingEveryOrdinalInTurnGrowsWithTheInstances) {
    auto work = [&](int instances) {
        for (int k = 0; k < instances; ++k) room.AddInstance(0, 0, k % 4 == 3 ? OBJ_CHILD : OBJ_BASE);
        // A few inactive entries on the way.
        for (int k = 0; k < instances; k += 97) Call(F_InstanceDeactivateObject, nullptr, {R(100000 + k)});
        const SInstanceArray& list = Object_Get(OBJ_BASE)->m_Instances;
        std::vector<double> walked;
        for (int k = 0; k < list.count; ++k)
            if (list.items[k]->IsActive()) walked.push_back(list.items[k]->i_id);
        const uint64_t before = Game().objectTable.tallyVisits;
        std::vector<double> found;
        for (int k = 0;; ++k) {
            const double id = Call(F_InstanceFind, nullptr, {R(OBJ_BASE), R(k)});
            if (id == -4) break;
            found.push_back(id);
        }
        const uint64_t visits = Game().objectTable.tallyVisits - before;
        EXPECT_EQ(found, walked);
        DestroyAll();
        return visits;
    };
    const uint64_t small = work(2000), large = work(8000);
    EXPECT_GT(small, 0u);
    EXPECT_LE(large, small * 5) << small << " then " << large;
}

// Deactivating and activating many instances, by object, by region and
// all, changing their depths, and the list updates after each, look at the
// lists a bounded number of times per instance: eight times as many
// instances are about eight times the work, not 64. Every other instance
// stays active, at every depth, so each that comes back goes between them.
TEST_F(InstanceBuiltins, ActivationAndTheUpdateAfterItGrowWithTheInstances) {
    struct Case {
        const char* what;
        bool fromDeactivated;  // the base instances start deactivated
        void (*change)();
        int activeOfTwo;      // of every two instances, how many are active after
        bool queued = false;  // the change only queues: the update is counted, and its order checked
    };
    const Case cases[] = {
        {"deactivate object", false, [] { Call(F_InstanceDeactivateObject, nullptr, {R(OBJ_BASE)}); }, 1},
        {"deactivate region", false,
         [] {
             Call(F_InstanceDeactivateRegion, nullptr, {R(-10), R(-10), R(20), R(20), R(1), R(0)});
         },
         0},
        {"activate object", true, [] { Call(F_InstanceActivateObject, nullptr, {R(OBJ_BASE)}); }, 2},
        {"activate all", true, [] { Call(F_InstanceActivateAll, nullptr, {}); }, 2},
        // Every other instance turns its depth upside down, as game code sets
        // it (Variable_Instance.cpp): each goes back in among the others.
        {"change depth", false,
         [] {
             const SInstanceArray& base = Object_Get(OBJ_BASE)->m_Instances;
             for (int k = 0; k < base.count; ++k) {
                 CGameInstance* i = base.items[k];
                 i->i_depth = 15 - i->i_depth;
                 Game().depthChanges.AddUnique(i);
             }
         },
         2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto visits = [&](int instances) {
            // Depths rise with the list's order, so the list stays sorted.
            for (int k = 0; k < instances; ++k) room.AddInstance(0, 0, k % 2 == 0 ? OBJ_BASE : OBJ_PLAIN);
            int k = 0;
            for (CGameInstance* i = room.m_Active.first; i != nullptr; i = i->i_next, ++k)
                i->i_depth = i->i_depthsorted = float(k * 16 / instances);
            if (c.fromDeactivated) {
                Call(F_InstanceDeactivateObject, nullptr, {R(OBJ_BASE)});
                UpdateActiveLists(Game());
            }
            // Where inserting each changed instance alone would place it:
            // before the first member deeper than it.
            std::vector<CGameInstance*> expected;
            if (c.queued) {
                c.change();
                const SInstanceArray& moved = Game().depthChanges;
                if (instances <= 4000) {
                    for (CGameInstance* i = room.m_Active.first; i != nullptr; i = i->i_next)
                        if (!moved.Contains(i)) expected.push_back(i);
                    for (int k = 0; k < moved.count; ++k) {
                        CGameInstance* m = moved.items[k];
                        auto at = std::find_if(expected.begin(), expected.end(),
                                               [&](const CGameInstance* i) { return i->i_depth > m->i_depth; });
                        expected.insert(at, m);
                    }
                }
            }
            const uint64_t before = Game().run.placeVisits;
            if (!c.queued) c.change();
            UpdateActiveLists(Game());
            const uint64_t visits = Game().run.placeVisits - before;
            EXPECT_EQ(room.m_Active.count, instances / 2 * c.activeOfTwo);
            // The active list stays sorted by depth.
            bool sorted = true;
            for (CGameInstance* i = room.m_Active.first; i != nullptr && i->i_next != nullptr; i = i->i_next)
                sorted = sorted && i->i_depthsorted <= i->i_next->i_depthsorted;
            EXPECT_TRUE(sorted);
            if (!expected.empty()) {
                std::vector<CGameInstance*> order;
                for (CGameInstance* i = room.m_Active.first; i != nullptr; i = i->i_next) order.push_back(i);
                EXPECT_TRUE(order == expected);
            }
            DestroyAll();
            return visits;
        };
        const uint64_t small = visits(4000), large = visits(32000);
        EXPECT_GT(small, 0u);
        EXPECT_LE(large, small * 10) << small << " then " << large;
    }
}

// After every operation of a random sequence (creating, destroying,
// deactivating and activating, changing the object or the depth, the
// end-of-stage list updates, the freeing of marked instances and copies)
// the count and the finds of each object, and of all, are those of a walk
// over its list (the room's active list for all).
TEST_F(InstanceBuiltins, CountsAndFindsAgreeWithAWalkAfterEveryChange) {
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const int32_t objects[] = {OBJ_BASE, OBJ_CHILD, OBJ_PLAIN};
    const int32_t all = -3;
    // The instances a walk over the selection's list counts, in order.
    auto walk = [&](int32_t o) {
        std::vector<const CGameInstance*> active;
        if (o == all) {
            for (const CGameInstance* i = room.m_Active.first; i != nullptr; i = i->i_next)
                if (i->IsActive()) active.push_back(i);
            return active;
        }
        const SInstanceArray& list = Object_Get(o)->m_Instances;
        for (int k = 0; k < list.count; ++k)
            if (list.items[k]->IsActive()) active.push_back(list.items[k]);
        return active;
    };
    auto walkCount = [&](int32_t o) {
        int count = int(walk(o).size());
        if (o == all) return count;
        for (int n = 0; n < Game().objectChanges.count; ++n) {
            const CGameInstance* i = Game().objectChanges.items[n];
            if (i->i_objindex == o && i->IsActive() && i->Object() != nullptr) {
                bool inList = false;
                for (int k = 0; k < i->Object()->m_Instances.count; ++k)
                    inList = inList || i->Object()->m_Instances.items[k] == i;
                count += !inList;
            }
        }
        return count;
    };
    auto walkFind = [&](int32_t o, int n) -> double {
        const std::vector<const CGameInstance*> active = walk(o);
        return size_t(n) < active.size() ? active[size_t(n)]->i_id : -4;
    };
    auto anyInstance = [&]() -> CGameInstance* {
        std::vector<CGameInstance*> instances;
        for (SInstanceList* l : {&room.m_Active, &room.m_Deactivated})
            for (CGameInstance* i = l->first; i != nullptr; i = i->i_next) instances.push_back(i);
        return instances.empty() ? nullptr : instances[next(uint32_t(instances.size()))];
    };
    for (int k = 0; k < 30; ++k) room.AddInstance(0, 0, objects[next(3)]);
    for (int step = 0; step < 600; ++step) {
        CGameInstance* i = anyInstance();
        const int32_t o = objects[next(3)];
        switch (next(9)) {
            case 0: room.AddInstance(0, 0, o); break;
            case 1:
                if (i != nullptr) Call(F_InstanceDestroy, i, {});
                break;
            case 2: Call(F_InstanceDeactivateObject, i, {R(i != nullptr && next(2) ? -1 : o)}); break;
            case 3: Call(F_InstanceActivateObject, i, {R(o)}); break;
            case 4:
                if (i != nullptr) Call(F_InstanceChange, i, {R(o), R(0)});
                break;
            case 5: UpdateActiveLists(Game()); break;
            case 6: room.RemoveMarked(); break;
            case 7:
                // As game code sets the depth (Variable_Instance.cpp).
                if (i != nullptr) {
                    i->i_depth = float(next(3));
                    Game().depthChanges.AddUnique(i);
                }
                break;
            default:
                if (i != nullptr) Call(F_InstanceCopy, i, {R(0)});
                break;
        }
        // The room's lists are whole: their counts are their lengths.
        for (const SInstanceList* l : {&room.m_Active, &room.m_Deactivated}) {
            int length = 0;
            for (const CGameInstance* i = l->first; i != nullptr; i = i->i_next) ++length;
            ASSERT_EQ(l->count, length) << "step " << step;
        }
        for (int32_t object : {int32_t(OBJ_BASE), int32_t(OBJ_CHILD), int32_t(OBJ_PLAIN), all}) {
            ASSERT_EQ(Call(F_InstanceNumber, nullptr, {R(object)}), walkCount(object)) << "step " << step;
            for (int n : {0, 1, 5})
                ASSERT_EQ(Call(F_InstanceFind, nullptr, {R(object), R(n)}), walkFind(object, n)) << "step " << step;
        }
    }
    WorldLog().clear();
}

// An instance activated in a stage still sits in the deactivated list until
// the stage's end: an object or depth change queued for it in the same stage
// leaves both lists whole, and the activation places it by its depth.
TEST_F(InstanceBuiltins, AChangeQueuedForAnInstanceActivatedInTheStageKeepsTheListsWhole) {
    struct Case {
        const char* what;
        void (*change)(CGameInstance* i);
        bool first;  // it comes before the other instance
    };
    const Case cases[] = {
        {"object",
         [](CGameInstance* i) {
             Call(F_InstanceChange, i, {R(OBJ_PLAIN), R(0)});
         },
         false},
        {"depth",
         [](CGameInstance* i) {
             i->i_depth = -1;
             Game().depthChanges.AddUnique(i);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGameInstance* stays = room.AddInstance(0, 0, OBJ_BLOCK);
        CGameInstance* sleeper = room.AddInstance(0, 0, OBJ_BASE);
        Call(F_InstanceDeactivateObject, nullptr, {R(OBJ_BASE)});
        UpdateActiveLists(Game());
        Call(F_InstanceActivateObject, nullptr, {R(OBJ_BASE)});
        c.change(sleeper);
        UpdateActiveLists(Game());
        std::vector<CGameInstance*> order;
        for (CGameInstance* i = room.m_Active.first; i != nullptr; i = i->i_next) order.push_back(i);
        const std::vector<CGameInstance*> expected =
            c.first ? std::vector<CGameInstance*>{sleeper, stays} : std::vector<CGameInstance*>{stays, sleeper};
        EXPECT_EQ(order, expected);
        EXPECT_EQ(room.m_Active.count, 2);
        EXPECT_EQ(room.m_Deactivated.first, nullptr);
        EXPECT_EQ(room.m_Deactivated.count, 0);
        EXPECT_EQ(Call(F_InstanceNumber, nullptr, {R(-3)}), 2);
        room.FreeInstances();
    }
    WorldLog().clear();
}

TEST_F(InstanceBuiltins, RegionsCountTouchingAsInside) {
    // Blocks are 8 x 8 with boxes x .. x + 7; the plain one has no sprite.
    CGameInstance* left = room.AddInstance(0, 0, OBJ_BLOCK);
    CGameInstance* right = room.AddInstance(20, 0, OBJ_BLOCK);
    CGameInstance* far = room.AddInstance(40, 0, OBJ_BLOCK);
    CGameInstance* point = room.AddInstance(20, 8, OBJ_PLAIN);
    const std::vector<CGameInstance*> all = {left, right, far, point};
    auto deactivated = [&] {
        std::vector<bool> flags;
        for (CGameInstance* i : all) flags.push_back(i->i_deactivated);
        return flags;
    };
    // The region 7..20 x 0..8 touches the two near blocks and the point on
    // its bottom edge.
    Call(F_InstanceDeactivateRegion, nullptr, {R(7), R(0), R(13), R(8), R(0), R(0)});
    EXPECT_EQ(deactivated(), (std::vector<bool>{false, false, true, false}));
    room.UpdateActivation();
    EXPECT_EQ(room.m_Deactivated.first, far);
    Call(F_InstanceActivateAll, nullptr, {});
    Call(F_InstanceDeactivateRegion, nullptr, {R(7), R(0), R(13), R(8), R(1), R(0)});
    EXPECT_EQ(deactivated(), (std::vector<bool>{true, true, false, true}));
    EXPECT_TRUE(Game().activationChanges.Contains(left));
    room.UpdateActivation();
    Call(F_InstanceActivateRegion, nullptr, {R(0), R(0), R(7), R(7), R(1)});
    EXPECT_EQ(deactivated(), (std::vector<bool>{false, true, false, true}));
}

TEST_F(InstanceBuiltins, DeactivatingSelfAndKeepingSelfActive) {
    CGameInstance* self = room.AddInstance(0, 0, OBJ_BASE);
    CGameInstance* child = room.AddInstance(0, 0, OBJ_CHILD);
    CGameInstance* plain = room.AddInstance(0, 0, OBJ_PLAIN);
    Call(F_InstanceDeactivateObject, self, {R(-1)});
    EXPECT_EQ(Call(F_InstanceExists, self, {R(-1)}), 0);
    Call(F_InstanceActivateObject, self, {R(-1)});
    Call(F_InstanceDeactivateAll, self, {R(1)});
    EXPECT_FALSE(self->i_deactivated);
    EXPECT_TRUE(child->i_deactivated && plain->i_deactivated);
    room.UpdateActivation();
    Game().activationChanges.Clear();
    // Activating the parent activates the child; in this stage it is found
    // through the pending list only.
    Call(F_InstanceActivateObject, self, {R(OBJ_BASE)});
    EXPECT_FALSE(child->i_deactivated);
    EXPECT_TRUE(plain->i_deactivated);
    EXPECT_EQ(Call(F_InstanceExists, self, {R(OBJ_CHILD)}), 1);
    EXPECT_EQ(Call(F_InstanceNumber, self, {R(OBJ_CHILD)}), 0);
    room.UpdateActivation();
    EXPECT_EQ(Call(F_InstanceNumber, self, {R(OBJ_CHILD)}), 1);
    // A stand-in self (room creation code runs with one) is never queued
    // nor copied.
    CGameInstance standIn;
    Game().activationChanges.Clear();
    Call(F_InstanceDeactivateObject, &standIn, {R(-1)});
    Call(F_InstanceDeactivateAll, &standIn, {R(1)});
    EXPECT_FALSE(Game().activationChanges.Contains(&standIn));
    EXPECT_FALSE(standIn.i_deactivated);
    const int before = room.m_Active.count;
    EXPECT_EQ(Call(F_InstanceCopy, &standIn, {R(1)}), 0);
    EXPECT_EQ(room.m_Active.count, before);
}

TEST_F(InstanceBuiltins, RoomOrderQueriesAndRoomChangeErrors) {
    Restore<SRunState> run{Game().run, SRunState{}};
    const int32_t order[] = {0, 1, 2};
    Room_LoadOrder(order, 3);
    struct OrderGuard {
        ~OrderGuard() { Room_LoadOrder(nullptr, 0); }
    } orderGuard;
    struct Case {
        BuiltinFn f;
        double room, expected;
    };
    const Case cases[] = {
        {F_RoomPrevious, 0, -1}, {F_RoomPrevious, 1, 0}, {F_RoomPrevious, 2, 1}, {F_RoomPrevious, 9, -1},
        {F_RoomNext, 0, 1},      {F_RoomNext, 2, -1},    {F_RoomNext, -1, -1},   {F_RoomNext, 0.5, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.f, nullptr, {R(c.room)}), c.expected) << c.room;
    EXPECT_EQ(Call(F_TransitionDefine, nullptr, {R(1), S("t")}), -1);
    EXPECT_EQ(Call(F_TransitionExists, nullptr, {R(1)}), -1);

    Game().run.currentRoomIndex = 1;
    Call(F_RoomGotoNext, nullptr, {});
    EXPECT_EQ(Game().newRoom, 2);
    Game().run.currentRoomIndex = 2;
    Call(F_RoomGotoNext, nullptr, {});
    EXPECT_EQ(Game().newRoom, ROOM_CHANGE_QUIT);
    EXPECT_NE(errors.Output().find("Moving to next room after the last room."), std::string::npos);
    errors.Rearm();
    Game().run.currentRoomIndex = 0;
    Call(F_RoomGotoPrevious, nullptr, {});
    EXPECT_EQ(Game().newRoom, ROOM_CHANGE_QUIT);
    EXPECT_NE(errors.Output().find("Moving to previous room before the first room."), std::string::npos);
    errors.Rearm();
    Call(F_RoomGoto, nullptr, {R(7)});
    EXPECT_EQ(Game().newRoom, ROOM_CHANGE_QUIT);
    EXPECT_NE(errors.Output().find("Unexisting room number: 7"), std::string::npos);
}

TEST_F(InstanceBuiltins, SleepWaitsAtMostThreeSeconds) {
    Timing_SetFakeClock(true);
    struct Case {
        double ms;
        int64_t waitedUs;
    };
    const Case cases[] = {{5000, 3000000}, {2.5, 2500}, {0, 0}, {-10, 0}, {NAN, 0}};
    for (const Case& c : cases) {
        const int64_t before = Timing_Time();
        Call(F_Sleep, nullptr, {R(c.ms)});
        EXPECT_EQ(Timing_Time() - before, c.waitedUs) << c.ms;
    }
    Timing_SetFakeClock(false);
}

}  // namespace
