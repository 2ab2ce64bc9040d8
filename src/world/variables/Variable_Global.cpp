// The global group of the builtin variables: the variables that ignore the
// instance they are reached through (the run state, the current room with
// its backgrounds and views, input, the clock, the running script's
// arguments, the current event and the error state), in registration order.
#include <cstring>
#include <ctime>
#include <string>
#include <type_traits>
#include <utility>

#include "foundation/Console.h"
#include "foundation/Date.h"
#include "foundation/File_TempFolder.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Timing.h"
#include "gamedata/Background_Main.h"
#include "gamedata/GameData_File.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Error.h"
#include "script/VM_Exec.h"
#include "script/VM_Machine.h"
#include "value/SValueArray.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/input/IO_Main.h"
#include "world/input/IO_Variables.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Game.h"
#include "world/run/Main_Entry.h"
#include "world/run/Run_State.h"
#include "world/variables/Variable_BuiltIn.h"
#include "world/variables/Variable_Conventions.h"
#include "world/variables/Variable_OS.h"

using namespace var;

namespace {

// ---- Arguments of the running script

// The slots live in the current machine (script/VM_Machine.h); without one
// no script runs: reads give real 0 and writes go nowhere.
SValue* ArgumentSlot(int slot) {
    // Callers must pass a slot from 0 to 15, as no range is checked here. SetArgument folds its
    // index into that range first, and SetArgumentN passes a template constant. For example,
    // writing slot 5 while argumentsUsed is 3 raises it to 6; writing slot 1 leaves it at 3.
    CVirtualMachine* vm = g_pVM;
    if (vm == nullptr) return nullptr;
    // A slot past the ones the running code counts as used is counted from
    // now on, so that the next script call saves and clears it.
    if (slot >= vm->argumentsUsed) vm->argumentsUsed = slot + 1;
    return &vm->arguments[slot];
}

// The 0 without a machine matters to GetArgument: its range test then fails for whatever index is
// asked, before the machine is dereferenced.
int32_t ArgumentCount() { return g_pVM != nullptr ? g_pVM->argumentCount : 0; }

// Reading argument[i] is checked against the number of arguments the script was given, unlike
// argument0 to argument15, which read their slot without that check.
bool GetArgument(CInstance*, int index, SValue* result) {
    // With 3 arguments, indices 0 to 2 pass and 3 is reported. The test against 16 keeps the read
    // inside the slots whatever the count says.
    if (index < 0 || index >= ArgumentCount() || index >= 16) {
        Code_ReportRuntimeError("illegal access of argument, argument is not provided to script", true);
        // The access counts as handled once the error is reported; the result is left as the
        // caller set it.
        return true;
    }
    SValue_Copy(result, &g_pVM->arguments[index]);
    return true;
}
// Writing is not limited by the argument count, so a script may use a slot it was not given as a
// scratch variable.
bool SetArgument(CInstance*, int index, const SValue* value) {
    // An index outside 0 to 15 falls back to slot 0: argument[20] = 5 writes argument0.
    SValue* slot = ArgumentSlot(index >= 0 && index < 16 ? index : 0);
    if (slot == nullptr) return true;
    // The slot may hold a string or an array, so its old value is released before the copy
    // overwrites it.
    SValue_Free(slot);
    SValue_Copy(slot, value);
    return true;
}

// argument0 ... argument15: the slot itself, or an element of the array it holds.
template <int N>
bool GetArgumentN(CInstance*, int index, SValue* result) {
    // A read does not go through ArgumentSlot and so leaves argumentsUsed alone; it is writes that
    // extend the slots in use.
    if (g_pVM == nullptr) return true;
    return SValue_GetElement(result, &g_pVM->arguments[N], index);
}
// The index picks an element of the array held by the slot, while the slot itself is fixed by N.
// The write goes through ArgumentSlot, so it also counts the slot as used.
template <int N>
bool SetArgumentN(CInstance*, int index, const SValue* value) {
    if (SValue* slot = ArgumentSlot(N)) SValue_SetElement(slot, value, index);
    return true;
}
// The fold over the comma operator runs left to right, which gives argument0 to argument15
// consecutive ids in numeric order.
template <int... N>
void AddArguments(std::integer_sequence<int, N...>) {
    (Variable_BuiltIn_Add(("argument" + std::to_string(N)).c_str(), GetArgumentN<N>, SetArgumentN<N>), ...);
}

// ---- Run state

// A change of room, as room_goto asks for it.
bool GotoRoom(CInstance*, int, const SValue* value) {
    // Rounding is to even on halves, so 2.5 asks for room 2. A value that is not a number reads as
    // 0 and asks for room 0.
    const int32_t room = Round(value);
    // Cleared before the room is checked, so the transition kind is 0 whether or not the change is
    // accepted.
    Game().run.transitionKind = 0;
    if (!Room_Exists(room)) {
        const std::string message = "Unexisting room number: " + std::to_string(room);
        // An unknown room ends the game: the quit request is recorded before the error is
        // reported, so it already stands when the report is made.
        Game_SetRoomChange(ROOM_CHANGE_QUIT);
        Code_ReportRuntimeError(message.c_str(), true);
        return true;
    }
    // This records a request. The routine does not itself write currentRoomIndex, the value that
    // reading the room variable returns.
    Game_SetRoomChange(room);
    return true;
}

// The assigned value is not looked at: whatever is written, the kind ends up as 0.
bool SetTransitionKind(CInstance*, int, const SValue*) {
    DebugConsole->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    Game().run.transitionKind = 0;
    return true;
}

// Lives are whole numbers, so 2.5 becomes 2. The write goes through Run_SetLives instead of
// storing the field here, as score does.
bool SetLives(CInstance*, int, const SValue* value) {
    Run_SetLives(Round(value));
    return true;
}
// Health stays a real number and is not rounded, unlike lives and score.
bool SetHealth(CInstance*, int, const SValue* value) {
    Run_SetHealth(Real(value));
    return true;
}

// Takes the address of the caption pointer, so that one routine serves the three captions and
// Run_SetCaption can replace the text held there. A value that is not a string arrives as null.
bool SetCaption(char** caption, const SValue* value) {
    Run_SetCaption(caption, Text(value));
    return true;
}

bool GetTempDirectory(CInstance*, int, SValue* result) {
    char* folder = File_GetTempDirectory();
    PutText(result, folder);
    // The folder text belongs to this routine. It can be released only after PutText has made its
    // copy.
    MEM_FREE(folder);
    return true;
}

bool GetProgramDirectory(CInstance*, int, SValue* result) {
    std::string exe = Main_GetExePath();
    // Both separators are accepted, and the last one is cut off with the file name:
    // /games/demo/run gives /games/demo. A path with no separator gives the empty string instead
    // of the bare file name.
    const size_t cut = exe.find_last_of("/\\");
    exe = cut == std::string::npos ? std::string() : exe.substr(0, cut);
    return PutText(result, exe.c_str());
}

bool GetInstanceId(CInstance*, int index, SValue* result) {
    // The index counts through the active instances of the room, and the run's allVisits is handed
    // on to the lookup. With no room, or nothing at that index, the variable reads -4.
    const CGameInstance* i = Game().room != nullptr ? Game().room->m_Active.At(index, Game().run.allVisits) : nullptr;
    return Put(result, i != nullptr ? i->i_id : -4);
}

// ---- The current room: without a room, reads give 0 and writes are dropped.

template <typename F>
bool ReadRoom(SValue* result, F read) {
    // Keeps the null test for the room in one place, so the row lambdas can take a reference. The
    // cast to double lets fields of type bool and integer share this path.
    return Put(result, Game().room != nullptr ? double(read(*Game().room)) : 0.0);
}
// Returns true even when the write is dropped, so assigning a room variable without a room is not
// treated as a failed access.
template <typename F>
bool WriteRoom(F write) {
    if (Game().room != nullptr) write(*Game().room);
    return true;
}

bool SetRoomSpeed(CInstance*, int, const SValue* value) {
    // The speed is checked after rounding, halves to even: 0.5 becomes 0 and is refused, 0.6
    // becomes 1 and is accepted. A value that is not a number reads as 0 and is refused too.
    const int32_t speed = Round(value);
    // Tested before the room is looked at, so a bad speed is reported even when no room runs.
    if (speed < 1) {
        Code_ReportRuntimeError("Trying to set the room speed to a value <= 0.", false);
        // This is the one setter in this file that fails; the others return true even when they
        // ignore the value. The old speed stays in force.
        return false;
    }
    if (Game().room != nullptr) Game().room->m_speed = speed;
    return true;
}

// Background and view slots.
SRoomBackground* Background(int index) {
    // Slot maps an index outside 0 to 7 to slot 0, so background_x[9] means background_x[0]. The
    // pointer leads into the current room and is meant for use at once, not for keeping across a
    // room change.
    return Game().room != nullptr ? &Game().room->m_backgrounds[Slot(index)] : nullptr;
}
// Follows the same rule as Background: null without a room, and slot 0 for an index out of range.
SRoomView* View(int index) { return Game().room != nullptr ? &Game().room->m_views[Slot(index)] : nullptr; }

// Field is a pointer to a member of the slot, so one template yields a getter for each numeric or
// flag field named in the table below.
template <auto Field>
bool GetBackground(CInstance*, int index, SValue* result) {
    const SRoomBackground* b = Background(index);
    return Put(result, b != nullptr ? double(b->*Field) : 0.0);
}
// The conversion follows the declared type of the field, so changing that type in SRoomBackground
// changes how game code's values are stored.
template <auto Field>
bool SetBackground(CInstance*, int index, const SValue* value) {
    if (SRoomBackground* b = Background(index)) {
        using T = std::remove_reference_t<decltype(b->*Field)>;
        // Assigning 2.5 stores 2.5 in a float field, 2 in an integer field and true in a flag. The
        // last branch takes every remaining type, so a field of type double would be rounded as
        // well.
        if constexpr (std::is_same_v<T, bool>)
            b->*Field = Flag(value);
        else if constexpr (std::is_same_v<T, float>)
            b->*Field = Narrow(value);
        else
            b->*Field = Round(value);
    }
    return true;
}
// Works as GetBackground does, on the view slots; flags read as 0 or 1.
template <auto Field>
bool GetView(CInstance*, int index, SValue* result) {
    const SRoomView* v = View(index);
    return Put(result, v != nullptr ? double(v->*Field) : 0.0);
}
// The view twin of SetBackground. It writes the field alone, so nothing else is told here that the
// view has changed.
template <auto Field>
bool SetView(CInstance*, int index, const SValue* value) {
    if (SRoomView* v = View(index)) {
        using T = std::remove_reference_t<decltype(v->*Field)>;
        // The same choice by field type as in SetBackground; the two should stay in step so that
        // views and backgrounds convert values alike.
        if constexpr (std::is_same_v<T, bool>)
            v->*Field = Flag(value);
        else if constexpr (std::is_same_v<T, float>)
            v->*Field = Narrow(value);
        else
            v->*Field = Round(value);
    }
    return true;
}

// The size of a background slot's resource; 0 when it does not exist.
template <bool Width>
bool GetBackgroundSize(CInstance*, int index, SValue* result) {
    // An unused index can name no resource, so both the slot and the resource it refers to are
    // tested before the size is read.
    const SRoomBackground* b = Background(index);
    const CBackground* resource = b != nullptr ? Background_Get(b->index) : nullptr;
    if (resource == nullptr) return Put(result, 0);
    // This is the size of the resource itself; the slot's xscale and yscale are not applied.
    return Put(result, Width ? resource->GetWidth() : resource->GetHeight());
}

// ---- Input

bool SetMouseButton(CInstance*, int, const SValue* value) {
    const int32_t button = Round(value);
    // Buttons 1 to 3 are accepted. Other values, such as 0 or -1, are ignored without an error, so
    // they do not clear the button here.
    if (button >= 1 && button <= 3) IO_SetMouseButton(button, 0);
    return true;
}
// Accepts the same range as SetMouseButton but changes the last button, leaving the current one
// alone.
bool SetMouseLastButton(CInstance*, int, const SValue* value) {
    const int32_t button = Round(value);
    if (button >= 1 && button <= 3) IO_SetLastButton(button, 0);
    return true;
}
bool SetKeyboardKey(CInstance*, int, const SValue* value) {
    const int32_t key = Round(value);
    // Key codes run from 0 to 255; a code outside that range is dropped and the current key stays.
    if (key >= 0 && key < 256) IO_SetKey(key);
    return true;
}
bool SetKeyboardLastChar(CInstance*, int, const SValue* value) {
    const char* text = Text(value);
    // Takes the first byte of the text. An empty string therefore passes its terminator, 0, while
    // a value that is not a string changes nothing.
    if (text != nullptr) IO_SetLastChar(text[0]);
    return true;
}
constexpr int kKeyboardStringMax = 1024;
bool SetKeyboardString(CInstance*, int, const SValue* value) {
    const char* text = Text(value);
    // A value that is not a string clears the keyboard string, unlike keyboard_lastchar, which
    // ignores such a value.
    if (text == nullptr) text = "";
    // The limit is counted in characters and turned into a byte offset, so the cut does not fall
    // inside a character of several bytes.
    const int cut = Text_CharOffset(text, kKeyboardStringMax + 1);
    IO_SetKeyboardString(std::string(text, size_t(cut)).c_str());
    return true;
}

// ---- Clock

template <int Field>
bool GetDate(CInstance*, int, SValue* result) {
    const std::tm t = Date_Now();  // by the zone switch of date_set_timezone
    // A std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. The
    // weekday stays as it is, with 0 for Sunday. Field is a position in this array: its order must
    // match the GetDate rows of kTail.
    const int values[] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
    return Put(result, values[Field]);
}

// ---- Error state

bool SetErrorOccurred(CInstance*, int, const SValue* value) {
    // The test is on the real value, without rounding: 0.5 counts as true here, while Flag would
    // round it to 0 and read it as false.
    Code_SetErrorOccurred(Real(value) >= 0.5);
    return true;
}
bool SetErrorLast(CInstance*, int, const SValue* value) {
    // Passes null when the value is not a string.
    Code_SetLastMessage(Text(value));
    return true;
}

// One builtin variable. A null setter marks it as read-only.
struct SRow {
    const char* name;
    BuiltinVariableGetter get;
    BuiltinVariableSetter set;
};

// clang-format off
// Before the argument slots.
const SRow kHead[] = {
    {"argument_relative", [](CInstance*, int, SValue* r) { return Put(r, Game().actionRelative); }, nullptr},
    {"argument", GetArgument, SetArgument},
};

// The order fixes the ids, so a row put in the middle shifts those after it. background_color and
// background_showcolor must stay next to each other in this order, because
// Variable_BuiltIn_InitGlobal reaches the second one as the first one's id plus 1.
const SRow kRows[] = {
    {"argument_count", [](CInstance*, int, SValue* r) { return Put(r, ArgumentCount()); }, nullptr},
    {"debug_mode", [](CInstance*, int, SValue* r) {
         // Just the lowest bit counts: a header value of 1 gives debug_mode 0, and a value of 2
         // gives 1.
         return Put(r, (GameData().header.debuggerDisabled & 1) != 0 ? 0 : 1); }, nullptr},
    {"pointer_invalid", [](CInstance*, int, SValue* r) {
         *r = SValue_Pointer(reinterpret_cast<void*>(intptr_t(-1)));
         // The pointer and undefined rows store their value directly, since Put would turn it into
         // a real.
         return true; }, nullptr},
    {"pointer_null", [](CInstance*, int, SValue* r) { *r = SValue_Pointer(nullptr); return true; }, nullptr},
    {"undefined", [](CInstance*, int, SValue* r) { *r = SValue_Undefined(); return true; }, nullptr},
    {"room", [](CInstance*, int, SValue* r) { return Put(r, Game().run.currentRoomIndex); }, GotoRoom},
    {"room_first", [](CInstance*, int, SValue* r) { return Put(r, Room_First()); }, nullptr},
    {"room_last", [](CInstance*, int, SValue* r) { return Put(r, Room_Last()); }, nullptr},
    {"transition_kind", [](CInstance*, int, SValue* r) { return Put(r, Game().run.transitionKind); },
         SetTransitionKind},
    {"transition_steps", [](CInstance*, int, SValue* r) { return Put(r, 0); },
         [](CInstance*, int, const SValue*) { return true; }},
    {"score", [](CInstance*, int, SValue* r) { return Put(r, Game().run.score); },
         [](CInstance*, int, const SValue* v) { Game().run.score = Round(v); return true; }},
    {"lives", [](CInstance*, int, SValue* r) { return Put(r, Game().run.lives); }, SetLives},
    {"health", [](CInstance*, int, SValue* r) { return Put(r, Game().run.health); }, SetHealth},
    {"game_id", [](CInstance*, int, SValue* r) { return Put(r, GameData().header.gameId); }, nullptr},
    {"game_guid", [](CInstance*, int, SValue* r) { return PutText(r, ""); }, nullptr},
    {"game_display_name", [](CInstance*, int, SValue* r) {
         return PutText(r, GameData().header.displayName.c_str()); }, nullptr},
    {"game_project_name", [](CInstance*, int, SValue* r) {
         return PutText(r, GameData().header.projectName.c_str()); }, nullptr},
    {"game_save_id", [](CInstance*, int, SValue* r) { return PutText(r, Main_GetSavePrePend().c_str()); },
         nullptr},
    {"working_directory", [](CInstance*, int, SValue* r) {
         return PutText(r, LoadSave_GetWorkingDirectory().c_str()); }, nullptr},
    {"temp_directory", GetTempDirectory, nullptr},
    {"program_directory", GetProgramDirectory, nullptr},
    {"instance_count", [](CInstance*, int, SValue* r) {
         // Counts the active list of the room, the same list that instance_id indexes.
         return Put(r, Game().room != nullptr ? Game().room->m_Active.count : 0); }, nullptr},
    {"instance_id", GetInstanceId, nullptr},
    {"room_width", [](CInstance*, int, SValue* r) { return ReadRoom(r, [](CGameRoom& g) { return g.m_width; }); },
         [](CInstance*, int, const SValue* v) { return WriteRoom([v](CGameRoom& g) { g.m_width = Round(v); }); }},
    {"room_height", [](CInstance*, int, SValue* r) { return ReadRoom(r, [](CGameRoom& g) { return g.m_height; }); },
         [](CInstance*, int, const SValue* v) { return WriteRoom([v](CGameRoom& g) { g.m_height = Round(v); }); }},
    {"room_caption", [](CInstance*, int, SValue* r) {
         return PutText(r, Game().room != nullptr ? Game().room->m_caption.c_str() : ""); },
         [](CInstance*, int, const SValue* v) {
             // Text gives null for a value that is not a string, and assigning null to a
             // std::string is not allowed, so such a value clears the caption.
             return WriteRoom([v](CGameRoom& g) { g.m_caption = Text(v) != nullptr ? Text(v) : ""; }); }},
    {"room_speed", [](CInstance*, int, SValue* r) {
         // Reads the room's own field and gives 0 without a room; Game().RoomSpeed() is not used
         // here.
         return Put(r, Game().room != nullptr ? Game().room->m_speed : 0); }, SetRoomSpeed},
    {"room_persistent", [](CInstance*, int, SValue* r) {
         return ReadRoom(r, [](CGameRoom& g) { return g.m_persistent; }); },
         [](CInstance*, int, const SValue* v) { return WriteRoom([v](CGameRoom& g) { g.m_persistent = Flag(v); }); }},
    {"background_color", [](CInstance*, int, SValue* r) { return ReadRoom(r, [](CGameRoom& g) { return g.m_colour; }); },
         [](CInstance*, int, const SValue* v) { return WriteRoom([v](CGameRoom& g) { g.m_colour = Round(v); }); }},
    {"background_showcolor", [](CInstance*, int, SValue* r) {
         return ReadRoom(r, [](CGameRoom& g) { return g.m_showColour; }); },
         [](CInstance*, int, const SValue* v) { return WriteRoom([v](CGameRoom& g) { g.m_showColour = Flag(v); }); }},
};
// clang-format on

// The two colour variables under their other spelling.
const char* const kColourAliases[] = {"background_colour", "background_showcolour"};

// Expands to two initialisers, the getter and the setter of a row, so both name the same field. A
// read-only slot variable has to be written out in full, as background_width is.
#define BG(field) GetBackground<&SRoomBackground::field>, SetBackground<&SRoomBackground::field>
#define VIEW(field) GetView<&SRoomView::field>, SetView<&SRoomView::field>
// Most of these rows use the array index as a slot number. view_enabled and view_current are
// single values that ignore it.
const SRow kSlots[] = {
    {"background_visible", BG(visible)},
    {"background_foreground", BG(foreground)},
    {"background_index", BG(index)},
    {"background_x", BG(x)},
    {"background_y", BG(y)},
    {"background_width", GetBackgroundSize<true>, nullptr},
    {"background_height", GetBackgroundSize<false>, nullptr},
    {"background_htiled", BG(htiled)},
    {"background_vtiled", BG(vtiled)},
    {"background_xscale", BG(xscale)},
    {"background_yscale", BG(yscale)},
    {"background_hspeed", BG(hspeed)},
    {"background_vspeed", BG(vspeed)},
    {"background_blend", BG(blend)},
    {"background_alpha", BG(alpha)},
    {"view_enabled",
     [](CInstance*, int, SValue* r) { return ReadRoom(r, [](CGameRoom& g) { return g.m_enableViews; }); },
     [](CInstance*, int, const SValue* v) { return WriteRoom([v](CGameRoom& g) { g.m_enableViews = Flag(v); }); }},
    {"view_current", [](CInstance*, int, SValue* r) { return Put(r, Game().run.viewCurrent); }, nullptr},
    {"view_visible", VIEW(visible)},
    {"view_xview", VIEW(x)},
    {"view_yview", VIEW(y)},
    {"view_wview", VIEW(width)},
    {"view_hview", VIEW(height)},
    {"view_xport", VIEW(portX)},
    {"view_yport", VIEW(portY)},
    {"view_wport", VIEW(portWidth)},
    {"view_hport", VIEW(portHeight)},
    {"view_angle", VIEW(angle)},
    {"view_hborder", VIEW(hborder)},
    {"view_vborder", VIEW(vborder)},
    {"view_hspeed", VIEW(hspeed)},
    {"view_vspeed", VIEW(vspeed)},
    {"view_object", VIEW(object)},
    {"view_surface_id", VIEW(surface)},
};
#undef BG
#undef VIEW

// clang-format off
const SRow kTail[] = {
    {"mouse_x", [](CInstance*, int, SValue* r) { return Put(r, IO_RoomMouseX()); }, nullptr},
    {"mouse_y", [](CInstance*, int, SValue* r) { return Put(r, IO_RoomMouseY()); }, nullptr},
    {"mouse_button", [](CInstance*, int, SValue* r) { return Put(r, IO_GetMouseButton(0)); },
         SetMouseButton},
    {"mouse_lastbutton", [](CInstance*, int, SValue* r) { return Put(r, IO_GetLastButton(0)); },
         SetMouseLastButton},
    {"keyboard_key", [](CInstance*, int, SValue* r) { return Put(r, IO_GetKey()); },
         SetKeyboardKey},
    {"keyboard_lastkey", [](CInstance*, int, SValue* r) { return Put(r, IO_GetLastKey()); },
         [](CInstance*, int, const SValue* v) { IO_SetLastKey(Round(v)); return true; }},
    {"keyboard_lastchar", [](CInstance*, int, SValue* r) {
         return PutText(r, IO_LastCharText().c_str()); }, SetKeyboardLastChar},
    {"keyboard_string", [](CInstance*, int, SValue* r) {
         // The value is handed out as a copy, so game code can change its own text without
         // touching the input state.
         return PutText(r, IO_GetKeyboardString()); }, SetKeyboardString},
    {"cursor_sprite", [](CInstance*, int, SValue* r) { return Put(r, Game().run.cursorSprite); },
         [](CInstance*, int, const SValue* v) { Game().run.cursorSprite = Round(v); return true; }},
    {"show_score", [](CInstance*, int, SValue* r) { return Put(r, Game().run.showScore); },
         [](CInstance*, int, const SValue* v) { Game().run.showScore = Flag(v); Game().run.captionChanged = true; return true; }},
    {"show_lives", [](CInstance*, int, SValue* r) { return Put(r, Game().run.showLives); },
         [](CInstance*, int, const SValue* v) { Game().run.showLives = Flag(v); return true; }},
    {"show_health", [](CInstance*, int, SValue* r) { return Put(r, Game().run.showHealth); },
         [](CInstance*, int, const SValue* v) { Game().run.showHealth = Flag(v); return true; }},
    {"caption_score", [](CInstance*, int, SValue* r) { return PutText(r, Game().run.captionScore); },
         [](CInstance*, int, const SValue* v) { return SetCaption(&Game().run.captionScore, v); }},
    {"caption_lives", [](CInstance*, int, SValue* r) { return PutText(r, Game().run.captionLives); },
         [](CInstance*, int, const SValue* v) { return SetCaption(&Game().run.captionLives, v); }},
    {"caption_health", [](CInstance*, int, SValue* r) { return PutText(r, Game().run.captionHealth); },
         [](CInstance*, int, const SValue* v) { return SetCaption(&Game().run.captionHealth, v); }},
    {"fps", [](CInstance*, int, SValue* r) { return Put(r, Game().run.fps); }, nullptr},
    {"fps_real", [](CInstance*, int, SValue* r) { return Put(r, Game().run.fpsReal); }, nullptr},
    {"current_time", [](CInstance*, int, SValue* r) { return Put(r, double(Timing_Time() / 1000)); }, nullptr},
    {"current_year", GetDate<0>, nullptr},
    {"current_month", GetDate<1>, nullptr},
    {"current_day", GetDate<2>, nullptr},
    {"current_weekday", GetDate<3>, nullptr},
    {"current_hour", GetDate<4>, nullptr},
    {"current_minute", GetDate<5>, nullptr},
    {"current_second", GetDate<6>, nullptr},
    {"event_type", [](CInstance*, int, SValue* r) { return Put(r, Game().event.type); }, nullptr},
    {"event_number", [](CInstance*, int, SValue* r) { return Put(r, Game().event.number); }, nullptr},
    {"event_object", [](CInstance*, int, SValue* r) { return Put(r, Game().event.object); }, nullptr},
    // An event runs its first action only, so the action being run is always 0.
    {"event_action", [](CInstance*, int, SValue* r) { return Put(r, 0); }, nullptr},
    {"secure_mode", [](CInstance*, int, SValue* r) { return Put(r, 0); }, nullptr},
    {"error_occurred", [](CInstance*, int, SValue* r) { return Put(r, Code_ErrorState().occurred); },
         SetErrorOccurred},
    {"error_last", [](CInstance*, int, SValue* r) { return PutText(r, Code_ErrorState().lastMessage); },
         SetErrorLast},
    {"application_surface", [](CInstance*, int, SValue* r) {
         // The surface id is passed as a signed 32-bit number before it becomes a real.
         return Put(r, int32_t(Game().run.appSurface.id)); }, nullptr},
};
// clang-format on

void AddRows(const SRow* rows, size_t count) {
    // Registers the rows from first to last, which makes their order in the table the order of
    // their ids.
    for (size_t k = 0; k < count; ++k) Variable_BuiltIn_Add(rows[k].name, rows[k].get, rows[k].set);
}
// Deduces the length from the array, so a table can grow without a count to keep in step.
template <size_t N>
void AddRows(const SRow (&rows)[N]) {
    AddRows(rows, N);
}

}  // namespace

// The order of these calls is part of the numbering. Counted from the start of this group, the two
// rows of kHead come first, argument0 to argument15 take positions 2 to 17, and argument_count
// follows at 18. A new table or call belongs where it may shift the ids after it.
void Variable_BuiltIn_InitGlobal() {
    AddRows(kHead);
    AddArguments(std::make_integer_sequence<int, 16>{});
    AddRows(kRows);
    // background_color and background_showcolor, again under their other spelling.
    const int colour = Variable_BuiltIn_Find("background_color");
    for (int k = 0; k < 2; ++k) {
        // Steps to the neighbouring id instead of looking up the second name: if background_color
        // is 60, k = 1 reads 61, which has to be background_showcolor. The alias gets the same two
        // routines, so both spellings act on one field.
        const SBuiltinVariable* entry = Variable_BuiltIn_Get(colour + k);
        Variable_BuiltIn_Add(kColourAliases[k], entry->getter, entry->setter);
    }
    AddRows(kSlots);
    AddRows(kTail);
    // Comes last, so the number of operating-system variables does not affect the ids registered
    // above.
    Variable_RegisterOS();
}

void Variable_BuiltIn_Init() {
    // The table is emptied first because this runs again for each pass; otherwise the new entries
    // would meet those of the pass before.
    Variable_BuiltIn_Clear();
    Variable_BuiltIn_InitInstance();
    Variable_BuiltIn_InitGlobal();
}

void Variable_InitWorkingDirectory(const char* gamePath) {
    static bool done = false;
    // A null path returns before the flag is set, so a later call with a real path can still
    // print.
    if (done || gamePath == nullptr) return;
    // Set before the path is examined, so a path without a folder also uses up the one attempt.
    done = true;
    const char* cut = std::strrchr(gamePath, '/');
    // The backslash is looked for only when the path has no forward slash, so a path that mixes
    // them is cut at its last forward slash.
    if (cut == nullptr) cut = std::strrchr(gamePath, '\\');
    // Nothing is printed for a bare file name or for a path whose last separator is its first
    // character.
    if (cut == nullptr || cut == gamePath) return;
    static const char* const kRule = "#########################################################################\n";
    DebugConsole->Output("%s", kRule);
    // The 1 keeps the separator at the end: /games/demo/data.win prints /games/demo/.
    DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", std::string(gamePath, size_t(cut - gamePath + 1)).c_str());
    DebugConsole->Output("%s", kRule);
}
