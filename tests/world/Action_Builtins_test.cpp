// The editor's actions called as game code calls them: the relative flag,
// motion and instance actions, the question actions, alarms and timelines,
// running scripts, score, lives, health and the caption display.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Object_TestSupport.h"
#include "Resource_TestSupport.h"
#include "builtins/actions/Function_ActionRoutines.h"
#include "gamedata/Resource_Lists.h"
#include "platform/os/OS_MessageBox.h"
#include "value/SValue.h"
#include "world/events/Event_Class.h"
#include "world/objects/Object_EventLists.h"
#include "world/run/Game.h"
#include "world/run/Run_State.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

// Tests refer to these resources by array position: sprite 0, scripts 0 and 1, objects 0 to 2. The
// create code of obj_mover logs "moving" only if a speed of about 3 and a direction of about 90
// are already set when it runs. The narrow ranges allow for rounding.
const char* kProject = R"({"name": "Actions",
  "sprites": [{"name": "spr_block", "frames": ["b.png"], "bbox_mode": 1}],
  "scripts": [{"name": "scr_sum", "source": "return argument0 + argument4;"},
              {"name": "scr_bad", "source": "return argument0 + \"text\";"}],
  "objects": [
    {"name": "obj_mover", "events": [
        {"type": "create", "code": "if (speed > 2.99 && speed < 3.01 && direction > 89.99 && direction < 90.01) log(\"moving\"); else log(\"still\");"}]},
    {"name": "obj_watcher", "events": [
        {"type": "other", "subtype": 6, "code": "log(\"no more lives\");"},
        {"type": "other", "subtype": 9, "code": "log(\"no more health\");"}]},
    {"name": "obj_block", "sprite": "spr_block"}
  ],
  "rooms": [{"name": "rm_a"}, {"name": "rm_b"}],
  "room_order": [0, 1]})";

// These values are passed as object indices, so they must keep the order of the "objects" array in
// kProject.
enum { OBJ_MOVER, OBJ_WATCHER, OBJ_BLOCK };

// Each test starts with one obj_block instance, self, and with known values for the relative flag,
// score, lives, health and caption flags. The Restore members come after self and each name the
// run field they hold.
class ActionBuiltins : public WorldTest {
protected:
    // The event lists are built from the loaded objects, so that step follows LoadGame. Many
    // expected values below are offsets from the (100, 50) given to self here.
    void SetUp() override {
        WorldTest::SetUp();
        Resources_Install();
        Variable_BuiltIn_Init();
        ASSERT_TRUE(LoadGame(kProject, {{"b.png", ArtPNG(std::vector<std::string>(8, "########"))}}));
        Object_BuildEventLists();
        WorldLog().clear();
        self = room.AddInstance(100, 50, OBJ_BLOCK);
    }

    // The same instance is passed twice to the builtin, as both of its instance arguments.
    static double Call(BuiltinFn f, CGameInstance* on, std::vector<SValue> args) {
        return CallBuiltin(f, on, on, std::move(args));
    }
    double Call(BuiltinFn f, std::vector<SValue> args = {}) { return Call(f, self, std::move(args)); }
    // The error output since the last call.
    std::string NewErrors() {
        // The output keeps growing, so seen_ marks how much was already returned and only the rest
        // is handed back. The std::min is needed because substr throws when its start lies past
        // the end, which would happen if the output had become shorter.
        const std::string all = errors.Output();
        const std::string fresh = all.substr(std::min(seen_, all.size()));
        seen_ = all.size();
        errors.Rearm();
        return fresh;
    }
    size_t seen_ = 0;

    CGameInstance* self = nullptr;
    Restore<bool> relative_{Game().actionRelative, false};
    Restore<int32_t> score_{Game().run.score, 0};
    Restore<int32_t> lives_{Game().run.lives, 3};
    Restore<double> health_{Game().run.health, 100};
    Restore<bool> showScore_{Game().run.showScore, true};
    Restore<bool> showLives_{Game().run.showLives, false};
    Restore<bool> showHealth_{Game().run.showHealth, false};
    Restore<bool> captionChanged_{Game().run.captionChanged, false};
};

TEST_F(ActionBuiltins, TheRelativeFlagTurnsValuesIntoOffsets) {
    // The flag switches at one half: 0.5 turns it on here and 0.49 turns it off further down.
    Call(F_ActionSetRelative, {R(0.5)});
    EXPECT_TRUE(Game().actionRelative);
    Call(F_ActionMoveTo, {R(10), R(0)});
    // Relative: 100 + 10 and 50 + 0. The same call with the flag off later gives exactly (10, 0).
    EXPECT_FLOAT_EQ(self->i_x, 110);
    EXPECT_FLOAT_EQ(self->i_y, 50);
    self->SetHSpeed(1);
    Call(F_ActionSetHSpeed, {R(2)});
    EXPECT_FLOAT_EQ(self->i_hspeed, 3);
    Call(F_ActionSetGravity, {R(10), R(0.5)});
    // The direction is also an offset: 270 + 10 = 280.
    EXPECT_FLOAT_EQ(self->GravityDirection(), 280);
    EXPECT_FLOAT_EQ(self->Gravity(), 0.5);
    Call(F_ActionPathPosition, {R(2)});  // clamped
    EXPECT_FLOAT_EQ(self->PathPosition(), 1);

    Call(F_ActionSetRelative, {R(0.49)});
    EXPECT_FALSE(Game().actionRelative);
    Call(F_ActionMoveTo, {R(10), R(0)});
    EXPECT_FLOAT_EQ(self->i_x, 10);
    EXPECT_FLOAT_EQ(self->i_y, 0);
    // With the flag off the motion is replaced: 4 towards 180 gives a horizontal speed of -4.
    // Adding to the earlier 3 would give -1.
    Call(F_ActionSetMotion, {R(180), R(4)});
    EXPECT_FLOAT_EQ(self->i_hspeed, -4);
    Call(F_ActionSetRelative, {R(1)});
    // Direction 90 points up and y grows downwards, so this adds (0, -4) to (-4, 0). The check has
    // a tolerance because the vector comes from a sine and cosine.
    Call(F_ActionSetMotion, {R(90), R(4)});  // a vector added to the motion
    EXPECT_NEAR(self->i_hspeed, -4, 1e-5);
    EXPECT_NEAR(self->i_vspeed, -4, 1e-5);
    Call(F_ActionNothing, {R(1), R(2), R(3)});
    EXPECT_EQ(NewErrors(), "");
}

TEST_F(ActionBuiltins, MoveTakesNineButtonsAndTheMiddleOneStops) {
    self->SetSpeed(5);
    // The fifth character is the stop button. It wins over the given speed of 7 and also sets the
    // direction to 0.
    Call(F_ActionMove, {S("000010000"), R(7)});
    EXPECT_FLOAT_EQ(self->i_speed, 0);
    EXPECT_FLOAT_EQ(self->i_direction, 0);

    self->SetDirection(10);
    // With no button pressed nothing changes: the direction stays 10 and the speed stays 0 instead
    // of becoming 7.
    Call(F_ActionMove, {S("000000000"), R(7)});
    EXPECT_FLOAT_EQ(self->i_direction, 10);
    EXPECT_FLOAT_EQ(self->i_speed, 0);

    struct Case {
        const char* buttons;
        float direction;
    };
    // The characters run like a numeric keypad, bottom row first: the first is down-left (225),
    // the sixth is right (0), the seventh up-left (135) and the ninth up-right (45).
    for (const Case& c : {Case{"100000000", 225}, Case{"010000000", 270}, Case{"000001000", 0}, Case{"000000001", 45},
                          Case{"000000100", 135}}) {
        SCOPED_TRACE(c.buttons);
        Call(F_ActionMove, {S(c.buttons), R(3)});
        EXPECT_FLOAT_EQ(self->i_direction, c.direction);
        EXPECT_FLOAT_EQ(self->i_speed, 3);
    }
    // Eight characters, ten characters and a number are all refused. The speed stays at the 3 left
    // by the last case, which shows that the 9 is not applied.
    for (SValue wrong : {S("00001000"), S("0000100000"), R(4)}) {
        Call(F_ActionMove, {wrong, R(9)});
        EXPECT_NE(NewErrors().find("Wrong argument to action_move()."), std::string::npos);
        EXPECT_FLOAT_EQ(self->i_speed, 3);
    }
}

TEST_F(ActionBuiltins, CreatedInstancesGetTheirMotionBeforeTheirCreateEvent) {
    // 0.9 becomes 0, which is OBJ_MOVER. No motion is given, so its create event logs "still".
    Call(F_ActionCreateObject, {R(0.9), R(1), R(2)});  // truncated
    // Speed 3 and direction 90 must be in place before the create event runs; setting them
    // afterwards would log "still" here too.
    Call(F_ActionCreateObjectMotion, {R(OBJ_MOVER), R(1), R(2), R(3), R(90)});
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"still", "moving"}));
    Call(F_ActionCreateObject, {R(42), R(0), R(0)});
    EXPECT_NE(NewErrors().find("Creating instance for non-existing object: 42"), std::string::npos);

    Call(F_ActionSetRelative, {R(1)});
    const int before = room.m_Active.count;
    // Of the four candidates -1, 77, OBJ_MOVER and -5 only one exists, so every call must create a
    // mover. The choice is random, hence the eight rounds.
    for (int k = 0; k < 8; ++k) Call(F_ActionCreateObjectRandom, {R(-1), R(77), R(OBJ_MOVER), R(-5), R(5), R(6)});
    EXPECT_EQ(room.m_Active.count, before + 8);
    // Reading the log also empties it, so only the eight new lines are expected here.
    EXPECT_EQ(LogTexts(), std::vector<std::string>(8, "still"));
    const CGameInstance* last = room.m_Active.last;
    EXPECT_EQ(last->i_objindex, OBJ_MOVER);
    // The position is relative to self: 100 + 5 and 50 + 6.
    EXPECT_FLOAT_EQ(last->i_x, 105);
    EXPECT_FLOAT_EQ(last->i_y, 56);
    // None exists: nothing happens and nothing is said.
    Call(F_ActionCreateObjectRandom, {R(-1), R(77), R(78), R(-5), R(0), R(0)});
    EXPECT_EQ(room.m_Active.count, before + 8);
    EXPECT_EQ(NewErrors(), "");
}

TEST_F(ActionBuiltins, SpriteActionsSetScalesFramesAndColours) {
    // The last argument is the mirror code; 3 flips both axes, so scales of 2 become -2.
    Call(F_ActionSpriteTransform, {R(2), R(2), R(30), R(3)});
    EXPECT_FLOAT_EQ(self->i_imagescalex, -2);
    EXPECT_FLOAT_EQ(self->i_imagescaley, -2);
    EXPECT_FLOAT_EQ(self->i_imageangle, 30);
    Call(F_ActionSpriteTransform, {R(2), R(3), R(0), R(2.5)});  // not exactly a mirror code
    EXPECT_FLOAT_EQ(self->i_imagescalex, 2);
    EXPECT_FLOAT_EQ(self->i_imagescaley, 3);

    self->i_imageindex = 0.5;
    // A frame of -1 keeps the current image index, here 0.5, while the speed is still set.
    Call(F_ActionSpriteSet, {R(0), R(-1), R(0.25)});
    EXPECT_FLOAT_EQ(self->i_imageindex, 0.5);
    EXPECT_FLOAT_EQ(self->i_imagespeed, 0.25);
    Call(F_ActionSpriteSet, {R(0), R(2), R(1)});
    EXPECT_FLOAT_EQ(self->i_imageindex, 2);
    Call(F_ActionSetSprite, {R(0), R(0)});  // scale 0 keeps the scales
    EXPECT_FLOAT_EQ(self->i_imagescalex, 2);
    Call(F_ActionSetSprite, {R(0), R(1.5)});
    EXPECT_FLOAT_EQ(self->i_imagescaley, 1.5);
    Call(F_ActionSpriteColour, {R(255.4), R(0.5)});
    EXPECT_EQ(self->i_imageblend, 255);
    EXPECT_FLOAT_EQ(self->i_imagealpha, 0.5);
}

TEST_F(ActionBuiltins, QuestionsAnswerOneOrZero) {
    // A number and a string cannot be compared, even when the text reads as the same number: the
    // answer is 0 and an error is reported.
    EXPECT_EQ(Call(F_ActionIfVariable, {R(1), S("1"), R(0)}), 0);
    EXPECT_NE(NewErrors().find("Cannot compare arguments."), std::string::npos);
    struct Case {
        SValue a, b;
        double code, answer;
    };
    // Code 1 asks for less, 2 for greater and 4 for greater or equal; an unknown code such as 9
    // tests equality. In the last case the first byte 0xC3 must rank above 'z' (0x7A), which fails
    // if bytes are compared as signed chars.
    const Case cases[] = {
        {S("abc"), S("abd"), 1, 1}, {S("abc"), S("abd"), 2, 0}, {S("abc"), S("abc"), 0, 1},
        {S("b"), S("a"), 4, 1},     {R(2), R(3), 3, 1},         {R(3), R(3), 4, 1},
        {R(3), R(3), 9, 1},         {R(3), R(4), 9, 0},         {S("\xC3\xA9"), S("z"), 2, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(F_ActionIfVariable, {c.a, c.b, R(c.code)}), c.answer);

    // The instance count is compared with the second argument: 0 movers equal 0, 1 block is
    // greater than 0, and 1 block is not less than 1.
    EXPECT_EQ(Call(F_ActionIfNumber, {R(OBJ_MOVER), R(0), R(0)}), 1);
    EXPECT_EQ(Call(F_ActionIfNumber, {R(OBJ_BLOCK), R(0), R(2)}), 1);
    EXPECT_EQ(Call(F_ActionIfNumber, {R(OBJ_BLOCK), R(1), R(1)}), 0);
    // One side or fewer always succeeds, negative numbers included. The roll is random, so each
    // value is tried twenty times.
    for (double sides : {1.0, 0.5, -3.0})
        for (int k = 0; k < 20; ++k) EXPECT_EQ(Call(F_ActionIfDice, {R(sides)}), 1);

    // A place is empty of solid instances, or of all instances when asked.
    CGameInstance* block = room.AddInstance(200, 50, OBJ_BLOCK);
    // The block is not solid yet, so the place counts as empty until the last argument asks for
    // all instances.
    EXPECT_EQ(Call(F_ActionIfEmpty, {R(200), R(50), R(0)}), 1);
    EXPECT_EQ(Call(F_ActionIfEmpty, {R(200), R(50), R(1)}), 0);
    block->i_solid = true;
    EXPECT_EQ(Call(F_ActionIfCollision, {R(200), R(50), R(0)}), 1);
    Call(F_ActionSetRelative, {R(1)});
    // Relative to self at (100, 50), an offset of 100 reaches the block at x 200, while 50 looks
    // at x 150, where nothing stands.
    EXPECT_EQ(Call(F_ActionIfObject, {R(OBJ_BLOCK), R(100), R(0)}), 1);
    EXPECT_EQ(Call(F_ActionIfObject, {R(OBJ_BLOCK), R(50), R(0)}), 0);

    SValue value = SValue_Real(0);
    SValue text = S("yes");
    // Called directly because Call returns a double and would lose the string. The argument comes
    // back unchanged, and the result has to be freed by the caller.
    F_ActionIf(&value, self, self, 1, &text);
    ASSERT_EQ(value.Kind(), unsigned(VALUE_STRING));
    EXPECT_STREQ(value.str, "yes");
    SValue_Free(&value);
}

TEST_F(ActionBuiltins, AlarmsAndTimelines) {
    Call(F_ActionSetRelative, {R(1)});
    // A relative set on an alarm that is not running gives the plain 10; alarm 1, already at 5,
    // becomes 15.
    Call(F_ActionSetAlarm, {R(10), R(0)});
    EXPECT_EQ(self->i_timer[0], 10);
    self->i_timer[1] = 5;
    Call(F_ActionSetAlarm, {R(10), R(1)});
    EXPECT_EQ(self->i_timer[1], 15);
    Call(F_ActionSetAlarm, {R(10), R(12)});  // no such alarm: nothing
    Call(F_ActionSetRelative, {R(0)});
    Call(F_ActionSetAlarm, {R(3), R(1)});
    EXPECT_EQ(self->i_timer[1], 3);

    // The third argument is 1 to leave the timeline stopped and 0 to start it; the fourth is the
    // loop flag.
    Call(F_ActionTimelineSet, {R(0), R(4), R(1), R(0)});
    EXPECT_EQ(self->TimelineIndex(), 0);
    EXPECT_FLOAT_EQ(self->Timeline().position, 4);
    EXPECT_FALSE(self->i_timelinerunning);
    EXPECT_FALSE(self->Timeline().loop);
    Call(F_ActionTimelineSet, {R(0), R(0), R(0), R(1)});
    EXPECT_TRUE(self->i_timelinerunning);
    EXPECT_TRUE(self->Timeline().loop);
    Call(F_ActionSetRelative, {R(1)});
    // Position 0 + 2.6 is rounded to 3, while the speed keeps its fraction: 1 + 0.5 = 1.5.
    Call(F_ActionSetTimelinePosition, {R(2.6)});
    Call(F_ActionSetTimelineSpeed, {R(0.5)});
    EXPECT_FLOAT_EQ(self->Timeline().position, 3);
    EXPECT_FLOAT_EQ(self->Timeline().speed, 1.5);
    Call(F_ActionTimelinePause);
    EXPECT_FALSE(self->i_timelinerunning);
    Call(F_ActionTimelineStart);
    EXPECT_TRUE(self->i_timelinerunning);
    // Unlike the earlier steps, stopping also moves the position back, from 3 to 0.
    Call(F_ActionTimelineStop);
    EXPECT_FALSE(self->i_timelinerunning);
    EXPECT_FLOAT_EQ(self->Timeline().position, 0);
}

TEST_F(ActionBuiltins, ScriptsRunWithFiveArgumentsAndTheirErrorsAreReported) {
    // After the script index come argument0 to argument4, so scr_sum adds the first and the fifth:
    // 2 + 40 = 42.
    EXPECT_EQ(Call(F_ActionExecuteScript, {R(0), R(2), R(0), R(0), R(0), R(40)}), 42);
    EXPECT_EQ(Call(F_ActionExecuteScript, {R(0), R(2)}), 2);  // missing arguments are 0
    EXPECT_EQ(NewErrors(), "");
    // scr_bad adds text to a number, which fails while it runs; the report must name the script.
    // An index with no script, 99 below, is ignored silently.
    Call(F_ActionExecuteScript, {R(1), R(2), R(0), R(0), R(0), R(0)});
    EXPECT_NE(NewErrors().find("scr_bad"), std::string::npos);
    Call(F_ActionExecuteScript, {R(99)});
    EXPECT_EQ(NewErrors(), "");
}

TEST_F(ActionBuiltins, ScoreLivesAndHealthFireTheirEventsOnceOnTheWayDown) {
    room.AddInstance(0, 0, OBJ_WATCHER);
    Call(F_ActionSetRelative, {R(1)});
    Call(F_ActionSetScore, {R(5)});
    Call(F_ActionSetScore, {R(5)});
    EXPECT_EQ(Game().run.score, 10);
    // The current score is the left side: 10 < 11 holds, code 7 falls back to equality, and 10 >
    // 10 does not hold.
    EXPECT_EQ(Call(F_ActionIfScore, {R(11), R(1)}), 1);
    EXPECT_EQ(Call(F_ActionIfScore, {R(10), R(7)}), 1);
    EXPECT_EQ(Call(F_ActionIfScore, {R(10), R(2)}), 0);

    Call(F_ActionSetRelative, {R(0)});
    Call(F_ActionSetLife, {R(0)});
    // The first call takes lives from 3 to 0 and fires the event; this one starts at 0, so it must
    // not fire again.
    Call(F_ActionSetLife, {R(0)});
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"no more lives"}));
    EXPECT_EQ(Call(F_ActionIfLife, {R(0), R(0)}), 1);

    Game().run.health = 3;
    Call(F_ActionSetRelative, {R(1)});
    // 3 - 5 = -2 crosses zero and fires the event. The next call goes from -2 to -3, already below
    // zero, and stays quiet.
    Call(F_ActionSetHealth, {R(-5)});
    EXPECT_DOUBLE_EQ(Game().run.health, -2);
    Call(F_ActionSetHealth, {R(-1)});
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"no more health"}));
    EXPECT_EQ(Call(F_ActionIfHealth, {R(0), R(1)}), 1);
}

TEST_F(ActionBuiltins, CaptionFlagsNeedExactlyOne) {
    // The arguments are a flag and a caption each for score, lives and health. 0.5 does not count
    // as 1 but 1.2 does, as its fraction is dropped. The score flag starts true and the lives flag
    // false, so both changes are visible.
    Call(F_ActionSetCaption, {R(0.5), S("Points: "), R(1.2), R(7), R(1), S("HP ")});
    EXPECT_TRUE(Game().run.captionChanged);
    EXPECT_FALSE(Game().run.showScore);
    EXPECT_TRUE(Game().run.showLives);
    EXPECT_TRUE(Game().run.showHealth);
    EXPECT_STREQ(Game().run.captionScore, "Points: ");
    // The lives caption was the number 7, not text, so it must end up empty; a null pointer and an
    // empty string are both accepted.
    EXPECT_STREQ(Game().run.captionLives != nullptr ? Game().run.captionLives : "", "");
    EXPECT_STREQ(Game().run.captionHealth, "HP ");
}

TEST_F(ActionBuiltins, MessagesShowNumbersWithThreeExponentDigits) {
    const bool headless = OS_IsHeadless();
    // In headless mode the message goes to stderr, where the test can capture it. The previous
    // mode is put back before the text is checked.
    OS_SetHeadless(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Call(F_ActionMessage, {R(2)}), 1);
    EXPECT_EQ(Call(F_ActionMessage, {R(-1.5e-120)}), 1);
    // A plain # breaks the line, while \# shows a literal #, so the second line must read "two#"
    // without the backslash.
    EXPECT_EQ(Call(F_ActionMessage, {S("one#two\\#")}), 1);
    const std::string shown = testing::internal::GetCapturedStderr();
    OS_SetHeadless(headless);
    // The C library may write just two exponent digits, as in e+00, so a third has to be ensured
    // for small exponents.
    EXPECT_NE(shown.find("2.000000e+000"), std::string::npos) << shown;
    EXPECT_NE(shown.find("-1.500000e-120"), std::string::npos) << shown;
    EXPECT_NE(shown.find("two#"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("two\\#"), std::string::npos) << shown;
}

TEST_F(ActionBuiltins, WrappingRandomPlacesPathsAndWaiting) {
    // Starts 20 past both the right and the bottom edge, so each axis can be seen to wrap on its
    // own: argument 0 leaves y outside, and 2 then brings it in.
    self->SetPosition(room.m_width + 20.0f, room.m_height + 20.0f);
    self->SetHSpeed(1);  // wrapping follows the motion
    self->SetVSpeed(1);
    Call(F_ActionWrap, {R(0)});  // horizontal only
    EXPECT_LT(self->i_x, float(room.m_width));
    EXPECT_GT(self->i_y, float(room.m_height));
    Call(F_ActionWrap, {R(2)});
    EXPECT_LT(self->i_y, float(room.m_height));

    // Each random place must lie on the 16 by 8 grid and leave room for the 8 pixel wide sprite
    // inside the room.
    for (int k = 0; k < 10; ++k) {
        Call(F_ActionMoveRandom, {R(16), R(8)});
        EXPECT_EQ(std::fmod(self->i_x, 16.0f), 0.0f);
        EXPECT_EQ(std::fmod(self->i_y, 8.0f), 0.0f);
        EXPECT_GE(self->i_x, 0);
        EXPECT_LE(self->i_x + 8, float(room.m_width));
    }
    // Returns to the place where SetUp created the instance.
    Call(F_ActionMoveStart);
    EXPECT_FLOAT_EQ(self->i_x, 100);
    EXPECT_FLOAT_EQ(self->i_y, 50);

    self->SetHSpeed(3);
    self->SetVSpeed(-2);
    Call(F_ActionReverseXDir);
    Call(F_ActionReverseYDir);
    EXPECT_FLOAT_EQ(self->i_hspeed, -3);
    EXPECT_FLOAT_EQ(self->i_vspeed, 2);

    Call(F_ActionPath, {R(5), R(2), R(0), R(0)});  // no such path
    EXPECT_EQ(self->PathIndex(), -1);
    // The index is set directly, as the project has no paths, so that ending the path has
    // something to reset to -1.
    self->SetPathIndex(0);
    Call(F_ActionPathEnd);
    EXPECT_EQ(self->PathIndex(), -1);

    // Without a device the redraw does nothing; the wait still happens.
    Call(F_ActionSleep, {R(1), R(1)});
    // Errors were not read earlier in this test, so this also shows that the missing path 5 was
    // ignored without a report.
    EXPECT_EQ(NewErrors(), "");
}

}  // namespace
