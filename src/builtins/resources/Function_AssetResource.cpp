// The script, timeline and asset-name routines of the "Resource.." group.
// Indices are rounded; a missing resource gives the default answer without
// a message unless the routine says otherwise.
#include "builtins/resources/Function_AssetResource.h"

#include "foundation/Console.h"
#include "gamedata/Script_Main.h"
#include "gamedata/TimeLine_Class.h"
#include "gamedata/TimeLine_Main.h"
#include "script/Builtin_Args.h"
#include "script/Code_Constants.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script/Code_ResourceFinders.h"

// ---- scripts ----

WF_BUILTIN(F_ScriptExists) { *result = SValue_Real(Script_Exists(Arg_GetInt32(args, 0)) ? 1 : 0); }
WF_BUILTIN(F_ScriptGetName) { SValue_SetString(result, Script_GetName(Arg_Round(argc, args, 0))); }

// The source text the script was compiled from; empty when there is none.
WF_BUILTIN(F_ScriptGetText) {
    const CScript* script = Script_Get(Arg_Round(argc, args, 0));
    const char* text = script != nullptr ? script->SourceText() : nullptr;
    if (text == nullptr && script != nullptr && script->GetCode() != nullptr) text = script->GetCode()->m_pVMSource;
    SValue_SetString(result, text != nullptr ? text : "");
}

// Runs the script named by the first argument with the rest as its
// arguments: the first 15 of them, whatever their number; its errors are
// reported once it has returned.
WF_BUILTIN(F_ScriptExecute) {
    const int index = Arg_Round(argc, args, 0);
    if (!Arg_IsReal(argc, args, 0) || !Script_Exists(index)) {
        Code_ReportRuntimeError("Trying to execute non-existing script.", false);
        return;
    }
    const int count = argc - 1 < kScriptExecuteMaxArguments ? argc - 1 : kScriptExecuteMaxArguments;
    SValue value = SValue_Real(0);
    if (!Script_Perform(index, self, other, count, &value, args + 1)) {
        const char* text = Code_ErrorState().lastErrorText;
        Code_ReportRuntimeError(text != nullptr ? text : "", false);
    }
    SValue_Release(result);
    *result = value;
}

// ---- timelines ----

WF_BUILTIN(F_TimeLineExists) { *result = SValue_Real(TimeLine_Exists(Arg_Round(argc, args, 0)) ? 1 : 0); }
WF_BUILTIN(F_TimeLineGetName) { SValue_SetString(result, TimeLine_GetName(Arg_Round(argc, args, 0))); }
WF_BUILTIN(F_TimeLineAdd) { *result = SValue_Real(TimeLine_Add()); }

WF_BUILTIN(F_TimeLineDelete) {
    const bool deleted = TimeLine_Delete(Arg_Round(argc, args, 0));
    if (!deleted) Code_ReportRuntimeError("Trying to delete non-existing timeline.", false);
    *result = SValue_Real(deleted ? 1 : 0);
}

WF_BUILTIN(F_TimeLineMomentClear) {
    if (CTimeLine* timeline = TimeLine_Get(Arg_Round(argc, args, 0))) timeline->DeleteMoment(Arg_Round(argc, args, 1));
}
WF_BUILTIN(F_TimeLineClear) {
    if (CTimeLine* timeline = TimeLine_Get(Arg_Round(argc, args, 0))) timeline->Clear();
}
WF_BUILTIN(F_TimeLineMomentAdd) { DebugConsole->Output("timeline_moment_add :: deprecated function\n"); }

// The moment at that step calls the script from now on (made when missing).
WF_BUILTIN(F_TimeLineMomentAddScript) {
    CTimeLine* timeline = TimeLine_Get(Arg_Round(argc, args, 0));
    if (timeline == nullptr) return;
    const int32_t step = Arg_Round(argc, args, 1), script = Arg_Round(argc, args, 2);
    if (timeline->FindMoment(step) >= 0) {
        timeline->SetMomentScript(step, script);
    } else {
        timeline->AddScriptMoment(step, script);
    }
}

WF_BUILTIN(F_TimeLineSize) {
    const CTimeLine* timeline = TimeLine_Get(Arg_Round(argc, args, 0));
    *result = SValue_Real(timeline != nullptr ? timeline->GetCount() : 0);
}
WF_BUILTIN(F_TimeLineMaxMoment) {
    const CTimeLine* timeline = TimeLine_Get(Arg_Round(argc, args, 0));
    *result =
        SValue_Real(timeline != nullptr && timeline->GetCount() > 0 ? timeline->GetTime(timeline->GetCount() - 1) : 0);
}

// ---- assets by name ----

// What a name stands for in game code: a resource index or a constant's
// value; -1 for anything but one string argument and for unknown names.
WF_BUILTIN(F_AssetGetIndex) {
    if (argc != 1 || !Arg_IsString(argc, args, 0)) {
        *result = SValue_Real(-1);
        return;
    }
    SValue value = SValue_Real(-1);
    Code_Constant_Resolve(Arg_Text(argc, args, 0), &value);
    SValue_Release(result);
    *result = value;
}

// The kind of resource a name belongs to, tried in name-resolution order;
// shaders and constants have no kind here.
WF_BUILTIN(F_AssetGetType) {
    static constexpr struct {
        ECodeResourceKind kind;
        int32_t code;
    } kKinds[] = {
        {CODE_RESOURCE_OBJECT, 0},     {CODE_RESOURCE_SPRITE, 1}, {CODE_RESOURCE_SOUND, 2}, {CODE_RESOURCE_AUDIO, 2},
        {CODE_RESOURCE_BACKGROUND, 4}, {CODE_RESOURCE_PATH, 5},   {CODE_RESOURCE_FONT, 7},  {CODE_RESOURCE_TIMELINE, 8},
        {CODE_RESOURCE_SCRIPT, 6},     {CODE_RESOURCE_ROOM, 3},
    };
    *result = SValue_Real(-1);
    if (argc != 1 || !Arg_IsString(argc, args, 0)) return;
    const char* name = Arg_Text(argc, args, 0);
    for (const auto& k : kKinds) {
        if (Code_Constant_FindResource(k.kind, name) >= 0) {
            *result = SValue_Real(k.code);
            return;
        }
    }
}
