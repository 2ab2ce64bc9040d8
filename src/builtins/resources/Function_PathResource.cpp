// The path routines of the "Resource.." group. Paths are named by their
// index, rounded; the getters answer -1 for a missing path and the editors
// then do nothing, both without a message. Every edit ends in the path
// computing its points and length again (CPath does that itself).
#include "builtins/resources/Function_PathResource.h"

#include "gamedata/Path_Class.h"
#include "gamedata/Path_Main.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

namespace {

CPath* PathArg(int argc, const SValue* args) { return Path_Get(Arg_Round(argc, args, 0)); }
float FloatArg(int argc, const SValue* args, int i) { return float(Arg_Real(argc, args, i)); }

// A query of the path's own settings; -1 for a missing path.
template <typename Query>
void AnswerPath(SValue* result, int argc, const SValue* args, Query query) {
    const CPath* path = PathArg(argc, args);
    *result = SValue_Real(path != nullptr ? double(query(*path)) : -1.0);
}

// An edit of the path; nothing for a missing one.
template <typename Edit>
void EditPath(int argc, const SValue* args, Edit edit) {
    if (CPath* path = PathArg(argc, args)) edit(*path);
}

}  // namespace

WF_BUILTIN(F_PathExists) { *result = SValue_Real(PathArg(argc, args) != nullptr ? 1 : 0); }
WF_BUILTIN(F_PathGetName) { SValue_SetString(result, Path_GetName(Arg_Round(argc, args, 0))); }

WF_BUILTIN(F_PathGetLength) {
    AnswerPath(result, argc, args, [](const CPath& p) { return p.GetLength(); });
}
WF_BUILTIN(F_PathGetKind) {
    AnswerPath(result, argc, args, [](const CPath& p) { return p.GetKind(); });
}
WF_BUILTIN(F_PathGetClosed) {
    AnswerPath(result, argc, args, [](const CPath& p) { return p.GetClosed() ? 1 : 0; });
}
WF_BUILTIN(F_PathGetPrecision) {
    AnswerPath(result, argc, args, [](const CPath& p) { return p.GetPrecision(); });
}
WF_BUILTIN(F_PathGetNumber) {
    AnswerPath(result, argc, args, [](const CPath& p) { return p.GetPointCount(); });
}

// Control point n (0 for an index outside the points).
WF_BUILTIN(F_PathGetPointX) {
    const int n = Arg_Round(argc, args, 1);
    AnswerPath(result, argc, args, [n](const CPath& p) { return p.GetPoint(n).x; });
}
WF_BUILTIN(F_PathGetPointY) {
    const int n = Arg_Round(argc, args, 1);
    AnswerPath(result, argc, args, [n](const CPath& p) { return p.GetPoint(n).y; });
}
WF_BUILTIN(F_PathGetPointSpeed) {
    const int n = Arg_Round(argc, args, 1);
    AnswerPath(result, argc, args, [n](const CPath& p) { return p.GetPoint(n).speed; });
}

// The place and speed at a fraction of the length.
WF_BUILTIN(F_PathGetX) {
    const float t = FloatArg(argc, args, 1);
    AnswerPath(result, argc, args, [t](const CPath& p) { return p.GetX(t); });
}
WF_BUILTIN(F_PathGetY) {
    const float t = FloatArg(argc, args, 1);
    AnswerPath(result, argc, args, [t](const CPath& p) { return p.GetY(t); });
}
WF_BUILTIN(F_PathGetSpeed) {
    const float t = FloatArg(argc, args, 1);
    AnswerPath(result, argc, args, [t](const CPath& p) { return p.GetSpeed(t); });
}

WF_BUILTIN(F_PathSetKind) {
    const int32_t kind = Arg_Round(argc, args, 1);
    EditPath(argc, args, [kind](CPath& p) { p.SetKind(kind == PATH_SMOOTH ? PATH_SMOOTH : PATH_STRAIGHT); });
}
WF_BUILTIN(F_PathSetClosed) {
    const bool closed = Arg_FlagAtLeast(argc, args, 1);
    EditPath(argc, args, [closed](CPath& p) { p.SetClosed(closed); });
}
WF_BUILTIN(F_PathSetPrecision) {
    const int32_t precision = Arg_Round(argc, args, 1);
    EditPath(argc, args, [precision](CPath& p) { p.SetPrecision(precision); });
}

WF_BUILTIN(F_PathAdd) { *result = SValue_Real(Path_Add()); }

WF_BUILTIN(F_PathDuplicate) {
    const int copy = Path_Duplicate(Arg_Round(argc, args, 0));
    if (copy < 0) Code_ReportRuntimeError("Trying to duplicate non-existing path.", false);
    *result = SValue_Real(copy);
}

WF_BUILTIN(F_PathAssign) {
    if (!Path_Assign(Arg_Round(argc, args, 0), Arg_Round(argc, args, 1)))
        Code_ReportRuntimeError("Error assigning a path.", false);
}

WF_BUILTIN(F_PathAppend) {
    CPath* path = PathArg(argc, args);
    const CPath* source = Path_Get(Arg_Round(argc, args, 1));
    if (path == nullptr) {
        Code_ReportRuntimeError("Appending to non-existing path.", false);
    } else if (source == nullptr) {
        Code_ReportRuntimeError("Appending a non-existing path.", false);
    } else {
        path->Append(source);
    }
}

WF_BUILTIN(F_PathDelete) {
    const bool deleted = Path_Delete(Arg_Round(argc, args, 0));
    if (!deleted) Code_ReportRuntimeError("Trying to delete non-existing path.", false);
    *result = SValue_Real(deleted ? 1 : 0);
}

// Control points. An index outside the allowed range leaves the path as it is.
WF_BUILTIN(F_PathAddPoint) {
    const float x = FloatArg(argc, args, 1), y = FloatArg(argc, args, 2), speed = FloatArg(argc, args, 3);
    EditPath(argc, args, [=](CPath& p) { p.AddPoint(x, y, speed); });
}
WF_BUILTIN(F_PathInsertPoint) {
    const int n = Arg_Round(argc, args, 1);
    const float x = FloatArg(argc, args, 2), y = FloatArg(argc, args, 3), speed = FloatArg(argc, args, 4);
    EditPath(argc, args, [=](CPath& p) { p.InsertPoint(n, x, y, speed); });
}
WF_BUILTIN(F_PathChangePoint) {
    const int n = Arg_Round(argc, args, 1);
    const float x = FloatArg(argc, args, 2), y = FloatArg(argc, args, 3), speed = FloatArg(argc, args, 4);
    EditPath(argc, args, [=](CPath& p) { p.ChangePoint(n, x, y, speed); });
}
WF_BUILTIN(F_PathDeletePoint) {
    const int n = Arg_Round(argc, args, 1);
    EditPath(argc, args, [n](CPath& p) { p.DeletePoint(n); });
}
WF_BUILTIN(F_PathClearPoints) {
    EditPath(argc, args, [](CPath& p) { p.Clear(); });
}

// Whole-path transforms (all but the shift about the centre of the points).
WF_BUILTIN(F_PathReverse) {
    EditPath(argc, args, [](CPath& p) { p.Reverse(); });
}
WF_BUILTIN(F_PathMirror) {
    EditPath(argc, args, [](CPath& p) { p.Mirror(); });
}
WF_BUILTIN(F_PathFlip) {
    EditPath(argc, args, [](CPath& p) { p.Flip(); });
}
WF_BUILTIN(F_PathRotate) {
    const float degrees = FloatArg(argc, args, 1);
    EditPath(argc, args, [degrees](CPath& p) { p.Rotate(degrees); });
}
WF_BUILTIN(F_PathRescale) {
    const float sx = FloatArg(argc, args, 1), sy = FloatArg(argc, args, 2);
    EditPath(argc, args, [=](CPath& p) { p.Rescale(sx, sy); });
}
WF_BUILTIN(F_PathShift) {
    const float dx = FloatArg(argc, args, 1), dy = FloatArg(argc, args, 2);
    EditPath(argc, args, [=](CPath& p) { p.Shift(dx, dy); });
}
