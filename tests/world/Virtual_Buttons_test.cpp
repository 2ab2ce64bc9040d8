// Virtual buttons: pointer presses (touches and the mouse) pushed through
// SDL's queue turn into key and mouse-button flags over the steps; buttons
// from the options file; the saved-game section.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <string>

#include "foundation/Buffer.h"
#include "foundation/IniFile.h"
#include "platform/window/Window_Main.h"
#include "script/Code_Constants.h"
#include "world/input/IO_Main.h"
#include "world/input/Virtual_Buttons.h"
#include "world/rooms/Room_Draw.h"
#include "world/run/Game.h"
#include "world/run/Main_Entry.h"

namespace {

// A running video system (no window: a touch then lands at the window's
// origin), fresh input and an empty button table; everything back at the end.
class VirtualButtons : public ::testing::Test {
protected:
    // Saves the shared window-to-GUI mapping before replacing it with the identity, so that window
    // and GUI coordinates agree unless a test sets its own mapping. Pumping before the flush
    // matters: events that starting video left with the system reach the queue first and are then
    // dropped, so the first Step of a test sees only what the test pushed.
    VirtualButtons() {
        std::copy(Game().roomDraw.windowToGui, Game().roomDraw.windowToGui + 6, m_windowToGui);
        const float identity[6] = {1, 0, 0, 1, 0, 0};
        std::copy(identity, identity + 6, Game().roomDraw.windowToGui);
        Video_Start();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        IO_FreeVirtualButtons();
        IO_Init();
        IO_Update();
    }
    // Undoes the constructor: events a test left unread are dropped so they can't reach the next
    // test, and the saved mapping goes back because Game() outlives the fixture.
    ~VirtualButtons() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        IO_FreeVirtualButtons();
        IO_Init();
        IO_FreeVirtualButtons();
        Video_Stop();
        std::copy(m_windowToGui, m_windowToGui + 6, Game().roomDraw.windowToGui);
    }

    // Fills the free slot that IO_FindFreeVirtualButton names and returns it, or null when there
    // is none. The right and bottom edges are stored beside the size, so both must be set
    // together. The flags are overwritten, not added to, which leaves the button in use but not
    // visible.
    static SVirtualButton* Add(int x, int y, int w, int h, int key, int button = 0) {
        SVirtualButton* b = IO_GetVirtualButton(IO_FindFreeVirtualButton());
        if (b == nullptr) return nullptr;
        b->x = x, b->y = y, b->w = w, b->h = h, b->right = x + w, b->bottom = y + h;
        b->key = key, b->button = button, b->flags = VB_IN_USE;
        return b;
    }

    // One game step as far as input goes. Messages are pumped before IO_Update so that an event
    // pushed ahead of a Step already shows in that step's flags.
    static void Step() {
        Main_PumpMessages();
        IO_Update();
    }
    // SDL_PushEvent gives 1 only when the event was queued; 0 means a filter dropped it and a
    // negative value is an error. The assertion leaves this helper only, so the calling test runs
    // on after a failure.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

    // SDL gives touch positions as fractions of the window, not pixels. The touch and finger ids
    // are fixed so that a later SDL_FINGERUP belongs to the same finger as the SDL_FINGERDOWN.
    static void Finger(Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = 7;
        e.tfinger.x = x;
        e.tfinger.y = y;
        Push(e);
    }
    // Queues the left button's change and then a motion to the same point, so both events agree on
    // where the pointer is.
    static void Mouse(bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        Push(e);
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.x = x;
        m.motion.y = y;
        Push(m);
    }

    // The three states of one key or button in one step; the defaulted comparison lets a test
    // check them together.
    struct Flags {
        bool pressed, held, released;
        bool operator==(const Flags&) const = default;
    };
    static Flags KeyFlags(int key) { return {IO_KeyPressed(key), IO_KeyDown(key), IO_KeyReleased(key)}; }
    static Flags ButtonFlags(int button) {
        return {IO_MouseButtonPressed(button, 0), IO_MouseButtonDown(button, 0), IO_MouseButtonReleased(button, 0)};
    }

    float m_windowToGui[6];
};

TEST_F(VirtualButtons, TouchPressesHoldsAndReleasesItsKey) {
    Add(0, 0, 40, 30, 'A');
    // Overlaps A almost wholly but starts one pixel further in, so a touch at (0, 0) misses it by
    // that pixel.
    Add(1, 1, 40, 30, 'B');
    Finger(SDL_FINGERDOWN, 0.25f, 0.25f);  // at (0, 0): inside A only
    // Pressed and held don't overlap: the first step reports only the press, steps 1 and 2 only
    // the hold, step 3 only the release, and step 4 nothing.
    const Flags expected[] = {
        {true, false, false}, {false, true, false}, {false, true, false}, {false, false, true}, {false, false, false}};
    for (int step = 0; step < 5; ++step) {
        if (step == 3) Finger(SDL_FINGERUP, 0.25f, 0.25f);
        Step();
        EXPECT_EQ(KeyFlags('A'), expected[step]) << "step " << step;
        EXPECT_EQ(KeyFlags('B'), (Flags{false, false, false})) << "step " << step;
    }
}

// Steps with no button in use set nothing and forget what was touched; a
// button put in use under a pointer already down is pressed, then held.
TEST_F(VirtualButtons, ButtonsPutInUseAfterStepsWithNoneReactToAPointerAlreadyDown) {
    Finger(SDL_FINGERDOWN, 0.25f, 0.25f);  // at (0, 0)
    for (int i = 0; i < 3; ++i) {
        Step();
        EXPECT_EQ(KeyFlags('A'), (Flags{false, false, false})) << "step " << i;
    }
    SVirtualButton* a = Add(0, 0, 40, 30, 'A');
    ASSERT_NE(a, nullptr);
    const Flags pressed{true, false, false}, held{false, true, false}, none{false, false, false};
    Step();
    EXPECT_EQ(KeyFlags('A'), pressed);
    Step();
    EXPECT_EQ(KeyFlags('A'), held);
    a->flags = 0;  // out of use while touched: no release, and the touch is forgotten
    Step();
    EXPECT_EQ(KeyFlags('A'), none);
    Step();
    EXPECT_EQ(KeyFlags('A'), none);
    // The finger never went up, yet the key reports a new press instead of a hold, which shows
    // that the earlier touch was forgotten.
    a->flags = VB_IN_USE;
    Step();
    EXPECT_EQ(KeyFlags('A'), pressed);
    Finger(SDL_FINGERUP, 0.25f, 0.25f);
    Step();
    EXPECT_EQ(KeyFlags('A'), (Flags{false, false, true}));
}

TEST_F(VirtualButtons, MouseThroughTheGuiMappingPressesAMouseButton) {
    // The GUI twice as large as the window: window (60, 30) is GUI (120, 60).
    const float half[6] = {2, 0, 0, 2, 0, 0};
    std::copy(half, half + 6, Game().roomDraw.windowToGui);
    // Covers GUI x 110 to 130 and y 50 to 70, so (120, 60) hits it while the unmapped (60, 30)
    // would miss. The event pushed is the left button's, so flags on button 2 come from the
    // virtual button.
    Add(110, 50, 20, 20, 0, 2);
    Mouse(true, 60, 30);
    Step();
    EXPECT_EQ(ButtonFlags(2), (Flags{true, false, false}));
    Step();
    EXPECT_EQ(ButtonFlags(2), (Flags{false, true, false}));
    Mouse(false, 60, 30);
    Step();
    EXPECT_EQ(ButtonFlags(2), (Flags{false, false, true}));
}

TEST_F(VirtualButtons, OnlyTheFirst32SlotsReactAndARoomChangeClearsAll) {
    // Slots 0 to 31 get 'C' and slot 32 gets 'D', all over the same square. The press at (5, 5) is
    // inside every one, so only the slot number can keep 'D' silent.
    for (int i = 0; i < 33; ++i) Add(0, 0, 10, 10, 'C' + (i == 32));
    IO_DeleteVirtualButton(500);  // outside the table: ignored
    Mouse(true, 5, 5);
    Step();
    EXPECT_TRUE(IO_KeyPressed('C'));
    EXPECT_FALSE(IO_KeyPressed('D'));
    // Cleared while 'C' is down: the mouse release that follows finds no button and must not
    // report a key release.
    IO_ClearVirtualButtons();
    EXPECT_EQ(IO_FindFreeVirtualButton(), 0);
    Mouse(false, 5, 5);
    Step();
    EXPECT_FALSE(IO_KeyReleased('C'));
}

TEST_F(VirtualButtons, OptionsFileButtons) {
    // The constant table is shared with other tests, so it is filled here only if empty of this
    // name, and freed at the end only in that case.
    const bool hadConstants = Code_Constant_FindNoCase("vk_left") != nullptr;
    if (!hadConstants) Code_Constant_RegisterBuiltins(true);
    const SValue* vkLeft = Code_Constant_FindNoCase("vk_left");
    ASSERT_NE(vkLeft, nullptr);
    IniFile ini;
    ini.LoadFromString(
        "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=6\nTEXTURE=pad.png\n"
        "[IO_BUTTON_0]\nX=1\nY=2\nW=3\nH=4\nU=5\nV=6\nKEY=A\n"
        "[IO_BUTTON_1]\nKEY=VK_LEFT\n"
        "[IO_BUTTON_2]\nKEY=MB_LEFT\nBUTTON=MB_LEFT\n"
        "[IO_BUTTON_3]\nKEY=\" x\"\n"
        "[IO_BUTTON_4]\nKEY=VK_NOSUCHKEY\nBUTTON=2\n"
        "[IO_BUTTON_5]\nX=-7\n");
    IO_LoadVirtualButtons(&ini);
    EXPECT_STREQ(IO_VirtualButtonTexture(), "pad.png");
    const SVirtualButton& a = *IO_GetVirtualButton(0);
    EXPECT_EQ(a.flags, VB_IN_USE);  // not drawn until shown
    EXPECT_EQ(a.index, 0);
    // The edges are derived from the file's values: right is 1 + 3 = 4 and bottom is 2 + 4 = 6.
    // KEY=A becomes the character code 65.
    EXPECT_EQ((std::vector<int>{a.x, a.y, a.w, a.h, a.right, a.bottom, a.u, a.v, a.key, a.button}),
              (std::vector<int>{1, 2, 3, 4, 4, 6, 5, 6, 65, 0}));
    EXPECT_EQ(IO_GetVirtualButton(1)->key, int(SValue_ToReal(vkLeft)));
    // A mouse constant counts only under BUTTON: the same MB_LEFT gives 0 as a key and 1 as a
    // button.
    EXPECT_EQ(IO_GetVirtualButton(2)->key, 0);
    EXPECT_EQ(IO_GetVirtualButton(2)->button, 1);
    EXPECT_EQ(IO_GetVirtualButton(3)->key, 0);
    EXPECT_EQ(IO_GetVirtualButton(4)->key, 0);
    // BUTTON=2 is a bare number, not a constant's name, and leaves the button at 0.
    EXPECT_EQ(IO_GetVirtualButton(4)->button, 0);
    // With no W in the section the width is 0, so right equals X.
    EXPECT_EQ(IO_GetVirtualButton(5)->right, -7);
    EXPECT_EQ(IO_GetVirtualButton(6)->flags, 0);

    // More buttons than slots: the table fills and the rest are skipped.
    IO_ClearVirtualButtons();
    IniFile many;
    // None of the 300 buttons has a section of its own, yet each still takes a slot until none is
    // free.
    many.LoadFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=300\n");
    IO_LoadVirtualButtons(&many);
    EXPECT_EQ(IO_VirtualButtonCount(), VB_DEFAULT_SLOTS);
    EXPECT_EQ(IO_FindFreeVirtualButton(), -1);
    if (!hadConstants) Code_Constant_Free();
}

TEST_F(VirtualButtons, SavedGameSection) {
    Add(1, 2, 3, 4, 'K');
    Add(-5, 6, 70, 80, 0, 3)->flags |= VB_VISIBLE;
    Buffer_Standard saved(0, eBuffer_Grow, 1);
    IO_SaveVirtualButtons(&saved);
    // Two 32-bit words, the mark and the slot count, then 44 bytes per slot. Unused slots are
    // written too, so the size doesn't depend on how many buttons are in use.
    EXPECT_EQ(saved.GetUsedSize(), 8 + VB_DEFAULT_SLOTS * 44);

    IO_ClearVirtualButtons();
    saved.Seek(0, 0);
    ASSERT_TRUE(IO_LoadVirtualButtonsState(&saved));
    EXPECT_EQ(IO_VirtualButtonCount(), VB_DEFAULT_SLOTS);
    const SVirtualButton& b = *IO_GetVirtualButton(1);
    EXPECT_EQ(b.flags, VB_IN_USE | VB_VISIBLE);
    EXPECT_EQ(b.index, 1);
    EXPECT_EQ((std::vector<int>{b.x, b.y, b.right, b.bottom, b.w, b.h, b.key, b.button}),
              (std::vector<int>{-5, 6, 65, 86, 70, 80, 0, 3}));
    EXPECT_EQ(IO_GetVirtualButton(0)->key, 'K');

    // Refused, table unchanged: a wrong mark, a negative count, a section cut short.
    auto section = [](std::initializer_list<int32_t> words) {
        // The caller owns the buffer and deletes it. Write takes its value through a pointer to
        // double, even for a 32-bit integer, hence the copy.
        auto* buffer = new Buffer_Standard(0, eBuffer_Grow, 1);
        for (int32_t w : words) {
            const double d = w;
            buffer->Write(eBuffer_S32, &d);
        }
        buffer->Seek(0, 0);
        return static_cast<IBuffer*>(buffer);
    };
    // The last section promises 2 slots, which is 88 bytes, but holds only 4 after its header.
    for (IBuffer* bad : {section({850, 1}), section({851, -1}), section({851, 2, 0})}) {
        EXPECT_FALSE(IO_LoadVirtualButtonsState(bad));
        delete bad;
    }
    EXPECT_EQ(IO_VirtualButtonCount(), VB_DEFAULT_SLOTS);
    EXPECT_EQ(IO_GetVirtualButton(0)->key, 'K');

    // A saved table of more than 128 slots is refused; one of 128 is taken whole.
    for (const int32_t count : {129, 128}) {
        Buffer_Standard large(0, eBuffer_Grow, 1);
        for (int32_t w : {851, count}) {
            const double d = w;
            large.Write(eBuffer_S32, &d);
        }
        // The body is full length for either count, so 129 is refused for its count and not for
        // missing data.
        const std::vector<uint8_t> zeros(size_t(count) * 44, 0);
        large.WriteBytes(zeros.data(), 1, int64_t(zeros.size()));
        large.Seek(0, 0);
        EXPECT_EQ(IO_LoadVirtualButtonsState(&large), count == 128) << count;
    }
    EXPECT_EQ(IO_VirtualButtonCount(), 128);
    // The zeroed slots replaced the 'K' button, so the load overwrites the table instead of
    // merging into it.
    EXPECT_EQ(IO_GetVirtualButton(0)->key, 0);
    EXPECT_EQ(IO_GetVirtualButton(128), nullptr);
}

}  // namespace
