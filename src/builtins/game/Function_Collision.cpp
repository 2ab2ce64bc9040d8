// The collision, placement and distance builtins of the "Game.." group:
// whether self would meet instances at a place, which instance lies at a
// point or meets a shape, and how far self is from a point or from other
// instances. The walks and shape tests are the run commands'.
#include <cmath>

#include "builtins/game/Function_Game.h"
#include "builtins/game/Function_GameArgs.h"
#include "world/run/Run_Commands.h"

namespace {

using Shape = CGameInstance* (*)(CGameInstance*, float, float, float, float, int32_t, bool, bool);

// The four-coordinate shapes: corners, selection (rounded), precise, not-me.
void AnswerShape(SValue* result, CGameInstance* self, int argc, const SValue* args, Shape shape) {
    Game_AnswerInstance(
        result, shape(self, GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1), GameArg_Float(argc, args, 2),
                      GameArg_Float(argc, args, 3), Arg_Round(argc, args, 4), GameArg_Flag(argc, args, 5),
                      GameArg_Flag(argc, args, 6)));
}

// Whether |v - round(v / cell) * cell| is below 0.001, rounding halves to even.
bool OnGrid(float v, float cell) { return std::fabs(v - std::nearbyint(v / cell) * cell) < 0.001; }

}  // namespace

// ---- places: self moved there for the test ----

WF_BUILTIN(F_PlaceFree) {
    GAME_NEEDS_SELF
    Game_Answer(result,
                Command_PlaceFree(AsGameInstance(self), GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1)));
}

WF_BUILTIN(F_PlaceEmpty) {
    GAME_NEEDS_SELF
    Game_Answer(result,
                Command_PlaceEmpty(AsGameInstance(self), GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1)));
}

WF_BUILTIN(F_PlaceMeeting) {
    GAME_NEEDS_SELF
    const int32_t selection =
        Game_NamedSelection(Arg_Round(argc, args, 2), AsGameInstance(self), AsGameInstance(other));
    Game_Answer(result, Command_PlaceMeeting(AsGameInstance(self), selection, GameArg_Float(argc, args, 0),
                                             GameArg_Float(argc, args, 1)));
}

WF_BUILTIN(F_PlaceSnapped) {
    GAME_NEEDS_SELF
    const float hsnap = GameArg_Float(argc, args, 0), vsnap = GameArg_Float(argc, args, 1);
    bool snapped = false;
    if (!(hsnap > 0) || OnGrid(self->i_x, hsnap)) snapped = !(vsnap > 0) || OnGrid(self->i_y, vsnap);
    Game_Answer(result, snapped);
}

// ---- points and shapes: self stays where it is ----

WF_BUILTIN(F_PositionEmpty) {
    Game_Answer(result,
                !Command_PositionMeeting(GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1), kSelectAll));
}

WF_BUILTIN(F_PositionMeeting) {
    const int32_t selection =
        Game_NamedSelection(Arg_Trunc(argc, args, 2), AsGameInstance(self), AsGameInstance(other));
    Game_Answer(result, Command_PositionMeeting(GameArg_Float(argc, args, 0), GameArg_Float(argc, args, 1), selection));
}

WF_BUILTIN(F_CollisionPoint) {
    Game_AnswerInstance(result, Command_CollisionPoint(AsGameInstance(self), GameArg_Float(argc, args, 0),
                                                       GameArg_Float(argc, args, 1), Arg_Round(argc, args, 2),
                                                       GameArg_Flag(argc, args, 3), GameArg_Flag(argc, args, 4)));
}

WF_BUILTIN(F_CollisionRectangle) { AnswerShape(result, AsGameInstance(self), argc, args, &Command_CollisionRectangle); }
WF_BUILTIN(F_CollisionEllipse) { AnswerShape(result, AsGameInstance(self), argc, args, &Command_CollisionEllipse); }
WF_BUILTIN(F_CollisionLine) { AnswerShape(result, AsGameInstance(self), argc, args, &Command_CollisionLine); }

// The ellipse test on the square around the circle.
WF_BUILTIN(F_CollisionCircle) {
    const float x = GameArg_Float(argc, args, 0), y = GameArg_Float(argc, args, 1), r = GameArg_Float(argc, args, 2);
    Game_AnswerInstance(
        result, Command_CollisionEllipse(AsGameInstance(self), x - r, y - r, x + r, y + r, Arg_Round(argc, args, 3),
                                         GameArg_Flag(argc, args, 4), GameArg_Flag(argc, args, 5)));
}

// ---- distances from self's bounding box ----

WF_BUILTIN(F_DistanceToPoint) {
    GAME_NEEDS_SELF
    const float x = GameArg_Float(argc, args, 0), y = GameArg_Float(argc, args, 1);
    const SInstanceBox& box = AsGameInstance(self)->GetBoundingBox();
    const float dx = x < float(box.left) ? x - float(box.left) : x > float(box.right) ? x - float(box.right) : 0;
    const float dy = y < float(box.top) ? y - float(box.top) : y > float(box.bottom) ? y - float(box.bottom) : 0;
    Game_Answer(result, std::sqrt(double(dx) * dx + double(dy) * dy));
}

// -2 names other; -1 (self) names no object.
WF_BUILTIN(F_DistanceToObject) {
    GAME_NEEDS_SELF
    int32_t selection = Arg_Trunc(argc, args, 0);
    if (selection == kSelectOther)
        selection = Game_NamedSelection(selection, AsGameInstance(self), AsGameInstance(other));
    Game_Answer(result, Command_DistanceToObject(AsGameInstance(self), selection));
}
