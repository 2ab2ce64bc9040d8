// The room-definition routines of the "Resource.." group. They change the
// definitions from which rooms are made when entered; a room being played
// changes only when it is entered again. Every setter does nothing for a
// missing room.
#include "builtins/resources/Function_AssetResource.h"

#include <algorithm>
#include <cmath>

#include "gamedata/Background_Main.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "world/rooms/Room_Main.h"
#include "world/rooms/World_Room.h"

namespace {

// Reads script arguments by position, with the room index first where a room is edited, and writes
// the values into the stored CGameRoom. Simple setters convert their value and hand a small lambda
// to EditRoom, which drops it when Room_Get finds no room. The background and view setters look
// the room up themselves because they must also check a slot number. Setters leave the result
// untouched, while routines that add something answer its number, or a negative one on failure.
CGameRoom* RoomArg(int argc, const SValue* args) { return Room_Get(Arg_Round(argc, args, 0)); }
float FloatArg(int argc, const SValue* args, int i) { return float(Arg_Real(argc, args, i)); }

// Runs the edit at most once and before returning, so a lambda may capture a pointer to argument
// text without outliving it. A missing room is skipped without a report.
template <typename Edit>
void EditRoom(int argc, const SValue* args, Edit edit) {
    if (CGameRoom* room = RoomArg(argc, args)) edit(*room);
}

// A stored tile with the blend colour word (white under the alpha byte);
// the background is checked before the room.
void AddTile(SValue* result, int argc, const SValue* args, float xscale, float yscale, uint32_t colour) {
    *result = SValue_Real(-1);
    // The result is already -1 here, so both early exits answer -1. A missing background is
    // reported, while a missing room is passed over in silence.
    if (!Background_Exists(Arg_Round(argc, args, 1))) {
        Code_ReportRuntimeError("Background does not exist.", false);
        return;
    }
    CGameRoom* room = RoomArg(argc, args);
    if (room == nullptr) return;
    // Script arguments 1 to 8 land in v[0] to v[7], so v[0] is the background just checked. Scales
    // and colour come in as parameters because the plain form has no arguments for them.
    int32_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = Arg_Round(argc, args, i + 1);
    *result = SValue_Real(room->AddTileRecord(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], xscale, yscale, colour));
}

}  // namespace

WF_BUILTIN(F_RoomExists) { *result = SValue_Real(RoomArg(argc, args) != nullptr ? 1 : 0); }
WF_BUILTIN(F_RoomGetName) { SValue_SetString(result, Room_GetName(Arg_Round(argc, args, 0))); }

WF_BUILTIN(F_RoomSetWidth) {
    const int32_t width = Arg_Round(argc, args, 1);
    EditRoom(argc, args, [width](CGameRoom& r) { r.m_width = width; });
}
WF_BUILTIN(F_RoomSetHeight) {
    const int32_t height = Arg_Round(argc, args, 1);
    EditRoom(argc, args, [height](CGameRoom& r) { r.m_height = height; });
}
WF_BUILTIN(F_RoomSetCaption) {
    const char* caption = Arg_Text(argc, args, 1);
    EditRoom(argc, args, [caption](CGameRoom& r) { r.m_caption = caption; });
}
WF_BUILTIN(F_RoomSetPersistent) {
    const bool persistent = Arg_FlagAtLeast(argc, args, 1);
    EditRoom(argc, args, [persistent](CGameRoom& r) { r.m_persistent = persistent; });
}
WF_BUILTIN(F_RoomSetCode) {
    // Anything but a string becomes null here, so a number is never taken as code text.
    const char* text = Arg_IsString(argc, args, 1) ? Arg_Text(argc, args, 1) : nullptr;
    EditRoom(argc, args, [text](CGameRoom& r) { Room_SetCreationCode(&r, text); });
}
WF_BUILTIN(F_RoomSetBackgroundColour) {
    const int32_t colour = Arg_Round(argc, args, 1);
    const bool show = Arg_FlagAtLeast(argc, args, 2);
    EditRoom(argc, args, [=](CGameRoom& r) {
        r.m_colour = colour;
        r.m_showColour = show;
    });
}

// Background slot 0..7 (others ignored), drawn unscaled.
WF_BUILTIN(F_RoomSetBackground) {
    const int slot = Arg_Round(argc, args, 1);
    CGameRoom* room = RoomArg(argc, args);
    // The test must come before the reference below is formed, since a slot outside the array
    // would write past it. With eight slots, 7 passes and 8 or -1 returns with nothing changed.
    if (room == nullptr || slot < 0 || slot >= kRoomBackgroundCount) return;
    SRoomBackground& b = room->m_backgrounds[slot];
    b.visible = Arg_FlagAtLeast(argc, args, 2);
    b.foreground = Arg_FlagAtLeast(argc, args, 3);
    b.index = Arg_Round(argc, args, 4);
    b.x = FloatArg(argc, args, 5);
    b.y = FloatArg(argc, args, 6);
    b.htiled = Arg_FlagAtLeast(argc, args, 7);
    b.vtiled = Arg_FlagAtLeast(argc, args, 8);
    b.hspeed = FloatArg(argc, args, 9);
    b.vspeed = FloatArg(argc, args, 10);
    b.alpha = FloatArg(argc, args, 11);
    // There are no scale arguments, so both are reset; otherwise a scale already in the slot would
    // go on applying to the new background.
    b.xscale = b.yscale = 1;
}

// View slot 0..7 (others ignored); the view rectangle holds whole numbers.
WF_BUILTIN(F_RoomSetView) {
    const int slot = Arg_Round(argc, args, 1);
    CGameRoom* room = RoomArg(argc, args);
    // Slots are bounded as in the background setter, but against the view count.
    if (room == nullptr || slot < 0 || slot >= kRoomViewCount) return;
    SRoomView& v = room->m_views[slot];
    v.visible = Arg_FlagAtLeast(argc, args, 2);
    // Rounded first and only then widened to float, so 10.6 is stored as 11.0. The port, border
    // and speed fields below take the rounded integer directly.
    v.x = float(Arg_Round(argc, args, 3));
    v.y = float(Arg_Round(argc, args, 4));
    v.width = float(Arg_Round(argc, args, 5));
    v.height = float(Arg_Round(argc, args, 6));
    v.portX = Arg_Round(argc, args, 7);
    v.portY = Arg_Round(argc, args, 8);
    v.portWidth = Arg_Round(argc, args, 9);
    v.portHeight = Arg_Round(argc, args, 10);
    v.hborder = Arg_Round(argc, args, 11);
    v.vborder = Arg_Round(argc, args, 12);
    v.hspeed = Arg_Round(argc, args, 13);
    v.vspeed = Arg_Round(argc, args, 14);
    v.object = Arg_Round(argc, args, 15);
}

WF_BUILTIN(F_RoomSetViewEnabled) {
    const bool enabled = Arg_FlagAtLeast(argc, args, 1);
    EditRoom(argc, args, [enabled](CGameRoom& r) { r.m_enableViews = enabled; });
}

WF_BUILTIN(F_RoomAdd) { *result = SValue_Real(Room_Add()); }

WF_BUILTIN(F_RoomDuplicate) {
    const int copy = Room_Duplicate(Arg_Round(argc, args, 0));
    // A negative number marks a failed copy; it is reported and then still answered, so a script
    // can test for it.
    if (copy < 0) Code_ReportRuntimeError("Trying to duplicate non-existing room.", false);
    *result = SValue_Real(copy);
}

WF_BUILTIN(F_RoomAssign) {
    // Nothing is answered either way; failure shows only in the report.
    if (!Room_Assign(Arg_Round(argc, args, 0), Arg_Round(argc, args, 1)))
        Code_ReportRuntimeError("Error assigning a room.", false);
}

// A stored instance of the object, made when the room is entered; its id.
WF_BUILTIN(F_RoomInstanceAdd) {
    // Room and object numbers are truncated here, not rounded as in the other routines: 2.7 means
    // room 2 here but room 3 for RoomArg. The position keeps its fraction.
    CGameRoom* room = Room_Get(Arg_Trunc(argc, args, 0));
    *result = SValue_Real(room != nullptr ? room->AddInstanceRecord(FloatArg(argc, args, 1), FloatArg(argc, args, 2),
                                                                    Arg_Trunc(argc, args, 3))
                                          : -1);
}
// The room's stored instances are dropped: entering it makes none of them.
WF_BUILTIN(F_RoomInstanceClear) {
    EditRoom(argc, args, [](CGameRoom& r) { r.ClearInstanceRecords(); });
}

// Unscaled, with all four colour bytes full: an opaque tile with no tint.
WF_BUILTIN(F_RoomTileAdd) { AddTile(result, argc, args, 1, 1, 0xFFFFFFFFu); }
WF_BUILTIN(F_RoomTileAddExt) {
    const double given = Arg_Real(argc, args, 11);
    // Clamping comes before the cast below, because converting a negative, oversized or NaN double
    // to an unsigned integer is undefined. The test is written as given > 0 since a comparison
    // with NaN is false and so falls to 0.
    const double alpha = given > 0 ? std::min(given, 1.0) : 0.0;  // NaN too is transparent
    // The fraction is cut off: alpha 0.5 gives 127.5, then 127 (0x7F), and the word 0x7FFFFFFF.
    // Alpha 1 gives 255 and the same word as the plain form.
    const uint32_t colour = (uint32_t(alpha * 255) << 24) | 0xFFFFFFu;
    AddTile(result, argc, args, FloatArg(argc, args, 9), FloatArg(argc, args, 10), colour);
}
WF_BUILTIN(F_RoomTileClear) {
    // Drops the stored tiles only; the room's stored instances have their own clear routine.
    EditRoom(argc, args, [](CGameRoom& r) { r.ClearTileRecords(); });
}
