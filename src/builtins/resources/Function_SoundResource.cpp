// Sound resource builtins and sound actions: argument conversion here, the
// work in the audio layer.
#include "builtins/resources/Function_SoundResource.h"

#include "builtins/resources/Sound_Services.h"
#include "gamedata/Resource_Files.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

// Turns script calls into calls on the audio layer, reached through the one shared service object
// defined here. Handlers convert their arguments, forward them, and pass numeric answers back
// through Answer. No sound state is kept on this side, so indexes are looked up afresh by the
// service on each call. Only the replace action makes checks of its own before forwarding.
TService<ISoundServices> g_SoundServices;

namespace {

int32_t Index(int argc, const SValue* args) { return Arg_Round(argc, args, 0); }
void Answer(SValue* result, double v) {
    // Whatever the result held is released before being overwritten, as plain assignment would
    // lose it. Arguments are evaluated before the call, so the service has already answered by
    // then.
    SValue_Release(result);
    *result = SValue_Real(v);
}
// A file name argument: the text of a string, else none.
const char* FileName(int argc, const SValue* args, int i) {
    // Null tells the service that no file name was given.
    return Arg_IsString(argc, args, i) ? Arg_Text(argc, args, i) : nullptr;
}

}  // namespace

WF_BUILTIN(F_SoundExists) { Answer(result, g_SoundServices->Exists(Index(argc, args)) ? 1 : 0); }
WF_BUILTIN(F_SoundGetName) { SValue_SetString(result, g_SoundServices->Name(Index(argc, args))); }
WF_BUILTIN(F_SoundGetKind) { Answer(result, g_SoundServices->Kind(Index(argc, args))); }
WF_BUILTIN(F_SoundGetPreload) { Answer(result, g_SoundServices->Preload(Index(argc, args))); }
WF_BUILTIN(F_SoundDiscard) {
    // The answer is a fixed 0, so it says nothing about whether the sound existed.
    Answer(result, 0);
    g_SoundServices->Discard(Index(argc, args));
}
WF_BUILTIN(F_SoundRestore) {
    Answer(result, 0);
    g_SoundServices->Restore(Index(argc, args));
}
// (fname, kind, preload)
WF_BUILTIN(F_SoundAdd) {
    Answer(result,
           g_SoundServices->Add(FileName(argc, args, 0), Arg_Round(argc, args, 1), Arg_FlagAtLeast(argc, args, 2)));
}
// (snd, fname, kind, preload)
WF_BUILTIN(F_SoundReplace) {
    Answer(result, g_SoundServices->Replace(Index(argc, args), FileName(argc, args, 1), Arg_Round(argc, args, 2),
                                            Arg_FlagAtLeast(argc, args, 3)));
}
WF_BUILTIN(F_SoundDelete) { Answer(result, g_SoundServices->Delete(Index(argc, args))); }

// (sound, loop)
WF_BUILTIN(F_ActionSound) { g_SoundServices->ActionPlay(Index(argc, args), Arg_FlagAtLeast(argc, args, 1)); }
WF_BUILTIN(F_ActionEndSound) { g_SoundServices->ActionStop(Index(argc, args)); }
WF_BUILTIN(F_ActionIfSound) { Answer(result, g_SoundServices->ActionIsPlaying(Index(argc, args)) ? 1 : 0); }

// (sound, file name): reloaded keeping its kind and preload flag.
WF_BUILTIN(F_ActionReplaceSound) {
    const int32_t index = Index(argc, args);
    // The sound is checked before the file, so when both are missing only the first is reported.
    // Either failure leaves the old sound in place.
    if (!g_SoundServices->Exists(index)) {
        Code_ReportRuntimeError("Trying to replace non-existing resource.", false);
        return;
    }
    const char* name = Arg_Text(argc, args, 1);
    if (!Resource_FileExists(name)) {
        Code_ReportRuntimeError("File does not exist.", false);
        return;
    }
    // Kind and preload are arguments, so they are read from the old sound before Replace runs.
    // Comparing with 1 turns the numeric preload answer into a flag; any other value counts as
    // off.
    g_SoundServices->Replace(index, name, g_SoundServices->Kind(index), g_SoundServices->Preload(index) == 1);
}

// (first track, last track)
WF_BUILTIN(F_ActionCdPlay) { g_SoundServices->CdPlay(Arg_Round(argc, args, 0), Arg_Round(argc, args, 1)); }
WF_BUILTIN(F_ActionCdStop) { g_SoundServices->CdStop(); }
WF_BUILTIN(F_ActionCdPause) { g_SoundServices->CdPause(); }
WF_BUILTIN(F_ActionCdResume) { g_SoundServices->CdResume(); }
// The CD queries turn a yes or no into 1 or 0, while the CD commands above leave the result
// untouched.
WF_BUILTIN(F_ActionCdPresent) { Answer(result, g_SoundServices->CdPresent() ? 1 : 0); }
WF_BUILTIN(F_ActionCdPlaying) { Answer(result, g_SoundServices->CdPlaying() ? 1 : 0); }
