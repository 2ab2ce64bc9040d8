// The motion builtins of the "Game.." group: random places, wrapping, motion
// vectors, and motion planning with straight and potential-field steps,
// paths made from them and grids of free and blocked cells.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "builtins/game/Function_Game.h"
#include "foundation/Random.h"
#include "gamedata/Path_Main.h"
#include "gamedata/Sprite_Main.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "value/SValue.h"
#include "world/instances/Instance_Table.h"
#include "world/instances/World_Instance.h"
#include "world/motion/Motion_Grid.h"
#include "world/motion/Motion_Planning.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"
#include "world/rooms/World_Room.h"
#include "world/run/Run_Commands.h"
#include "world/run/Run_State.h"

namespace {

// These wrappers fix how a script argument becomes a C++ number: Real keeps the double, F narrows
// it to float, and Int goes through Arg_Round rather than Arg_Trunc. The choice matters for
// fractional arguments.
double Real(int argc, const SValue* args, int i) { return Arg_Real(argc, args, i); }
float F(int argc, const SValue* args, int i) { return float(Arg_Real(argc, args, i)); }
int32_t Int(int argc, const SValue* args, int i) { return Arg_Round(argc, args, i); }

void Answer(SValue* result, double value) { *result = SValue_Real(value); }

// The path a planner fills, or null after "Trying to assign to a non-existing path.".
CPath* TargetPath(int32_t path) {
    // The existence check comes before Path_Get, so callers receive either a usable path or null.
    // They need only return on null, because the error has already been reported here.
    if (Path_Exists(path)) return Path_Get(path);
    Code_ReportRuntimeError("Trying to assign to a non-existing path.", false);
    return nullptr;
}

// A random whole position in [low, high), snapped down to the grid when snap > 0.
double RandomPlace(int64_t low, int64_t high, int32_t snap) {
    // The width is worked out in 64 bits and clamped before the narrowing, so a huge or reversed
    // range still converts to int32_t without overflow.
    const int64_t span = std::clamp<int64_t>(high - low, INT32_MIN + 1, INT32_MAX);
    const int64_t c = low + Common_RandomInt(int32_t(span));
    // floor rounds towards minus infinity, so the grid stays even across zero: with snap 16, 47
    // becomes 32 and -5 becomes -16, where truncation would give 0. A snap of zero or less skips
    // the division altogether.
    return snap > 0 ? snap * std::floor(double(c) / snap) : double(c);
}

}  // namespace

// Two separate statements, not one block, so it belongs at the top level of a builtin's body and
// never under an unbraced if. It relies on the names result and self being in scope. The 0 is
// written before the return, so a call without an instance still has a defined result.
#define NEEDS_SELF     \
    Answer(result, 0); \
    if (self == nullptr) return;

// ---- moving ----

void Game_MoveRandom(CGameInstance* self, int32_t hsnap, int32_t vsnap, int attempts) {
    // Tries up to `attempts` random places and takes the first free one. If none is free, the
    // instance stays where it was, and the caller is not told.
    if (self == nullptr || Game().room == nullptr) return;
    int64_t xmin = 0, xmax = Game().room->m_width, ymin = 0, ymax = Game().room->m_height;
    if (Sprite_Exists(self->i_spriteindex) || Sprite_Exists(self->i_maskindex)) {
        const SInstanceBox& box = self->GetBoundingBox();
        const double x = self->i_x, y = self->i_y;
        // The limits apply to the instance's position, not to its box, so each is shifted by the
        // distance between the two. With x 100, a box from 92 to 108 and a room 640 wide, the
        // position may range from 8 to 632, which keeps the box inside the room. Without a sprite
        // or mask the whole room is allowed.
        xmin = std::llround(x - box.left);
        xmax = std::llround(Game().room->m_width + x - box.right);
        ymin = std::llround(y - box.top);
        ymax = std::llround(Game().room->m_height + y - box.bottom);
    }
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const double cx = RandomPlace(xmin, xmax, hsnap);
        const double cy = RandomPlace(ymin, ymax, vsnap);
        // The test uses the same float values that SetPosition receives, so the place checked is
        // exactly the place taken.
        if (Command_PlaceFree(self, float(cx), float(cy))) {
            self->SetPosition(float(cx), float(cy));
            return;
        }
    }
}

WF_BUILTIN(F_MoveRandom) {
    Answer(result, 0);
    // No check of self is needed here, since Game_MoveRandom returns at once for a null instance
    // or when there is no room.
    Game_MoveRandom(AsGameInstance(self), Int(argc, args, 0), Int(argc, args, 1), 100);
}

WF_BUILTIN(F_MoveContact) {
    NEEDS_SELF
    const float direction = F(argc, args, 0);
    // The current position decides the action: an instance standing free is moved until contact,
    // while one that already overlaps something is moved out of it, with the same direction in
    // both cases.
    if (Command_PlaceFree(AsGameInstance(self), AsGameInstance(self)->i_x, AsGameInstance(self)->i_y))
        Command_MoveContact(AsGameInstance(self), direction, -1, false);
    else
        Command_MoveOutside(AsGameInstance(self), direction, -1, false);
}

WF_BUILTIN(F_MoveWrap) {
    NEEDS_SELF
    if (Game().room == nullptr) return;
    const double margin = Real(argc, args, 2);
    // Shifts a coordinate by one span of size + 2 * margin once it is past the margin. With size
    // 640 and margin 16, -20 becomes 652 and 660 becomes -12. A value raised by the first test
    // ends below size + margin, so the second test does not send it back. Only one span is applied
    // per call, however far out the value is.
    auto wrap = [margin](double v, double size) {
        if (v < -margin) v = v + size + 2 * margin;
        if (v > size + margin) v = v - size - 2 * margin;
        return float(v);
    };
    if (Arg_FlagAtLeast(argc, args, 0))
        AsGameInstance(self)->SetPosition(wrap(AsGameInstance(self)->i_x, Game().room->m_width),
                                          AsGameInstance(self)->i_y);
    // The x is read again here rather than saved earlier, so a horizontal wrap made just above is
    // kept when both flags are set.
    if (Arg_FlagAtLeast(argc, args, 1))
        AsGameInstance(self)->SetPosition(AsGameInstance(self)->i_x,
                                          wrap(AsGameInstance(self)->i_y, Game().room->m_height));
}

WF_BUILTIN(F_MotionSet) {
    NEEDS_SELF
    AsGameInstance(self)->SetDirection(F(argc, args, 0));
    AsGameInstance(self)->SetSpeed(F(argc, args, 1));
}

WF_BUILTIN(F_MotionAdd) {
    NEEDS_SELF
    AsGameInstance(self)->AddMotion(F(argc, args, 0), F(argc, args, 1));
}

// ---- steps and paths toward a goal ----

WF_BUILTIN(F_MpLinearStep) {
    NEEDS_SELF
    Answer(result, Motion_LinearStep(AsGameInstance(self), Real(argc, args, 0), Real(argc, args, 1),
                                     Real(argc, args, 2), kSelectAll, Arg_FlagAtLeast(argc, args, 3)));
}
// In the object variants the fourth argument names what to avoid, so there is no check-all flag to
// read and true is passed in its place. The plain variants do the reverse: they pass kSelectAll
// and take the flag from that argument.
WF_BUILTIN(F_MpLinearStepObject) {
    NEEDS_SELF
    Answer(result, Motion_LinearStep(AsGameInstance(self), Real(argc, args, 0), Real(argc, args, 1),
                                     Real(argc, args, 2), Int(argc, args, 3), true));
}
WF_BUILTIN(F_MpPotentialStep) {
    NEEDS_SELF
    Answer(result, Motion_PotentialStep(AsGameInstance(self), Real(argc, args, 0), Real(argc, args, 1),
                                        Real(argc, args, 2), kSelectAll, Arg_FlagAtLeast(argc, args, 3)));
}
WF_BUILTIN(F_MpPotentialStepObject) {
    NEEDS_SELF
    Answer(result, Motion_PotentialStep(AsGameInstance(self), Real(argc, args, 0), Real(argc, args, 1),
                                        Real(argc, args, 2), Int(argc, args, 3), true));
}
WF_BUILTIN(F_MpPotentialSettings) {
    Answer(result, 0);
    Motion_PotentialSettings(Real(argc, args, 0), Real(argc, args, 1), Real(argc, args, 2),
                             Arg_FlagAtLeast(argc, args, 3));
}

namespace {

// The path builtins: the path first, the goal, the step size, then (for the
// potential ones) the factor, and last the check-all flag or the object.
void LinearPath(SValue* result, CGameInstance* self, int argc, SValue* args, bool object) {
    // The 0 stands for every early exit and is replaced only once the planner has run. self is
    // tested before the path is looked up, so a call without an instance does not report a missing
    // path.
    Answer(result, 0);
    if (self == nullptr) return;
    CPath* path = TargetPath(Int(argc, args, 0));
    if (path == nullptr) return;
    // Argument 4 has two meanings: the object to avoid when `object` is set, otherwise the
    // check-all flag. The || stops an object index from being read as a flag.
    const int32_t avoid = object ? Int(argc, args, 4) : kSelectAll;
    const bool all = object || Arg_FlagAtLeast(argc, args, 4);
    Answer(result,
           Motion_LinearPath(self, path, Real(argc, args, 1), Real(argc, args, 2), Real(argc, args, 3), avoid, all));
}

void PotentialPath(SValue* result, CGameInstance* self, int argc, SValue* args, bool object) {
    Answer(result, 0);
    if (self == nullptr) return;
    CPath* path = TargetPath(Int(argc, args, 0));
    if (path == nullptr) return;
    // The factor takes position 4, so the object or flag sits one place later than in LinearPath.
    const int32_t avoid = object ? Int(argc, args, 5) : kSelectAll;
    const bool all = object || Arg_FlagAtLeast(argc, args, 5);
    Answer(result, Motion_PotentialPath(self, path, Real(argc, args, 1), Real(argc, args, 2), Real(argc, args, 3),
                                        Real(argc, args, 4), avoid, all));
}

}  // namespace

WF_BUILTIN(F_MpLinearPath) { LinearPath(result, AsGameInstance(self), argc, args, false); }
WF_BUILTIN(F_MpLinearPathObject) { LinearPath(result, AsGameInstance(self), argc, args, true); }
WF_BUILTIN(F_MpPotentialPath) { PotentialPath(result, AsGameInstance(self), argc, args, false); }
WF_BUILTIN(F_MpPotentialPathObject) { PotentialPath(result, AsGameInstance(self), argc, args, true); }

// ---- grids ----

WF_BUILTIN(F_MpGridCreate) {
    Answer(result, Motion_GridCreate(Int(argc, args, 0), Int(argc, args, 1), Int(argc, args, 2), Int(argc, args, 3),
                                     Int(argc, args, 4), Int(argc, args, 5)));
}
WF_BUILTIN(F_MpGridDestroy) {
    Answer(result, 0);
    Motion_GridDestroy(Int(argc, args, 0));
}
WF_BUILTIN(F_MpGridClearAll) {
    Answer(result, 0);
    Motion_GridClearAll(Int(argc, args, 0));
}
WF_BUILTIN(F_MpGridClearCell) {
    Answer(result, 0);
    Motion_GridClearCell(Int(argc, args, 0), Int(argc, args, 1), Int(argc, args, 2));
}
WF_BUILTIN(F_MpGridAddCell) {
    Answer(result, 0);
    Motion_GridAddCell(Int(argc, args, 0), Int(argc, args, 1), Int(argc, args, 2));
}
WF_BUILTIN(F_MpGridGetCell) {
    Answer(result, Motion_GridGetCell(Int(argc, args, 0), Int(argc, args, 1), Int(argc, args, 2)));
}
WF_BUILTIN(F_MpGridClearRectangle) {
    Answer(result, 0);
    Motion_GridClearRectangle(Int(argc, args, 0), Int(argc, args, 1), Int(argc, args, 2), Int(argc, args, 3),
                              Int(argc, args, 4));
}
WF_BUILTIN(F_MpGridAddRectangle) {
    Answer(result, 0);
    Motion_GridAddRectangle(Int(argc, args, 0), Int(argc, args, 1), Int(argc, args, 2), Int(argc, args, 3),
                            Int(argc, args, 4));
}

// Self (-1), other (-2), every instance of the room's active list (-3), one
// live instance by id, or every instance of an object with its children.
WF_BUILTIN(F_MpGridAddInstances) {
    Answer(result, 0);
    const int32_t selection = Int(argc, args, 1);
    const bool precise = Arg_FlagAtLeast(argc, args, 2);
    // Self and other are single instances already at hand, so they are handled before any lookup
    // by list, id or object.
    if (selection == -1 || selection == -2) {
        Motion_GridAddInstance(Int(argc, args, 0), selection == -1 ? AsGameInstance(self) : AsGameInstance(other),
                               precise);
        return;
    }
    const int32_t grid = Arg_Trunc(argc, args, 0);
    // Leaves before any instance is walked when the grid does not exist.
    if (Motion_GetGrid(grid) == nullptr) return;
    if (selection == kSelectAll) {
        if (Game().room == nullptr) return;
        for (CGameInstance* i = Game().room->m_Active.first; i != nullptr; i = i->i_next)
            Motion_GridAddInstance(grid, i, precise);
    } else if (selection > 99999) {
        CGameInstance* i = Instance_Find(selection);
        // An id may belong to an instance that is gone or not active, and neither is added to the
        // grid.
        if (i != nullptr && i->IsActive()) Motion_GridAddInstance(grid, i, precise);
    } else if (const CObjectType* object = Object_Get(selection)) {
        for (int n = 0; n < object->m_Instances.count; ++n)
            Motion_GridAddInstance(grid, object->m_Instances.items[n], precise);
    }
}

WF_BUILTIN(F_MpGridPath) {
    Answer(result, 0);
    // Here the path is the second argument, after the grid. A missing path is reported and leaves
    // the answer at 0 without the planner being called.
    CPath* path = TargetPath(Int(argc, args, 1));
    if (path == nullptr) return;
    Answer(result, Motion_GridPath(Int(argc, args, 0), path, Int(argc, args, 2), Int(argc, args, 3), Int(argc, args, 4),
                                   Int(argc, args, 5), Arg_FlagAtLeast(argc, args, 6)));
}
WF_BUILTIN(F_MpGridDraw) {
    Answer(result, 0);
    Motion_GridDraw(Int(argc, args, 0));
}
WF_BUILTIN(F_MpGridToDSGrid) {
    Answer(result, 0);
    Motion_GridToDSGrid(Int(argc, args, 0), Int(argc, args, 1));
}
