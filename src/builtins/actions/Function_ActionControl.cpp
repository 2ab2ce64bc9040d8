// The question actions (answering 1 or 0) and the actions that run code, set
// alarms and timelines, wait, change rooms, show messages and end, restart,
// save or load the game.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/actions/Function_ActionRoutines.h"
#include "builtins/draw/Function_Display.h"
#include "builtins/game/Function_Game.h"
#include "builtins/services/Dialog_InputQuery.h"
#include "builtins/services/Function_Misc.h"
#include "foundation/Console.h"
#include "foundation/File_Paths.h"
#include "foundation/MemoryManager.h"
#include "foundation/Random.h"
#include "foundation/Support.h"
#include "foundation/Support_Process.h"
#include "gamedata/Script_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Window_Calls.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "value/SValue.h"
#include "world/events/Event_Class.h"
#include "world/input/IO_Main.h"
#include "world/instances/World_Instance.h"
#include "world/rooms/Room_Draw.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Game.h"
#include "world/run/Run_Commands.h"
#include "world/run/Run_State.h"
#include "world/saves/Game_Save.h"

namespace {

// Answers the question actions by storing 1 or 0 in the result, and carries out the actions that
// steer scripts, alarms, timelines, rooms and dialogs. Each builtin reads its arguments by
// position and passes the work to the instance, the run commands or the window calls. Questions
// that need a calling instance store 0 before they check for one, so an early return still leaves
// an answer. The relative flag in Game() is shared with the other action files: here it shifts
// positions and makes alarm steps, timeline position and timeline speed add to the current value.
// Dialog actions clear the input once the dialog has closed.
void Answer(SValue* result, bool yes) { *result = SValue_Real(yes ? 1 : 0); }

// The keys and clicks that closed a dialog never reach the game.
void ClearInput() { IO_Clear(); }

// A copy of the text with '#' as line breaks ("\#" keeps a '#').
std::string WithLineBreaks(const char* text) {
    // The copy includes the terminating zero because Support_HashToNewline edits the buffer in
    // place, and the caller's text must stay unchanged. The return reads up to the terminator, so
    // a text that gets shorter is returned at its new length.
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    Support_HashToNewline(copy.data());
    return copy.data();
}

// A number as a message shows it: "%e" with an exponent of at
// least three digits (2 is "2.000000e+000").
std::string ExponentText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%e", value);
    // Splits the text at the 'e' to print the exponent again with three digits: "2.000000e+00"
    // becomes "2.000000", the sign and 000. An exponent that already has three digits, as in
    // 1e100, comes out the same.
    const char* e = std::strchr(text, 'e');
    // Infinity and NaN print without an exponent and are returned as they are.
    if (e == nullptr || (e[1] != '+' && e[1] != '-')) return text;
    char out[80];
    std::snprintf(out, sizeof out, "%.*se%c%03d", int(e - text), text, e[1], std::atoi(e + 2));
    return out;
}

// The difference of two values of one kind: -1, 0 or 1 for strings (bytes
// compared unsigned), else the sign of a - b.
double Difference(const SValue& a, const SValue& b) {
    // The kind of a alone picks the member read from both values, so the caller must have made
    // sure that the kinds match, as F_ActionIfVariable does.
    switch (a.Kind()) {
        case VALUE_STRING: {
            // A null string counts as an empty one, since strcmp must not be given null.
            const int c = std::strcmp(a.str != nullptr ? a.str : "", b.str != nullptr ? b.str : "");
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        case VALUE_REAL: return a.real - b.real;
        // Widened to double before subtracting, so 2147483647 minus -1 gives 2147483648 instead of
        // overflowing.
        case VALUE_INT32: return double(a.i32) - double(b.i32);
        // Compared rather than subtracted: the difference could overflow, and a double can't tell
        // neighbouring integers apart beyond 2^53.
        case VALUE_INT64: return a.i64 < b.i64 ? -1 : a.i64 > b.i64 ? 1 : 0;
        case VALUE_UNDEFINED: return 0;
        // Other kinds compare by address, so 0 means that both hold the same pointer, not that
        // their contents are alike.
        default: return a.ptr < b.ptr ? -1 : a.ptr > b.ptr ? 1 : 0;
    }
}

}  // namespace

// ---- questions

WF_BUILTIN(F_ActionIf) {
    // The value is passed on as it is, not turned into 1 or 0. Without an argument the result is
    // left untouched.
    if (argc > 0) SValue_Copy(result, &args[0]);
}

WF_BUILTIN(F_ActionIfNumber) {
    // Counts the instances for argument 0, then compares that count with argument 1. Argument 2
    // picks the test as in Action_Compare: 1 is less, 2 is greater, anything else is equal.
    const int count = Command_InstanceNumber(Arg_Round(argc, args, 0));
    Answer(result, Action_Compare(count, Arg_Real(argc, args, 1), Arg_Round(argc, args, 2)));
}

WF_BUILTIN(F_ActionIfObject) {
    // Stored first so that the result is 0 when the next line returns for want of an instance.
    Answer(result, false);
    ACTION_NEEDS_SELF
    const SActionPoint p = Action_Point(AsGameInstance(self), argc, args, 1);
    Answer(result, Command_PlaceMeeting(AsGameInstance(self), Arg_Round(argc, args, 0), p.x, p.y));
}

namespace {

// Arguments 0 and 1 give the place, shifted by the instance's position under the relative flag. A
// nonzero argument 2 asks Command_PlaceEmpty, zero asks Command_PlaceFree.
bool PlaceIsEmpty(CGameInstance* self, int argc, const SValue* args) {
    const SActionPoint p = Action_Point(self, argc, args, 0);
    return Arg_Round(argc, args, 2) != 0 ? Command_PlaceEmpty(self, p.x, p.y) : Command_PlaceFree(self, p.x, p.y);
}

}  // namespace

WF_BUILTIN(F_ActionIfEmpty) {
    Answer(result, false);
    ACTION_NEEDS_SELF
    Answer(result, PlaceIsEmpty(AsGameInstance(self), argc, args));
}
// The negation of F_ActionIfEmpty for a calling instance. Without one both answer 0, so the two
// are not exact opposites.
WF_BUILTIN(F_ActionIfCollision) {
    Answer(result, false);
    ACTION_NEEDS_SELF
    Answer(result, !PlaceIsEmpty(AsGameInstance(self), argc, args));
}

WF_BUILTIN(F_ActionIfQuestion) {
    const std::string text = WithLineBreaks(Arg_Text(argc, args, 0));
    Answer(result, InputQuery_ShowQuestion("", text.c_str()));
    // Must follow the dialog, since the input to drop is what arrives while it is open.
    ClearInput();
}

// About one chance in `sides`.
WF_BUILTIN(F_ActionIfDice) {
    const double sides = Arg_Real(argc, args, 0);
    // Written as a negation so that NaN lands here too: it answers 0, while any number up to 1
    // answers 1 without a draw.
    if (!(sides > 1)) {
        Answer(result, sides <= 1);
        return;
    }
    // Scaling by 1000 lets fractional sides count, so 2.5 sides give a range of 2500. The cap
    // keeps the product within a 32-bit integer.
    const int32_t range = Real_RoundEven32(std::fmin(sides * 1000, 2147483647.0));
    // The draw starts at 0, so 1001 values succeed: with 6 sides that is 1001 of 6000, a little
    // above one sixth.
    Answer(result, uint32_t(Common_RandomInt(range)) < 1001u);
}

// Buttons 1 to 3: held or released in this step; anything else: no button held.
WF_BUILTIN(F_ActionIfMouse) {
    const int32_t button = Arg_Round(argc, args, 0);
    if (button >= 1 && button <= 3)
        Answer(result, IO_MouseButtonDown(button, 0) || IO_MouseButtonReleased(button, 0));
    else
        Answer(result, IO_GetMouseButton(0) == 0);
}

WF_BUILTIN(F_ActionIfAligned) { F_PlaceSnapped(result, self, other, argc, args); }

WF_BUILTIN(F_ActionIfVariable) {
    Answer(result, false);
    // The kinds must be identical, so a real 2 and a 32-bit integer 2 are reported as not
    // comparable instead of being converted. The answer stays 0 after the report.
    if (argc < 2 || args[0].kind != args[1].kind) {
        Code_ReportRuntimeError("Cannot compare arguments.", false);
        return;
    }
    const double d = Difference(args[0], args[1]);
    // Codes 3 and 4 mean "at most" and "at least" here, whereas Action_Compare treats them as
    // equality. Any code outside 1 to 4 tests for equality.
    switch (Arg_Round(argc, args, 2)) {
        case 1: Answer(result, d < 0); break;
        case 2: Answer(result, d > 0); break;
        case 3: Answer(result, d <= 0); break;
        case 4: Answer(result, d >= 0); break;
        default: Answer(result, d == 0); break;
    }
}

WF_BUILTIN(F_ActionIfPreviousRoom) { Answer(result, Game().run.currentRoomIndex != Room_First()); }
WF_BUILTIN(F_ActionIfNextRoom) { Answer(result, Game().run.currentRoomIndex != Room_Last()); }

// ---- code

// The script runs with five arguments; its result is the action's. A script
// that fails has its error reported; an index that names no script does
// nothing.
WF_BUILTIN(F_ActionExecuteScript) {
    constexpr int kArguments = 5;
    SValue copies[kArguments];
    for (int k = 0; k < kArguments; ++k) {
        copies[k] = SValue_Real(0);
        // Argument 0 is the script index, so script argument k comes from action argument k + 1.
        // Those not given stay at the real 0 stored just before.
        if (k + 1 < argc) SValue_Copy(&copies[k], &args[k + 1]);
    }
    const int32_t script = Arg_Round(argc, args, 0);
    // The existence test comes first, so a missing script is skipped without an error and a false
    // return means that the script itself failed.
    if (Script_Exists(script) && !Script_Perform(script, self, other, kArguments, result, copies)) {
        const char* why = Code_ErrorState().lastErrorText;
        Code_ReportRuntimeError(why != nullptr ? why : "", false);
    }
    // The copies belong to this routine and are released on each path, including after a failed or
    // skipped script.
    for (SValue& copy : copies) SValue_Free(&copy);
}

WF_BUILTIN(F_ActionInherited) { F_EventInherited(result, self, other, argc, args); }

// ---- alarms, waiting and timelines

WF_BUILTIN(F_ActionSetAlarm) {
    ACTION_NEEDS_SELF
    const int32_t index = Arg_Round(argc, args, 1);
    int32_t steps = Arg_Round(argc, args, 0);
    const int32_t running = AsGameInstance(self)->GetAlarm(index);
    // A relative change adds to an alarm that is still counting: 30 on an alarm with 20 left gives
    // 50. An alarm below 0 is not running, so it is set to 30 rather than 29. The unsigned sum
    // wraps instead of overflowing.
    if (Game().actionRelative && running >= 0) steps = int32_t(uint32_t(steps) + uint32_t(running));
    AsGameInstance(self)->SetAlarm(index, steps);
}

WF_BUILTIN(F_ActionSleep) {
    if (Arg_FlagAtLeast(argc, args, 1)) {
        // Draws the room and ends the frame before the pause, so the window shows the current
        // state while the game sleeps, then starts a new frame for what follows.
        DrawRoom();
        GR_End_Frame(true);
        GR_Start_Frame();
    }
    // Passes at most one argument, as the redraw flag in argument 1 is meant for this action and
    // not for F_Sleep.
    F_Sleep(result, self, other, argc > 1 ? 1 : argc, args);
}

WF_BUILTIN(F_ActionSetTimeline) {
    ACTION_NEEDS_SELF
    AsGameInstance(self)->SetTimelineIndex(Arg_Round(argc, args, 0));
    // The position is taken as given, whatever the relative flag says, and is written after the
    // index so that the change of timeline can't override it.
    AsGameInstance(self)->EditTimeline().position = float(Arg_Round(argc, args, 1));
    AsGameInstance(self)->i_timelinerunning = true;
}
WF_BUILTIN(F_ActionSetTimelinePosition) {
    ACTION_NEEDS_SELF
    const float position = float(Arg_Round(argc, args, 0));
    // With the flag set, position 40 and argument 10 give 50, otherwise 10. The running state is
    // not touched.
    AsGameInstance(self)->EditTimeline().position =
        Game().actionRelative ? AsGameInstance(self)->Timeline().position + position : position;
}
WF_BUILTIN(F_ActionSetTimelineSpeed) {
    ACTION_NEEDS_SELF
    AsGameInstance(self)->EditTimeline().speed = Action_Value(AsGameInstance(self)->Timeline().speed, argc, args, 0);
}
WF_BUILTIN(F_ActionTimelineSet) {
    ACTION_NEEDS_SELF
    AsGameInstance(self)->SetTimelineIndex(Arg_Round(argc, args, 0));
    SInstanceTimeline& timeline = AsGameInstance(self)->EditTimeline();
    timeline.position = float(Arg_Round(argc, args, 1));
    // The sense is inverted: 0 starts the timeline and any other rounded value leaves it stopped.
    // Looping in argument 3 needs exactly 1 after rounding.
    AsGameInstance(self)->i_timelinerunning = Arg_Round(argc, args, 2) == 0;
    timeline.loop = Arg_Round(argc, args, 3) == 1;
}
WF_BUILTIN(F_ActionTimelineStart) {
    ACTION_NEEDS_SELF
    AsGameInstance(self)->i_timelinerunning = true;
}
WF_BUILTIN(F_ActionTimelinePause) {
    ACTION_NEEDS_SELF
    AsGameInstance(self)->i_timelinerunning = false;
}
WF_BUILTIN(F_ActionTimelineStop) {
    ACTION_NEEDS_SELF
    if (AsGameInstance(self)->HasRare()) AsGameInstance(self)->EditTimeline().position = 0;
    AsGameInstance(self)->i_timelinerunning = false;
}

// ---- rooms and the game

WF_BUILTIN(F_ActionPreviousRoom) { Command_GotoPreviousRoom(); }
WF_BUILTIN(F_ActionNextRoom) { Command_GotoNextRoom(); }
WF_BUILTIN(F_ActionCurrentRoom) { Command_RestartRoom(); }
WF_BUILTIN(F_ActionAnotherRoom) { Command_GotoRoom(Arg_Round(argc, args, 0)); }
WF_BUILTIN(F_ActionEndGame) { Command_EndGame(); }
WF_BUILTIN(F_ActionRestartGame) { Command_RestartGame(); }
WF_BUILTIN(F_ActionSaveGame) { Run_SaveGame(Arg_Text(argc, args, 0)); }
WF_BUILTIN(F_ActionLoadGame) { Run_LoadGame(Arg_Text(argc, args, 0)); }

WF_BUILTIN(F_ActionMessage) {
    *result = SValue_Real(1);
    if (Arg_IsString(argc, args, 0)) {
        // A null string shows no dialog, so there is no input to clear either. The result is
        // already 1.
        if (args[0].str == nullptr) return;
        VCL_ShowMessage(WithLineBreaks(args[0].str).c_str());
    } else {
        VCL_ShowMessage(ExponentText(Arg_Real(argc, args, 0)).c_str());
    }
    ClearInput();
}

// There is no game information window and no video player: both only clear
// the input, as after a dialog.
WF_BUILTIN(F_ActionShowInfo) { ClearInput(); }
WF_BUILTIN(F_ActionShowVideo) { ClearInput(); }

WF_BUILTIN(F_ActionWebpage) {
    char* folder = File_GetCurrentDirectory();
    const bool opened = Support_ExecuteShell(Arg_Text(argc, args, 0), nullptr, folder);
    // The folder string is owned here and must live until the shell call has returned. It is freed
    // before the error report so that both outcomes release it.
    MEM_FREE(folder);
    if (!opened) Code_ReportRuntimeError("Failed to open the webpage.", false);
}

WF_BUILTIN(F_ActionSetCursor) {
    Game().run.cursorSprite = Arg_Round(argc, args, 0);
    GR_Window_SetCursor(Arg_FlagAtLeast(argc, args, 1) ? 0 : -1);
}

WF_BUILTIN(F_ActionFullscreen) {
    // 1 selects a window, 2 selects full screen, and any other value, 0 included, toggles the
    // present state.
    switch (Arg_Round(argc, args, 0)) {
        case 1: GR_Window_SetFullscreen(false); break;
        case 2: GR_Window_SetFullscreen(true); break;
        default: GR_Window_SetFullscreen(!GR_Window_GetFullscreen()); break;
    }
}

WF_BUILTIN(F_ActionSnapshot) { F_ScreenSave(result, self, other, argc, args); }
