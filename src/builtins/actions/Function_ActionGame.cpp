// The actions that keep and show the score, the lives and the health, set
// the window caption's display, show the high-score table and draw sprites,
// backgrounds, text and shapes.
#include <cmath>
#include <cstdio>
#include <string>

#include "builtins/actions/Function_ActionRoutines.h"
#include "builtins/services/Function_Dialog.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Background_Main.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/Text_Draw.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Draw_Shapes.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "value/SValue.h"
#include "world/events/Event_Class.h"
#include "world/instances/World_Instance.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/World_Room.h"
#include "world/run/Game.h"
#include "world/run/Run_State.h"
#include "world/saves/HighScore.h"

namespace {

// Keeps the score, lives and health in the shared run state, and draws them along with sprites,
// backgrounds, text and shapes. The setters combine an argument with the stored value under the
// relative flag, the questions compare that value through Action_Compare, and the drawing actions
// turn arguments into points before calling the graphics routines. The same flag shifts those
// points by the calling instance's position; without an instance they are room coordinates as
// given. F_ActionSetRelative stores the flag, so it must run before the action it is meant for.
constexpr uint32_t kWhite = 0xFFFFFFu;

float F(int argc, const SValue* args, int i) { return float(Arg_Real(argc, args, i)); }
// Goes through a signed integer, so a negative argument wraps to a large unsigned colour.
uint32_t Colour(int argc, const SValue* args, int i) { return uint32_t(Arg_Round(argc, args, i)); }
void Answer(SValue* result, bool yes) { *result = SValue_Real(yes ? 1 : 0); }

// An integer under the relative flag: the current value plus the rounded
// argument (wrapping as 32-bit integers do), else the rounded argument.
int32_t IntValue(int32_t current, int argc, const SValue* args, int i) {
    const int32_t value = Arg_Round(argc, args, i);
    // With a score of 100 and an argument of 5, the relative flag gives 105 and its absence gives
    // 5. The unsigned sum keeps an overflow defined.
    return Game().actionRelative ? int32_t(uint32_t(current) + uint32_t(value)) : value;
}

// Two corners from arguments 0 to 3, both offset under the relative flag.
struct SCorners {
    SActionPoint a, b;
};
// Arguments 2 and 3 are a second corner, not a size. For an instance at (100, 50), the arguments
// 0, 0, 32, 32 give (100, 50) and (132, 82) under the relative flag.
SCorners Corners(const CGameInstance* self, int argc, const SValue* args) {
    return {Action_Point(self, argc, args, 0), Action_Point(self, argc, args, 2)};
}

// The caption (a string argument, else none) followed by the number.
void DrawCaptioned(const CGameInstance* self, int argc, const SValue* args, int32_t number) {
    const SActionPoint p = Action_Point(self, argc, args, 0);
    // Nothing is put between the two parts, so the caption must bring its own space: "Lives: " and
    // 3 give "Lives: 3".
    const std::string text = std::string(Arg_Text(argc, args, 2)) + std::to_string(number);
    GR_Text_Draw(p.x, p.y, text.c_str(), -1, -1);
}

// The health bar's colour menu: black, gray, silver, white, maroon, green,
// olive, navy, purple, teal, red, lime, yellow, blue, fuchsia, aqua, from 1.
constexpr uint32_t kMenuColours[17] = {0,     0,     8421504,  12632256, 16777215, 128,
                                       32768, 32896, 8388608,  8388736,  8421376,  255,
                                       65280, 65535, 16711680, 16711935, 16776960};
// Red sits in the lowest byte, green in the next and blue above it, so yellow is 255 + 65280 =
// 65535.
constexpr uint32_t kRed = 255, kYellow = 65535, kLime = 65280, kGray = 8421504;

// The menu counts from 1, so entry 0 of the table is padding. A code outside 1 to 16 gives black.
uint32_t BackColour(int32_t code) { return code >= 1 && code <= 16 ? kMenuColours[code] : 0; }

// The three colours GR_Draw_HealthBar receives for the low, middle and high end of the bar.
struct SBarColours {
    uint32_t minimum, middle, maximum;
};
SBarColours BarColours(int32_t code) {
    // Codes 0 and 1 are the two blends: red over yellow to lime, and black over gray to white.
    if (code == 0) return {kRed, kYellow, kLime};
    if (code == 1) return {0, kGray, kWhite};
    // The two blends push the menu up by one, so code 12 reads entry 11, red, where the back
    // colour uses code 11 for red. All three stops are the same, which gives a plain bar. Codes
    // outside 0 to 17 give black.
    const uint32_t c = code >= 2 && code <= 17 ? kMenuColours[code - 1] : 0;
    return {c, c, c};
}

}  // namespace

// ---- score, lives and health

WF_BUILTIN(F_ActionSetScore) { Game().run.score = IntValue(Game().run.score, argc, args, 0); }
WF_BUILTIN(F_ActionIfScore) {
    // Argument 0 is the value to compare with and stays a real number, so a score of 10 is less
    // than 10.5. Argument 1 is the comparison code.
    Answer(result, Action_Compare(Game().run.score, Arg_Real(argc, args, 0), Arg_Round(argc, args, 1)));
}
WF_BUILTIN(F_ActionDrawScore) { DrawCaptioned(AsGameInstance(self), argc, args, Game().run.score); }

// Lives are changed through Run_SetLives, not by a direct store as the score is, so whatever that
// routine does on a change takes place here too.
WF_BUILTIN(F_ActionSetLife) { Run_SetLives(IntValue(Game().run.lives, argc, args, 0)); }
WF_BUILTIN(F_ActionIfLife) {
    Answer(result, Action_Compare(Game().run.lives, Arg_Real(argc, args, 0), Arg_Round(argc, args, 1)));
}
WF_BUILTIN(F_ActionDrawLife) { DrawCaptioned(AsGameInstance(self), argc, args, Game().run.lives); }

WF_BUILTIN(F_ActionDrawLifeImages) {
    const CSprite* sprite = Sprite_Get(Arg_Round(argc, args, 2));
    // A sprite index that names nothing draws nothing and reports no error, unlike
    // F_ActionDrawSprite.
    if (sprite == nullptr) return;
    const SActionPoint p = Action_Point(AsGameInstance(self), argc, args, 0);
    // The images stand in a row one sprite width apart: with a width of 16 and 3 lives they are at
    // x, x + 16 and x + 32. Zero or negative lives draw none.
    for (int32_t i = 0; i < Game().run.lives; ++i)
        sprite->Draw(0, p.x + float(i) * float(sprite->width), p.y, 1, 1, 0, kWhite, 1);
}

WF_BUILTIN(F_ActionSetHealth) {
    const double value = Arg_Real(argc, args, 0);
    // Health is a real number and is not rounded: 100 with a relative -12.5 passes 87.5 to
    // Run_SetHealth.
    Run_SetHealth(Game().actionRelative ? Game().run.health + value : value);
}
WF_BUILTIN(F_ActionIfHealth) {
    Answer(result, Action_Compare(Game().run.health, Arg_Real(argc, args, 0), Arg_Round(argc, args, 1)));
}

WF_BUILTIN(F_ActionDrawHealth) {
    const SCorners c = Corners(AsGameInstance(self), argc, args);
    // Argument 4 plays two parts: below 0.5 it turns the backdrop off, and otherwise its rounded
    // value picks the backdrop's colour.
    const double back = Arg_Real(argc, args, 4);
    const SBarColours bar = BarColours(Arg_Round(argc, args, 5));
    GR_Draw_HealthBar(c.a.x, c.a.y, c.b.x, c.b.y, float(Game().run.health), BackColour(Arg_Round(argc, args, 4)),
                      bar.minimum, bar.middle, bar.maximum, 0, back >= 0.5, true);
}

// Each flag is on only for a value that rounds to exactly 1.
WF_BUILTIN(F_ActionSetCaption) {
    // Set on each call, even when the values below are the same as before. The arguments come in
    // pairs of flag and caption for score, lives and health.
    Game().run.captionChanged = true;
    Game().run.showScore = Arg_Round(argc, args, 0) == 1;
    Game().run.showLives = Arg_Round(argc, args, 2) == 1;
    Game().run.showHealth = Arg_Round(argc, args, 4) == 1;
    Run_SetCaption(&Game().run.captionScore, Arg_Text(argc, args, 1));
    Run_SetCaption(&Game().run.captionLives, Arg_Text(argc, args, 3));
    Run_SetCaption(&Game().run.captionHealth, Arg_Text(argc, args, 5));
}

// The table in a 200 by 200 box at the room's centre; the arguments are not used.
WF_BUILTIN(F_ActionHighscoreShow) {
    // A room 640 wide and 480 high has its centre at (320, 240), so the box runs from (220, 140)
    // to (420, 340). Without a room the box is centred on the origin.
    const int32_t cx = Game().room != nullptr ? Game().room->m_width / 2 : 0;
    const int32_t cy = Game().room != nullptr ? Game().room->m_height / 2 : 0;
    // Builds an argument list for F_DrawHighscore, left, top, right, bottom. The values are plain
    // reals, so there is nothing to free afterwards.
    SValue box[4] = {SValue_Real(cx - 100), SValue_Real(cy - 100), SValue_Real(cx + 100), SValue_Real(cy + 100)};
    F_DrawHighscore(result, self, other, 4, box);
}
WF_BUILTIN(F_ActionHighscoreClear) { HighScore_Clear(); }

// ---- drawing

// Below 0 the subimage is the calling instance's image index; the frame is
// the subimage rounded down.
WF_BUILTIN(F_ActionDrawSprite) {
    const CSprite* sprite = Sprite_Get(Arg_Round(argc, args, 0));
    if (sprite == nullptr) {
        Code_ReportRuntimeError("Trying to draw a non-existing sprite.", false);
        return;
    }
    double subimage = Arg_Real(argc, args, 3);
    // Without a calling instance there is no image index to take, so the first subimage is used.
    if (subimage < 0) subimage = self != nullptr ? self->i_imageindex : 0;
    const SActionPoint p = Action_Point(AsGameInstance(self), argc, args, 1);
    // The floor comes before the conversion because truncation alone rounds toward zero: an image
    // index of -0.5 becomes -1, not 0. An index of 2.7 draws frame 2.
    sprite->Draw(Real_Trunc32(std::floor(subimage)), p.x, p.y, 1, 1, 0, kWhite, 1);
}

WF_BUILTIN(F_ActionDrawBackground) {
    const CBackground* background = Background_Get(Arg_Round(argc, args, 0));
    if (background == nullptr) {
        Code_ReportRuntimeError("Trying to draw a non-existing background.", false);
        return;
    }
    // One flag switches the tiling on in both directions.
    const bool tiled = Arg_FlagAtLeast(argc, args, 3);
    // The room's size is handed to DrawTiled as the area's width and height, and is 0 when there
    // is no room.
    const float width = Game().room != nullptr ? float(Game().room->m_width) : 0.0f;
    const float height = Game().room != nullptr ? float(Game().room->m_height) : 0.0f;
    const SActionPoint p = Action_Point(AsGameInstance(self), argc, args, 1);
    background->DrawTiled(p.x, p.y, 1, 1, tiled, tiled, 0, 0, width, height, kWhite, 1);
}

WF_BUILTIN(F_ActionDrawText) {
    const SActionPoint p = Action_Point(AsGameInstance(self), argc, args, 1);
    GR_Text_Draw(p.x, p.y, Arg_Text(argc, args, 0), -1, -1);
}
WF_BUILTIN(F_ActionDrawTextTransformed) {
    const SActionPoint p = Action_Point(AsGameInstance(self), argc, args, 1);
    GR_Text_DrawTransformed(p.x, p.y, Arg_Text(argc, args, 0), -1, -1, F(argc, args, 3), F(argc, args, 4),
                            F(argc, args, 5));
}
WF_BUILTIN(F_ActionDrawVariable) {
    // args[0] is read directly below, without an Arg_ helper, so an empty argument list has to
    // stop here.
    if (argc < 1) return;
    char* text = SValue_ToNewString(&args[0]);
    const SActionPoint p = Action_Point(AsGameInstance(self), argc, args, 1);
    GR_Text_Draw(p.x, p.y, text, -1, -1);
    // SValue_ToNewString hands over a new string, which must be freed once it has been drawn.
    MEM_FREE(text);
}

WF_BUILTIN(F_ActionDrawRectangle) {
    const SCorners c = Corners(AsGameInstance(self), argc, args);
    GR_Draw_Rectangle(c.a.x, c.a.y, c.b.x, c.b.y, Arg_FlagAtLeast(argc, args, 4));
}
WF_BUILTIN(F_ActionDrawGradientHor) {
    const SCorners c = Corners(AsGameInstance(self), argc, args);
    const uint32_t left = Colour(argc, args, 4), right = Colour(argc, args, 5);
    // The four colours go round the corners from the top left clockwise, so the left colour comes
    // first and last and the right colour fills the two between.
    GR_Draw_RectangleColour(c.a.x, c.a.y, c.b.x, c.b.y, left, right, right, left, false);
}
WF_BUILTIN(F_ActionDrawGradientVert) {
    const SCorners c = Corners(AsGameInstance(self), argc, args);
    const uint32_t top = Colour(argc, args, 4), bottom = Colour(argc, args, 5);
    // In the same corner order the first two are the top edge and the last two the bottom edge.
    GR_Draw_RectangleColour(c.a.x, c.a.y, c.b.x, c.b.y, top, top, bottom, bottom, false);
}
WF_BUILTIN(F_ActionDrawEllipse) {
    const SCorners c = Corners(AsGameInstance(self), argc, args);
    GR_Draw_Ellipse(c.a.x, c.a.y, c.b.x, c.b.y, Arg_FlagAtLeast(argc, args, 4));
}
WF_BUILTIN(F_ActionDrawEllipseGradient) {
    const SCorners c = Corners(AsGameInstance(self), argc, args);
    GR_Draw_EllipseColour(c.a.x, c.a.y, c.b.x, c.b.y, Colour(argc, args, 4), Colour(argc, args, 5), false);
}
WF_BUILTIN(F_ActionDrawLine) {
    const SCorners c = Corners(AsGameInstance(self), argc, args);
    GR_Draw_Line(c.a.x, c.a.y, c.b.x, c.b.y);
}
WF_BUILTIN(F_ActionDrawArrow) {
    const SCorners c = Corners(AsGameInstance(self), argc, args);
    GR_Draw_Arrow(c.a.x, c.a.y, c.b.x, c.b.y, F(argc, args, 4));
}
WF_BUILTIN(F_ActionColour) { GR_SetColour(Colour(argc, args, 0)); }
// Both settings stay in the text state and apply to text drawn later. The vertical alignment is
// left as it was.
WF_BUILTIN(F_ActionFont) {
    GR_Text_SetFont(Arg_Round(argc, args, 0));
    GR_Text_SetHAlign(Arg_Round(argc, args, 1));
}
