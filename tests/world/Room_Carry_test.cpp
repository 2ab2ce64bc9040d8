// Persistent instances carried into a room: one that replaces an instance
// of the room with its id keeps that instance's place among the instances
// of its depth, unless its depth changed.
#include <gtest/gtest.h>

#include "Object_TestSupport.h"
#include "world/run/World_Stages.h"

namespace {

const char* kProject = R"({"name": "Carry", "objects": [{"name": "obj_keeper", "persistent": true}]})";

class RoomCarry : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadGame(kProject));
    }
    std::vector<int32_t> ActiveIds() const {
        std::vector<int32_t> ids;
        for (CGameInstance* i = room.m_Active.first; i != nullptr; i = i->i_next) ids.push_back(i->i_id);
        return ids;
    }
};

TEST_F(RoomCarry, ACarriedInstanceKeepsItsPlaceAmongItsDepth) {
    struct Case {
        float carriedDepth;
        std::vector<int> order;  // indices into a, b, c
    };
    const Case cases[] = {
        {0, {0, 1, 2}},   // the same depth: b stays between a and c
        {-5, {1, 0, 2}},  // another depth: it moves to its place for that depth
    };
    for (const Case& c : cases) {
        CGameInstance* a = room.AddInstance(0, 0, 0);
        CGameInstance* b = room.AddInstance(0, 0, 0);
        CGameInstance* cc = room.AddInstance(0, 0, 0);
        const std::vector<int32_t> all = {a->i_id, b->i_id, cc->i_id};
        ASSERT_EQ(ActiveIds(), all);
        auto* aside = new CGameInstance(5, 5, b->i_id, 0, false);
        aside->i_depth = c.carriedDepth;
        SInstanceArray carry;
        carry.Add(aside);
        Run_PlaceCarried(&carry);
        std::vector<int32_t> want;
        for (int k : c.order) want.push_back(all[size_t(k)]);
        const std::vector<int32_t> got = ActiveIds();
        EXPECT_EQ(std::vector<int32_t>(got.begin(), got.begin() + 3), want) << c.carriedDepth;
        EXPECT_TRUE(b->i_carriedover);
        EXPECT_EQ(b->i_x, 5);
        carry.Clear();
        for (CGameInstance* i : {a, b, cc}) room.RemoveInstance(i);
    }
}

}  // namespace
