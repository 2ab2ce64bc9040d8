// The virtual-key builtins over the virtual-button table: handles, the
// argument checks and a full table.
#include "builtins/Math_TestSupport.h"
#include "world/input/Virtual_Buttons.h"

namespace {

// The constructor and destructor do the setup because gtest builds a fresh fixture for each test.
// The base constructor has run by then, so these builtins join the maths group in the table.
class VirtualKeyBuiltins : public MathBuiltins {
protected:
    VirtualKeyBuiltins() {
        Zarn_RegisterFunctions();
        // Slots left from earlier are dropped first, since the tests count on handles starting at
        // 1.
        IO_FreeVirtualButtons();
        IO_InitVirtualButtons();
    }
    ~VirtualKeyBuiltins() override { IO_FreeVirtualButtons(); }
};

TEST_F(VirtualKeyBuiltins, AddShowHideDelete) {
    // A handle is the slot index plus one: this add answers 1 and fills slot 0. The 10.7 is
    // truncated to 10.
    EXPECT_EQ(Real("virtual_key_add", {10.7, 20, 30, 40, 65}), 1);
    EXPECT_EQ(Real("Zarn_AddVirtualKey", {0, 0, 5, 5, 66}), 2);
    const SVirtualButton& b = *IO_GetVirtualButton(0);
    // The far edges are derived: right is 10 + 30 = 40, bottom is 20 + 40 = 60. A new key is in
    // use but not yet visible.
    EXPECT_EQ((std::vector<int>{b.x, b.y, b.w, b.h, b.right, b.bottom, b.key, b.button, b.flags}),
              (std::vector<int>{10, 20, 30, 40, 40, 60, 65, 0, VB_IN_USE}));
    Call("virtual_key_show", {1});
    EXPECT_EQ(b.flags, VB_IN_USE | VB_VISIBLE);
    // 1.9 truncates to handle 1, so the key shown above is hidden.
    Call("Zarn_HideVirtualKey", {1.9});
    EXPECT_EQ(b.flags, VB_IN_USE);
    Call("virtual_key_delete", {2});
    EXPECT_EQ(IO_GetVirtualButton(1)->flags, 0);
    EXPECT_EQ(NewErrors(), "");
    EXPECT_EQ(Real("virtual_key_add", {0, 0, 1, 1, 67}), 2);  // the freed slot again
}

TEST_F(VirtualKeyBuiltins, RefusedCalls) {
    const struct {
        const char* name;
        std::initializer_list<Value> args;
        const char* message;
    } reports[] = {
        {"virtual_key_add", {1, 2, "3", 4, 5}, "Illegal argument type"},
        {"virtual_key_add", {1, 2, 3, 4}, "Illegal argument count"},
        {"virtual_key_show", {0}, "Illegal virtual key handle"},
        {"virtual_key_hide", {129}, "Illegal virtual key handle"},
        {"virtual_key_delete", {"1"}, "Illegal argument"},
        {"virtual_key_delete", {}, "Illegal argument count"},
    };
    // NewErrors returns only what came since its last call, so each message belongs to its own
    // row.
    for (const auto& r : reports) {
        EXPECT_EQ(Real(r.name, r.args), 0) << r.name;
        EXPECT_NE(NewErrors().find(r.message), std::string::npos) << r.name;
    }
    // No refused add may have taken a slot, or the fill below would run out early.
    for (int i = 0; i < IO_VirtualButtonCount(); ++i) EXPECT_EQ(IO_GetVirtualButton(i)->flags, 0);
    // A full table answers 0 without a message.
    for (int i = 0; i < VB_DEFAULT_SLOTS; ++i) Call("virtual_key_add", {0, 0, 1, 1, 65});
    EXPECT_EQ(Real("virtual_key_add", {0, 0, 1, 1, 65}), 0);
    EXPECT_EQ(NewErrors(), "");
}

}  // namespace
