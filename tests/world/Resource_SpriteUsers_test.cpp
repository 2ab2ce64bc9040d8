// Changing a sprite's origin, box or precision makes the instances drawing
// with it (active or deactivated) recompute their bounding boxes.
#include "Object_TestSupport.h"
#include "builtins/resources/Function_ResourceImages.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "world/instances/Instance_Activation.h"

namespace {

// Fixture with two 8 x 8 sprites and a helper that calls the built-in sprite setters directly.
// SetUp empties the sprite table before adding, so the tests can name the sprites by the plain
// indices 0 and 1. Using makes instances that draw or mask with them, and Call runs a setter whose
// effect is then read from each instance's i_bboxdirty flag.
class SpriteUsers : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Sprite_Init();
        for (int n = 0; n < 2; ++n) {
            CSprite* s = Sprite_Get(Sprite_AddNew());
            s->width = s->height = 8;
            s->bbox = {0, 0, 7, 7};
            s->frameCount = 1;
        }
    }
    void TearDown() override {
        // Instances go first, while the sprites their indices refer to still exist.
        room.Clear();
        Sprite_Init();
        WorldTest::TearDown();
    }
    CGameInstance* Using(int sprite, int mask) {
        CGameInstance* i = room.AddInstance(0, 0, 99);
        i->SetSpriteIndex(sprite);
        i->SetMaskIndex(mask);
        // Works the box out once, so the instance starts with one computed from the unchanged
        // sprite.
        i->GetBoundingBox();
        return i;
    }
    static void Call(void (*routine)(SValue*, CInstance*, CInstance*, int, SValue*),
                     std::initializer_list<double> values) {
        std::vector<SValue> args;
        for (double v : values) args.push_back(SValue_Real(v));
        SValue result = SValue_Real(0);
        // Self and other are null: the setters run here without a calling instance.
        routine(&result, nullptr, nullptr, int(args.size()), args.data());
    }
};

TEST_F(SpriteUsers, SettersMarkTheInstancesDrawingTheSprite) {
    CGameInstance* drawing = Using(0, -1);
    CGameInstance* parked = Using(0, -1);
    CGameInstance* masked = Using(1, 0);  // the sprite only as mask
    CGameInstance* other = Using(1, -1);
    Instance_DeactivateSelection(nullptr, nullptr, parked->i_id);
    ASSERT_TRUE(parked->i_deactivated);
    const struct {
        const char* what;
        void (*routine)(SValue*, CInstance*, CInstance*, int, SValue*);
        // The first argument is the sprite index, 0 in each case.
        std::initializer_list<double> args;
    } cases[] = {
        {"offset", F_SpriteSetOffset, {0, 3, 3}},
        {"box mode", F_SpriteSetBBoxMode, {0, 2}},
        {"box", F_SpriteSetBBox, {0, 1, 1, 5, 5}},
        {"precise", F_SpriteSetPrecise, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before each setter, so a mark left by the previous case cannot pass for this
        // one's.
        for (CGameInstance* i : {drawing, parked, masked, other}) i->i_bboxdirty = false;
        Call(c.routine, c.args);
        EXPECT_TRUE(drawing->i_bboxdirty);
        EXPECT_TRUE(parked->i_bboxdirty);
        EXPECT_FALSE(masked->i_bboxdirty);
        EXPECT_FALSE(other->i_bboxdirty);
    }
    // The new box is what the next collision check sees.
    drawing->SetPosition(100, 100);
    const SInstanceBox& box = drawing->GetBoundingBox();
    // The cases add up on sprite 0: origin 3 and box 1 to 5 give 100 - 3 + 1 = 98 and 100 - 3 + 5
    // = 102.
    EXPECT_EQ(box.left, 98);
    EXPECT_EQ(box.right, 102);
}

}  // namespace
